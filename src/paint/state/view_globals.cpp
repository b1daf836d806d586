/*
 * Holds the single definition of each global that the header declares extern, with its value at
 * program start. The play state is atomic because other threads use it too; the rest are plain
 * objects.
 */
#include "paint/state/view_globals.h"

namespace kelvora {

std::atomic<int> playing{0};
std::atomic<int> playStart{0};
std::atomic<int> playEnd{0};
int sequenceCursorX = 0;
std::string dlgFilePath;
std::string runStamp;
double globalStartTime = 0.0;
int segListCount = 0;
std::array<int, kSegmentListSize> segListSeg{};
std::array<int, kSegmentListSize> segListTier{};
int lastSelectedSegment = 0;
namespace {
// An initialiser of {900} would set the first element and leave the others 0, so the loop writes
// the value into each.
constexpr std::array<short, kClickDirections> Filled(short value) {
    std::array<short, kClickDirections> a{};
    for (short& x : a) x = value;
    return a;
}
}  // namespace

std::array<short, kClickDirections> clickAzimuth = Filled(kDefaultClickAzimuth);
std::array<short, kClickDirections> clickElevation = Filled(kDefaultClickElevation);
int layoutBusy = 0;
int editPanelsBusy = 0;
int segmentListBusy = 0;
int panelsBusy = 0;
int roomViewBusy = 0;
int cursorDisplaysBusy = 0;
int monitorOutput = kDefaultMonitorOutput;

}  // namespace kelvora
