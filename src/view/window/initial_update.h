// What the view's start-up needs to find the recordings that belong to the
// start file: the partner in the recording-pair list and the companion
// recording of a channel, throat-microphone or left/right file.
//
// The pair list "database-pair-wavlist.txt" (config folder) holds lines of at
// least two whitespace-separated file names (name and extension, no folder) of
// two recordings made at the same time; further fields are ignored. A line
// matches a recording when its first or second field equals the recording's
// name exactly; the partner is the other field, and the first matching line
// wins.
//
//   bool fromList = false;
//   std::string path = CompanionPath("D/", "x-c01", "wav", pairList, &fromList);
//   // "D/x-c02.wav"; "" when the recording has no companion
//
// The openers of a recording (the start file, "Open wave", "Open second wave")
// share the helpers at the end.
#pragma once

#include <string>

namespace kelvora {

class CKelvoraView;
struct LabelTier;

struct FeatExtr;
namespace ui {
class FrameWindow;
}

// The partner of `name` ("a.wav") in the pair list at `listPath`; "" when the
// list is missing or no line names it.
std::string FindPairPartner(const std::string& listPath, const std::string& name);

// The companion of the recording folder + base + "." + ext:
//   base ending in "c01" <-> "c02";
//   "-egg" or ".egg": the base without these four characters;
//   "-L" <-> "-R";
//   any other: the partner in the pair list (then *fromPairList = true).
// Returns folder + the companion's name and extension, or "" when there is none.
std::string CompanionPath(const std::string& folder, const std::string& base,
                          const std::string& ext, const std::string& pairListPath,
                          bool* fromPairList = nullptr);

// The label file of a channel recording ("name-c01" -> folder + "name-text.ctr"):
// the base name's last four characters begin with "-c". "" for other names.
std::string ChannelTextLabelPath(const std::string& folder, const std::string& base);

// A recording that could not be opened: why, on standard error and, when a
// frame is given, in its status bar ("Can't read <path>: <reason>").
void ReportUnreadableWave(ui::FrameWindow* frame, const std::string& path);

// A wave that `rec` has just read as its main signal but that holds no
// samples (an empty or header-only file) is refused as the command line
// refuses it: reported as ReportUnreadableWave does, and the record then holds
// no signal. True when refused.
bool RefuseWaveWithoutSamples(ui::FrameWindow* frame, FeatExtr& rec, const std::string& path);

// How an opened wave was read, when the user should know (no RIFF header, a
// data chunk cut short): "<path>: <what>" on standard error and, as a standing
// notice, in the status bar. Nothing for a plain wave.
void ReportWaveNotice(CKelvoraView& view, const std::string& path);

// A notice about the open recording: it stays in the status bar, joined in
// front of every later text (CKelvoraView::ShowStatus), until another
// recording is opened. The same text is added once.
void AddStatusNotice(CKelvoraView& view, const std::string& text);

// Each record's second channel takes the other's first channel, over the
// samples both hold.
void CrossLinkSecondChannels(FeatExtr& rec0, FeatExtr& rec1);

// Back buffers, run stamp, the frame's first place, controls with their
// ranges and formats, and the start values of the view's state.
void SetUpWindow(CKelvoraView& view);
// Opens startFile into records 0 and 1 with its label file and companion.
void OpenStartFile(CKelvoraView& view);
// Steps every opener runs once record 0 holds a new recording
// (initial_update.cpp): record 1 from a stereo file's right channel, the
// first view (at most firstViewSeconds s; negative: all) unless a tier is
// open, the recording's workspace, frame counts, spin positions, and the
// panels a recording opens with.
void SetUpOpenedRecording(CKelvoraView& view, int firstViewSeconds);
// With "[load parameters]" 1: sizes record 0's tracks for nframes (not in
// a continued opening) and starts its parameter-loading thread.
void StartParameterLoading(CKelvoraView& view);
// True while a loading or extraction thread works on record k (0 or 1),
// also one just started (initial_update.cpp).
bool RecordBusy(const CKelvoraView& view, int k);
// Puts how many rows of the label file `tier` read were left out, and that it
// was read as UTF-8 (and will be saved so), in the status bar as its standing
// notice; nothing for a Shift_JIS file read whole.
void ReportShortenedTier(CKelvoraView& view, const LabelTier& tier);

}  // namespace kelvora
