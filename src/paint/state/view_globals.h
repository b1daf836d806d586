// Globals shared by the view, the painter and the workers the view starts: the
// path of the last file dialog, the time stamp of this run, the global time of
// the open recording, the play state, the segment list of the label edit
// panels and the re-entry guards of the painting routines. The workers below
// the view get the values they need as arguments (a path, a sample range);
// these globals belong to the window's thread, except the atomic ones.
#pragma once

#include <array>
#include <atomic>
#include <string>

namespace kelvora {

// The play state: 1 while a play command or a sequence plays (a finished
// sequence leaves it at 1 until the next play key or Stop), and the range being
// played in samples. The play commands set them, the sequence player's thread
// and the sound-card player read and write them too.
extern std::atomic<int> playing;
extern std::atomic<int> playStart;
extern std::atomic<int> playEnd;

// Column of the XOR cursor line the pointer draws while playback runs (0 for
// none), kept apart from the play cursor's lastCursorX.
extern int sequenceCursorX;

// The path chosen in the last file dialog of a view command; also the buffer in
// which the view builds the paths it opens. After a layout it holds the window
// title that the layout built there.
extern std::string dlgFilePath;

// The local time at which this run started, "%04d%02d%02d-%02d%02d%02d"; it
// names the temporary label backups.
extern std::string runStamp;

// Global time of the first sample of the open recording, s (0 when unset).
extern double globalStartTime;

// The segment list: entry i names segment segListSeg[i] of tier segListTier[i].
constexpr int kSegmentListSize = 40000;
extern int segListCount;
extern std::array<int, kSegmentListSize> segListSeg;
extern std::array<int, kSegmentListSize> segListTier;
// The segment the arrow keys select again when no segment is selected.
extern int lastSelectedSegment;

// The look direction chosen on the sound-localisation map for each array,
// tenths of a degree; the map's mouse handlers set them, reading the main
// configuration file restores the defaults.
constexpr int kClickDirections = 10;
constexpr short kDefaultClickAzimuth = 0;
constexpr short kDefaultClickElevation = 900;
extern std::array<short, kClickDirections> clickAzimuth;
extern std::array<short, kClickDirections> clickElevation;

// Re-entry guards, 1 while the routine runs: the layout, the edit panels, the
// segment list, the panel painter, the room view and the cursor displays. They
// guard against re-entry through messages a routine causes itself, not against
// threads.
extern int layoutBusy;
extern int editPanelsBusy;
extern int segmentListBusy;
extern int panelsBusy;
extern int roomViewBusy;
extern int cursorDisplaysBusy;

// 1 (the default, which reading the main configuration file restores): while
// the online audio tracker runs, the processed output is monitored, and the
// waveform's second trace shows a record's second channel; 0 its first.
// "in/out" flips it.
constexpr int kDefaultMonitorOutput = 1;
extern int monitorOutput;

}  // namespace kelvora
