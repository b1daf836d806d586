// The video panel: the videos recorded with the speech, side by side below
// the panel stack, each kept at the time of the cursor. A group is one camera;
// its files (20-second pieces or the per-minute files of a corpus) fill the
// players 20 g + k of the view's table. Slot 0 of a group holds its first
// file without a time window and is never shown; the first file shows from
// slot 1.
//
//   OnReadVideo(view);                    // "Read Video (.avi)": the recording's videos
//   SeekVideosToCursor(view, markStart);  // each group shows the file that holds the time
//   OpenSegmentVideo(view);               // segment mode: the source videos of a segment
//
// Times on the recording's axis are seconds from its first sample; a file's
// calendar start comes from its dated name, "YYYYMMDD-HHMMSS-mmm.avi" or
// "YYYYMMDD/HHMMSS.avi", converted as local time with the daylight-saving
// state the C library gives for that instant (TZ).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "view/window/video_players.h"
#include "view/window/view_links.h"

namespace kelvora {

class CKelvoraView;

// The per-group and per-slot state of the video panel (slot g * 20 + k).
struct VideoPanel {
    std::array<int, kVideoGroups> videoCount{};           // players opened in the group
    std::array<int64_t, kVideoPlayers> videoStartTime{};  // s since 1970 from the name; 0 none
    std::array<double, kVideoPlayers> videoStart{};       // s on the recording's axis
    std::array<double, kVideoPlayers> videoEnd{};
    std::array<double, kVideoPlayers> videoMediaOffset{};  // segment mode: media s at videoStart
    std::array<int64_t, kVideoPlayers> videoDuration{};    // 100 ns
    std::array<int, kVideoPlayers> videoShiftMs{};
    std::array<int, kVideoPlayers> videoFrameCount{};  // entries of videoFrameTimes
    // Frame times from the file's ".idx" (s; -1 a frame without a time).
    std::array<std::vector<double>, kVideoPlayers> videoFrameTimes;
    std::array<std::string, kVideoPlayers> videoPath;  // the file of each slot
    int videoFileType = 0;  // the last file: 1 avi, 2 mpg, 3 mp4, 0 other
};

extern VideoPanel videoPanel;
extern int videoGroupCount;  // groups shown

// The calendar start (s since 1970, local time) named by a video's file name:
// "YYYYMMDD-HHMMSS..." (more than 16 characters, '-' at 8 and 15), or a
// 10-character "HHMMSS.ext" inside a day folder "YYYYMMDD". 0 for any other
// name, a field that is not digits, an hour above 23 or a minute or second
// above 59.
int64_t VideoNameStartTime(const std::string& path);

// The names a continuation file of calendar time `at` may have, tried in
// order: "YYYYMMDD/HHMMSS.avi" (a time at second 58 or 59 named for the next
// minute's second 0), "YYYYMMDD/YYYYMMDD-HHMMSS-000.avi" and
// "YYYYMMDD-HHMMSS-000.avi".
std::array<std::string, 3> VideoContinuationNames(int64_t at);

// 1 for "avi", "AVI", "Avi"; 2 for "mpg", "MPG", "Mpg"; 3 for "mp4"; 0 else.
int VideoFileType(const std::string& path);

// Reads a frame index (".idx" text: an optional header "w h ...", then
// "frame time" lines) into a table of one entry per line, filled in frame
// order: a gap in the frame numbers repeats the time before it (the first
// entry stays -1); at most the table's size is filled. Empty when unreadable.
std::vector<double> ReadVideoFrameTimes(const std::string& indexPath);

// Opens `path` into the next slot of group g, muted, and places it on the
// recording's time axis. 0, or -1 when the player could not open it; then
// `why`, when given, says why in words for the user.
int OpenVideoFile(CKelvoraView& view, const std::string& path, int g, std::string* why = nullptr);

// Command 32920 "Read Video (.avi)": finds each camera's files beside the
// recording (or asks for one while no group opened), with the 20-second
// continuation files, and shows the video panel.
void OnReadVideo(CKelvoraView& view);

// Shows, seeks, runs or pauses the players for a sample position of record
// 0: each group shows the file that holds that time. 0 when a group is
// open, 1 otherwise; a negative position does nothing.
int SeekVideosToCursor(CKelvoraView& view, int sample);

// The source videos of a concatenated corpus's segment, to be opened one per
// group: for a channel recording (orig_filebase ending "-cNN") three cameras
// of "[initvideodir]", else the corpus list's folder.
struct SegmentVideoSource {
    std::vector<std::string> paths;  // one per group
    double offset = 0.0;             // s into the files at the segment's start
    bool channelRecording = false;
    std::string name;          // the dated name of a channel recording's files
    std::vector<int> cameras;  // their camera numbers
};
SegmentVideoSource SegmentVideoPaths(const std::string& origFileBase, double sourceStart,
                                     const std::string& videoFolder,
                                     const std::string& corpusListPath);

// Opens the source videos of the selected segment (segment mode).
void OpenSegmentVideo(CKelvoraView& view);

// After a segment was picked: in segment mode, with a tier open, a segment
// selected and its orig_tf 0 or more, its videos.
void ShowSegmentVideo(CKelvoraView& view);

// The video players as the video panel runs them.
class VideoPanelLinks : public VideoLinks {
  public:
    explicit VideoPanelLinks(CKelvoraView& view) : view_(view) {}
    int OpenVideoCount() const override { return videoGroupCount; }
    bool VideoSlotHasPlayer(int slot) const override;
    double FirstVideoAspect() const override;
    int SeekVideosToCursor(CKelvoraView& view, int sample) override;

  private:
    CKelvoraView& view_;
};

// Registers 32920 and installs the video panel's links on the view.
void RegisterVideoPanelCommands(CKelvoraView& view);

}  // namespace kelvora
