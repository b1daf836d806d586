#include "view/commands/video_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/time_shift.h"
#include "array/files/companion_files.h"
#include "base/time_stamp.h"
#include "base/ui_codes.h"
#include "motion/video_frame_size.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/local_time.h"
#include "platform/sys/paths.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"
#include "view/window/view_layout.h"

namespace kelvora {

VideoPanel videoPanel;
int videoGroupCount = 0;

namespace {

constexpr char kVideoFilter[] =
    "video file (*.avi,*.mpg, *.mp4)|*.AVI;*.MPG;*.MP4|All files(*,*)|*.*||";
constexpr double kPieceSeconds = 20.0;   // continuation files follow every 20 s
constexpr double kUnitsPerSecond = 1e7;  // media times: 100 ns
// The most frame times an index may give one video (about 10 hours at 30 fps).
constexpr size_t kMaxFrameTimes = 1u << 20;

int Slot(int g, int k) {
    return g * kVideoFilesPerGroup + k;
}

double RecordingStart() {
    const AudioTracker& t = *myAudioTracker;
    return static_cast<double>(t.recordingStartTime) + t.recordingStartMs / 1000.0;
}

// The recording's length, s.
double RecordingLength() {
    const DisplayRecord rec = ShownRecord(0);
    return rec.sampfreq > 0.0f ? rec.nstotal / static_cast<double>(rec.sampfreq) : 0.0;
}

bool CanOpenForReading(const std::string& path) {
    if (!sys::IsRegularFile(path)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// The path without the extension of its file name.
std::string WithoutExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t sep = path.find_last_of("/\\");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path;
    return path.substr(0, dot);
}

// A continuation name: `format` with the date (twice when `twice`) and the time of `t`.
std::string FormatPieceName(const char* format, const sys::LocalTime& t, bool twice) {
    char buffer[64];
    if (twice) {
        std::snprintf(buffer, sizeof buffer, format, t.year, t.month, t.day, t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
    } else {
        std::snprintf(buffer, sizeof buffer, format, t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    }
    return buffer;
}

// ---- Placing the players ---------------------------------------------------

// Hides and pauses player s.
void HidePlayer(CKelvoraView& view, int s) {
    if (!view.videoPlayers.Has(s)) return;
    const VideoRect none{};
    view.videoPlayers[s].UpdateVideoWindow(&none);
    view.videoPlayers[s].Pause();
}

// The media time (100 ns) of time t for slot s and whether it may show;
// `r` is t on the slot's own axis.
struct MediaTime {
    int64_t m = -1;
    double r = 0.0;
    bool show = false;
};

MediaTime MediaTimeAt(const CKelvoraView& view, int g, int s, double t) {
    const VideoPanel& p = videoPanel;
    MediaTime mt;
    mt.r = t - p.videoStart[s];
    if (p.videoStartTime[s] > 0) {
        if (myAudioTracker->recordingStartTime == 0) {
            mt.m = static_cast<int64_t>(t * kUnitsPerSecond);
            mt.show = true;
        }
        if (mt.r >= 0.0) {
            mt.m = static_cast<int64_t>(mt.r * kUnitsPerSecond);
            mt.show = true;
        }
    } else {
        mt.m = static_cast<int64_t>(t * kUnitsPerSecond);
        mt.show = true;
    }
    if (view.readSegmentVideos == 1) {
        mt.show =
            mt.r >= 0.0 && mt.r <= p.videoEnd[s] - p.videoStart[s] && p.videoEnd[Slot(g, 0)] > 0.0;
        if (mt.show) mt.m = static_cast<int64_t>((p.videoMediaOffset[s] + mt.r) * kUnitsPerSecond);
    }
    return mt;
}

// True when slot s holds the time: by its frame times, else by its duration.
bool Covers(int s, const MediaTime& mt) {
    const VideoPanel& p = videoPanel;
    const int n =
        std::min<int>(p.videoFrameCount[s], static_cast<int>(p.videoFrameTimes[s].size()));
    if (n > 0) {
        const double a = mt.r + static_cast<double>(p.videoStartTime[s]);
        if (a >= p.videoFrameTimes[s][0] && a <= p.videoFrameTimes[s][n - 1]) return true;
    }
    return mt.m >= 0 && mt.m < p.videoDuration[s];
}

// The place of group g's picture, where the layout put it.
VideoRect GroupPlace(const CKelvoraView& view, int g) {
    const gdi::Rect place = VideoPlace(view, g);
    VideoRect r;
    r.left = place.left;
    r.right = place.right;
    r.top = place.top;
    r.bottom = place.bottom;
    return r;
}

// Group g shows the first slot that holds time t; the others are hidden.
void SeekGroup(CKelvoraView& view, int g, double t) {
    VideoPanel& p = videoPanel;
    const int count = std::min(p.videoCount[g], kVideoFilesPerGroup);
    for (int k = 1; k < count; ++k) {
        const int s = Slot(g, k);
        if (!view.videoPlayers.Has(s)) continue;
        const MediaTime mt = MediaTimeAt(view, g, s, t);
        if (!Covers(s, mt) || !mt.show) {
            HidePlayer(view, s);
            continue;
        }
        VideoPlayer& player = view.videoPlayers[s];
        const VideoRect place = GroupPlace(view, g);
        player.UpdateVideoWindow(&place);
        // A running video that stays the group's picture keeps playing undisturbed.
        if (!(playing == 1 && view.videoGroup[g] == k)) player.Seek(mt.m);
        view.videoGroup[g] = k;
        for (int later = k + 1; later < count; ++later) HidePlayer(view, Slot(g, later));
        return;
    }
    view.videoGroup[g] = -1;
}

// ---- Opening ---------------------------------------------------------------

// The frames' entries the index lines fill, gaps included.
struct IndexLine {
    long frame;
    double time;
};

std::vector<IndexLine> ReadIndexLines(sys::LineReader& in) {
    std::vector<IndexLine> lines;
    std::string line;
    bool first = true;
    while (in.ReadLine(line)) {
        if (first) {
            first = false;
            int header[4] = {0, 0, 0, 0};
            // A first line whose first number is 1 or more is the header (the frame size).
            if (std::sscanf(line.c_str(), "%d %d %d %d", &header[0], &header[1], &header[2],
                            &header[3]) >= 1 &&
                header[0] >= 1) {
                continue;
            }
        }
        char frame[128], time[128];
        if (std::sscanf(line.c_str(), "%127s %127s", frame, time) != 2) continue;
        lines.push_back({std::strtol(frame, nullptr, 10), std::strtod(time, nullptr)});
    }
    return lines;
}

// Adds to `table` the entries of one line: the time before repeated for each
// missing frame, then the line's time; false once the table is full.
bool FillEntries(std::vector<double>& table, size_t capacity, long& previous,
                 const IndexLine& line) {
    while (line.frame > previous + 1) {
        if (table.size() >= capacity) return false;
        table.push_back(table.empty() ? -1.0 : table.back());
        ++previous;
    }
    if (table.size() >= capacity) return false;
    table.push_back(line.time);
    previous = line.frame;
    return true;
}

// The files of group g after its first, one every 20 s of the recording.
void OpenContinuationFiles(CKelvoraView& view, int g, const std::string& folder) {
    VideoPanel& p = videoPanel;
    const double length = RecordingLength();
    if (myAudioTracker->recordingStartTime <= 0 || length <= kPieceSeconds) return;
    for (double d = kPieceSeconds; p.videoCount[g] < kVideoFilesPerGroup && length > d;
         d += kPieceSeconds) {
        if (p.videoCount[g] == 0) continue;
        const int last = Slot(g, p.videoCount[g] - 1);
        const auto at = static_cast<int64_t>(static_cast<double>(p.videoStartTime[last]) +
                                             (d - p.videoStart[last]));
        // A piece that none of the names finds is skipped.
        for (const std::string& name : VideoContinuationNames(at)) {
            if (OpenVideoFile(view, folder + name, g) == 0) break;
        }
    }
}

// videoStart of the slots from `first` on of the first `groups` groups
// moves by the slot's own time shift.
void ApplyVideoShifts(int groups, const std::array<int, kVideoGroups>& first) {
    VideoPanel& p = videoPanel;
    for (int g = 0; g < std::min(groups, kVideoGroups); ++g) {
        for (int k = first[g]; k < std::min(p.videoCount[g], kVideoFilesPerGroup); ++k)
            p.videoStart[Slot(g, k)] -= p.videoShiftMs[Slot(g, k)] / 1000.0;
    }
}

void ShowVideoPanel(CKelvoraView& view) {
    view.showFrame = 0;
    view.showSoundLocPanel = 0;
    view.showSoundLocFrame = 0;
    view.showRoom = 0;
    view.showVideo = 1;
    view.ClearView();
    view.UpdateLayout();
}

// The candidate of camera g beside the recording: the folder with the
// suffix "a" first, then without.
CompanionFile LocateVideo(int g) {
    CompanionRequest request{"video",         g, "a", ShownRecord(0).wavDir, initVideoDir,
                             RecordingStart()};
    CompanionFile found = LocateCompanionDataFile(request);
    if (found.result != 1) {
        request.suffix.clear();
        found = LocateCompanionDataFile(request);
    }
    return found;
}

// ---- Segment mode ------------------------------------------------------------

// `name` ("YYYYMMDD-HHMMSS...") with `minutes` added to its hour and minute
// fields (kept two digits each, within the day).
std::string AddMinutes(std::string name, long minutes) {
    if (name.size() < 13) return name;
    long total = ReadTimeStampField(name, 9, 2) * 60L + ReadTimeStampField(name, 11, 2) + minutes;
    total = ((total % 1440) + 1440) % 1440;
    char fields[8];
    std::snprintf(fields, sizeof fields, "%02ld", total / 60);
    name.replace(9, 2, fields, 2);
    std::snprintf(fields, sizeof fields, "%02ld", total % 60);
    name.replace(11, 2, fields, 2);
    return name;
}

std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The first line of the corpus list up to a tab: the corpus folder.
std::string CorpusFolder(const std::string& listPath) {
    sys::LineReader in;
    std::string line;
    if (listPath.empty() || !in.Open(listPath) || !in.ReadLine(line)) return {};
    line = line.substr(0, line.find('\t'));
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return line.empty() ? line : sys::WithTrailingSeparator(WithSlashes(line));
}

}  // namespace

// ---- Names and index files ---------------------------------------------------

int64_t VideoNameStartTime(const std::string& path) {
    const size_t sep = path.find_last_of("/\\");
    const size_t pos = sep == std::string::npos ? 0 : sep + 1;
    const std::string name = path.substr(pos);
    sys::LocalTime t;
    if (name.size() > 16 && HasTimeStampDashes(name)) {
        t = ReadTimeStampFields(name);
    } else if (name.size() == 10 && pos >= 9) {
        // "HHMMSS.ext" in a day folder "YYYYMMDD": read as "YYYYMMDD-HHMMSS".
        t = ReadTimeStampFields(path.substr(pos - 9, 8) + "-" + name.substr(0, 6));
    } else {
        return 0;
    }
    t.millisecond = 0;
    if (!ClockFieldsInRange(t)) return 0;
    const std::time_t start = sys::FromLocalTime(t, -1);
    return start > 0 ? static_cast<int64_t>(start) : 0;
}

std::array<std::string, 3> VideoContinuationNames(int64_t at) {
    const sys::LocalTime exact = sys::ToLocalTime(static_cast<std::time_t>(at));
    // A piece started at second 58 or 59 is named for the next minute.
    const sys::LocalTime named =
        exact.second >= 58 ? sys::ToLocalTime(static_cast<std::time_t>(at + 60 - exact.second))
                           : exact;
    return {FormatPieceName("%04d%02d%02d/%02d%02d%02d.avi", named, false),
            FormatPieceName("%04d%02d%02d/%04d%02d%02d-%02d%02d%02d-000.avi", exact, true),
            FormatPieceName("%04d%02d%02d-%02d%02d%02d-000.avi", exact, false)};
}

int VideoFileType(const std::string& path) {
    const std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : std::string();
    if (ext == "avi" || ext == "AVI" || ext == "Avi") return 1;
    if (ext == "mpg" || ext == "MPG" || ext == "Mpg") return 2;
    if (ext == "mp4") return 3;
    return 0;
}

std::vector<double> ReadVideoFrameTimes(const std::string& videoPath) {
    const std::string stem = WithoutExtension(videoPath);
    sys::LineReader in;
    if (!in.Open(stem + ".idx") && !in.Open(stem + ".avi.idx")) return {};
    const std::vector<IndexLine> lines = ReadIndexLines(in);
    // The table holds every entry the lines ask for, gaps included, up to the
    // bound; the filling checks it entry by entry.
    size_t needed = 0;
    long previous = -1;
    for (const IndexLine& line : lines) {
        if (line.frame > previous + 1) {
            needed += static_cast<size_t>(
                std::min<long>(line.frame - previous - 1, static_cast<long>(kMaxFrameTimes)));
        }
        needed = std::min(needed + 1, kMaxFrameTimes);
        previous = std::max(previous, line.frame);
    }
    std::vector<double> table;
    table.reserve(needed);
    previous = -1;
    for (const IndexLine& line : lines) {
        if (!FillEntries(table, needed, previous, line)) break;
    }
    return table;
}

// ---- The panel's operations ------------------------------------------------

int OpenVideoFile(CKelvoraView& view, const std::string& path, int g, std::string* why) {
    auto fail = [why](std::string text) {
        if (why != nullptr) *why = std::move(text);
        return -1;
    };
    if (g < 0 || g >= kVideoGroups) return fail("no camera " + std::to_string(g + 1));
    VideoPanel& p = videoPanel;
    if (p.videoCount[g] >= kVideoFilesPerGroup) {
        return fail("camera " + std::to_string(g + 1) + " already holds " +
                    std::to_string(kVideoFilesPerGroup) + " files");
    }
    const int s = Slot(g, p.videoCount[g]);
    if (!view.videoPlayers.Has(s)) return fail("no video player for this camera");
    VideoPlayer& player = view.videoPlayers[s];
    if (player.Open(path) != S_OK) return fail(player.OpenFailure());
    player.Mute();
    int64_t duration = 0;
    player.GetDuration(&duration);
    p.videoDuration[s] = duration;
    p.videoShiftMs[s] = ReadVideoTimeShift(path);
    p.videoStartTime[s] = VideoNameStartTime(path);
    const AudioTracker& t = *myAudioTracker;
    p.videoStart[s] = t.recordingStartTime > 0 && p.videoStartTime[s] > 0
                          ? static_cast<double>(p.videoStartTime[s]) - RecordingStart()
                          : 0.0;
    p.videoEnd[s] = static_cast<double>(duration) / kUnitsPerSecond + p.videoStart[s];
    p.videoFrameTimes[s] = ReadVideoFrameTimes(path);
    p.videoFrameCount[s] = static_cast<int>(p.videoFrameTimes[s].size());
    p.videoPath[s] = path;
    ++p.videoCount[g];
    return 0;
}

void OnReadVideo(CKelvoraView& view) {
    VideoPanel& p = videoPanel;
    if (view.continuationMode == CKelvoraView::kNotContinued) {
        videoGroupCount = 0;
        p.videoCount.fill(0);
        p.videoFrameCount.fill(0);
        p.videoDuration.fill(0);
    }
    // Only the slots opened now take their shifts; those kept have theirs.
    const std::array<int, kVideoGroups> firstNew = p.videoCount;
    int g = 0;
    for (; g < kVideoGroups; ++g) {
        const CompanionFile found = LocateVideo(g);
        std::string folder = found.folder;
        dlgFilePath = found.path;
        if (!CanOpenForReading(dlgFilePath)) {
            if (videoGroupCount != 0) break;
            ui::FileDialogRequest request;
            request.filter = kVideoFilter;
            request.initialFolder = folder;
            const ui::FileDialogResult chosen = ui::FileDialog(request);
            if (!chosen.ok) {
                if (g > 0) {
                    videoGroupCount = g + 1;
                    ShowVideoPanel(view);
                }
                ApplyVideoShifts(videoGroupCount, firstNew);
                return;
            }
            dlgFilePath = chosen.path;
            folder = sys::SplitPath(chosen.path).folder;
        }
        const std::string path = dlgFilePath;
        p.videoFileType = VideoFileType(path);
        std::string why;
        if (OpenVideoFile(view, path, g, &why) != 0) {
            ui::MessageBox("Can't open video: " + path + ": " + why);
        } else {
            ++videoGroupCount;
        }
        // The first file also takes slot 1, which shows it in its time window.
        if (p.videoCount[g] == 1) {
            const int s = Slot(g, 0);
            p.videoStart[s] = p.videoEnd[s] = 0.0;
            p.videoDuration[s] = 0;
            OpenVideoFile(view, path, g);
        }
        OpenContinuationFiles(view, g, folder);
    }
    videoGroupCount = g;
    ApplyVideoShifts(videoGroupCount, firstNew);
    ShowVideoPanel(view);
}

int SeekVideosToCursor(CKelvoraView& view, int sample) {
    view.clientRect = view.GetClientRect();
    if (sample < 0) return 1;
    const float rate = ShownRecord(0).sampfreq;
    const double t = rate > 0.0f ? sample / static_cast<double>(rate) : 0.0;
    const int groups = std::clamp(videoGroupCount, 0, kVideoGroups);
    for (int g = 0; g < groups; ++g) SeekGroup(view, g, t);
    for (int g = 0; g < groups; ++g) {
        const int k = view.videoGroup[g];
        if (k < 0 || !view.videoPlayers.Has(Slot(g, k))) continue;
        VideoPlayer& player = view.videoPlayers[Slot(g, k)];
        // Not playing: the frame sought shows still. The player shows it on
        // the seek itself; a run before the pause could let the next frame in.
        if (playing == 1)
            player.Run();
        else
            player.Pause();
    }
    return groups > 0 ? 0 : 1;
}

SegmentVideoSource SegmentVideoPaths(const std::string& origFileBase, double sourceStart,
                                     const std::string& videoFolder,
                                     const std::string& corpusListPath) {
    SegmentVideoSource source;
    source.offset = sourceStart;
    const size_t n = origFileBase.size();
    source.channelRecording = n >= 4 && origFileBase[n - 4] == '-' && origFileBase[n - 3] == 'c';
    if (!source.channelRecording) {
        std::string path = CorpusFolder(corpusListPath);
        const size_t sep = origFileBase.find_last_of("/\\");
        if (sep != std::string::npos) path += WithSlashes(origFileBase.substr(0, sep + 1));
        path += "video/" + sys::FileNameOf(WithSlashes(origFileBase));
        const size_t dash = path.rfind('-');
        if (dash != std::string::npos) path.resize(dash);
        source.paths.push_back(path + ".avi");
        return source;
    }
    const int channel = std::atoi(origFileBase.substr(n - 2).c_str());
    std::string name = sys::FileNameOf(WithSlashes(origFileBase));
    name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    // Whole minutes of the start move into the name; the rest stays the offset.
    if (sourceStart > 60.0 || sourceStart < 0.0) {
        const double minutes = std::floor(sourceStart / 60.0);
        name = AddMinutes(name, static_cast<long>(minutes));
        source.offset = sourceStart - 60.0 * minutes;
    }
    source.name = name;
    source.cameras = channel == 1   ? std::vector<int>{3, 1, 2}
                     : channel == 3 ? std::vector<int>{2, 3, 1}
                                    : std::vector<int>{1, 2, 3};
    const std::string folder =
        sys::WithTrailingSeparator(WithSlashes(videoFolder)) + name.substr(0, 8) + "/";
    for (int camera : source.cameras)
        source.paths.push_back(folder + "video" + std::to_string(camera) + "/" + name + ".avi");
    return source;
}

void OpenSegmentVideo(CKelvoraView& view) {
    const int entry = view.selectedSegment;
    if (nLabelTiers <= 0 || entry < 0 || entry >= kSegmentListSize) return;
    const int tierIndex = segListTier[entry];
    const int segment = segListSeg[entry];
    if (tierIndex < 0 || tierIndex >= nLabelTiers) return;
    const LabelTier& tier = labelTiers[tierIndex];
    const LabelTier& first = labelTiers[0];
    if (segment < 0 || segment >= tier.nLabels) return;
    // The first tier's segment that encloses the selected one.
    int i = segment;
    if (tierIndex != 0) {
        for (int k = 0; k < first.nLabels; ++k) {
            if (first.ti[k] <= tier.ti[segment] && first.tf[k] >= tier.tf[segment]) {
                i = k;
                break;
            }
        }
    }
    if (i >= first.nLabels) return;
    const double segStart = first.ti[i];
    const double segEnd = first.tf[i];
    VideoPanel& p = videoPanel;
    // Already open, unless the switch was just turned on (-1).
    if (segStart == p.videoStart[0] && view.segmentVideoTime != -1.0) return;
    view.segmentVideoTime = segStart;

    // The corpus list beside the tier: its header folder (Shift_JIS text of
    // the file) and its base name up to "-list".
    const size_t list = tier.baseName.find("-list");
    const std::string listPath =
        text::Cp932ToUtf8(tier.labelFolder) + "/" +
        (list == std::string::npos ? tier.baseName : tier.baseName.substr(0, list + 5)) + ".txt";
    const SegmentVideoSource source = SegmentVideoPaths(
        text::Cp932ToUtf8(tier.orig_filebase[segment]), first.orig_ti[i], initVideoDir, listPath);
    const int sample =
        tierIndex == 0
            ? 0
            : static_cast<int>((tier.ti[segment] - first.ti[i]) * ShownRecord(0).sampfreq);
    const int widthBefore = videoFrameWidth[0];
    const std::array<int, kVideoGroups> firstSlot{};
    videoGroupCount = 0;
    for (int j = 0; j < std::min<int>(static_cast<int>(source.paths.size()), kVideoGroups); ++j) {
        const int s0 = Slot(j, 0);
        p.videoCount[j] = 0;
        p.videoDuration[s0] = 0;
        p.videoStart[s0] = p.videoEnd[s0] = 0.0;
        std::string path = source.paths[j];
        if (OpenVideoFile(view, path, j) != 0) {
            path = WithoutExtension(path) + ".mpg";
            if (OpenVideoFile(view, path, j) != 0) continue;
        }
        ++videoGroupCount;
        p.videoStart[s0] = segStart;
        p.videoEnd[s0] = segEnd;
        p.videoMediaOffset[s0] = source.offset;
        if (p.videoCount[j] != 1) continue;
        if (OpenVideoFile(view, path, j) != 0) {
            videoGroupCount = j + 1;
            continue;
        }
        SeekVideosToCursor(view, sample);
        view.showVideo = 1;
        view.showFrame = 0;
        view.ClearView();
        view.UpdateLayout();
        p.videoStart[s0 + 1] = segStart;
        p.videoEnd[s0 + 1] = segEnd;
        p.videoMediaOffset[s0 + 1] = source.offset;
        // A segment that runs past the file goes on in the next minute's file.
        const double duration = static_cast<double>(p.videoDuration[s0]) / kUnitsPerSecond;
        if (!source.channelRecording || segEnd - segStart <= duration - source.offset) continue;
        const int next = Slot(j, p.videoCount[j]);
        const std::string nextPath = sys::SplitPath(path).folder + AddMinutes(source.name, 1) +
                                     path.substr(WithoutExtension(path).size());
        if (OpenVideoFile(view, nextPath, j) != 0) continue;
        const double boundary = duration + segStart - source.offset;
        p.videoEnd[next] = segEnd;
        p.videoMediaOffset[next] = 0.0;
        p.videoEnd[s0] = p.videoEnd[s0 + 1] = boundary;
        p.videoStart[next] = boundary;
    }
    ApplyVideoShifts(videoGroupCount, firstSlot);
    if (videoFrameWidth[0] != widthBefore) view.UpdateLayout();
}

void ShowSegmentVideo(CKelvoraView& view) {
    const int entry = view.selectedSegment;
    if (view.readSegmentVideos != 1 || nLabelTiers <= 0 || entry < 0 || entry >= kNoSegment - 1)
        return;
    const int tierIndex = segListTier[entry];
    const int segment = segListSeg[entry];
    if (tierIndex < 0 || tierIndex >= nLabelTiers || segment < 0 ||
        segment >= labelTiers[tierIndex].nLabels) {
        return;
    }
    if (labelTiers[tierIndex].orig_tf[segment] >= 0.0) OpenSegmentVideo(view);
}

// ---- The view's links --------------------------------------------------------

bool VideoPanelLinks::VideoSlotHasPlayer(int slot) const {
    return view_.videoPlayers.Has(Slot(slot, 0));
}

double VideoPanelLinks::FirstVideoAspect() const {
    const int s = Slot(0, 1);
    return videoPanel.videoCount[0] > 1 && view_.videoPlayers.Has(s)
               ? view_.videoPlayers[s].Aspect()
               : 0.0;
}

int VideoPanelLinks::SeekVideosToCursor(CKelvoraView& view, int sample) {
    return kelvora::SeekVideosToCursor(view, sample);
}

void RegisterVideoPanelCommands(CKelvoraView& view) {
    view.Commands().On(kIdReadVideo, [&view] { OnReadVideo(view); });
    view.SetVideoLinks(std::make_unique<VideoPanelLinks>(view));
}

}  // namespace kelvora
