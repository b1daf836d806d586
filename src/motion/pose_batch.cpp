/*
 * Runs two batches, each driven by a list file whose first lines name folders and whose remaining
 * lines name inputs. One starts the pose estimator on a video where needed, gathers its per-frame
 * keypoint files into a text table and binary records per body part, and deletes them as it goes.
 * The other loads text tables into device 0 of the shared tracker and writes the binary records
 * from there. Both routes build records with PutRecordHead and PutInt16, so a change of layout
 * there reaches both. An entry that yields no data does not stop either batch.
 */
#include "motion/pose_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "base/settings_file.h"
#include "motion/pose_files.h"
#include "motion/video_frame_size.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr double kFramesPerSecond = 29.97;  // frame times of a video without an index
// Tells a header from a frame in the first line of an index: a second field up to this value marks
// a header, a larger one is a frame time.
constexpr double kLargestHeaderValue = 8192.0;
constexpr double kNoEnd = 2147483647.0;

enum class PartKind { kPose, kFace, kLeftHand, kRightHand };
// The name goes into both the keypoint file names and the output names; the number of points fixes
// the record size, 10 + 6 x points bytes.
struct PosePart {
    const char* name;
    int points;
    PartKind kind;
};
constexpr PosePart kParts[] = {{"pose", kPoseJoints, PartKind::kPose},
                               {"face", kFacePoints, PartKind::kFace},
                               {"hand_left", kHandPoints, PartKind::kLeftHand},
                               {"hand_right", kHandPoints, PartKind::kRightHand}};

// The x, y and reliability arrays of a part of a frame.
struct PartArrays {
    // These point into the frame itself, so they hold only as long as the frame list is not
    // reassigned or resized.
    const int16_t* axes[3];
};
PartArrays ArraysOf(const SkeletonFrame& f, PartKind kind) {
    switch (kind) {
        case PartKind::kFace:
            return {{f.faceX, f.faceY, f.faceReliability}};
        case PartKind::kLeftHand:
            return {{f.leftHandX, f.leftHandY, f.leftHandReliability}};
        case PartKind::kRightHand:
            return {{f.rightHandX, f.rightHandY, f.rightHandReliability}};
        case PartKind::kPose:
            break;
    }
    return {{f.jointX, f.jointY, f.jointZ}};  // the third holds the reliability
}

// Truncates toward zero and saturates: 1234.5 becomes 1234 and 40000 becomes 32767. Values that
// are not finite become 0, since converting them to an integer is undefined.
int16_t ToInt16(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int16_t>(std::clamp(std::trunc(v),
                                           double{std::numeric_limits<int16_t>::min()},
                                           double{std::numeric_limits<int16_t>::max()}));
}

// Low byte first, whatever the byte order of the machine. Just the low 16 bits are written, so the
// same function serves signed values and the unsigned frame number.
void PutInt16(std::string& out, int v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

// A record's head: int32 seconds, int16 ms, uint16 frame number, int16 person.
void PutRecordHead(std::string& out, int seconds, int ms, int frame, int person) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((static_cast<uint32_t>(seconds) >> (8 * i)) & 0xff);
    PutInt16(out, ms);
    // The frame number wraps at 65536: frame 65537 is stored as 1. The text table keeps the full
    // number.
    PutInt16(out, static_cast<uint16_t>(frame));
    PutInt16(out, person);
}

// The lines of a list without their line ends; false when it cannot be opened.
bool ReadListLines(const std::string& path, std::vector<std::string>& lines) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    while (in.ReadLine(line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// A folder line of a list: a line that starts with a tab counts as empty.
// Relative folders are taken from the working folder.
std::string ListFolder(const std::vector<std::string>& lines, size_t i) {
    // A line past the end of the list also counts as empty, so a short list still gives a folder
    // here and the checks on it decide.
    const std::string line =
        i < lines.size() && (lines[i].empty() || lines[i][0] != '\t') ? lines[i] : std::string();
    return sys::AbsoluteFolder(line);
}

bool SkippedEntry(const std::string& line) {
    return line.empty() || line[0] == '#';
}

// The entries of a list from line `first` on, without the skipped ones. An
// entry names a file of the list's folder: it is reduced to its plain name,
// so that the tables written and the keypoint files deleted stay in their
// folders; "." and ".." are dropped.
std::vector<std::string> ListEntries(const std::vector<std::string>& lines, size_t first) {
    std::vector<std::string> entries;
    for (size_t i = first; i < lines.size(); ++i) {
        if (SkippedEntry(lines[i])) continue;
        const std::string name = sys::FileNameOf(lines[i]);
        if (name.empty() || name == "." || name == "..") {
            std::fprintf(stderr, "[poseBatch] entry skipped: %s\n", lines[i].c_str());
            continue;
        }
        entries.push_back(name);
    }
    return entries;
}

// The callback may be empty. `n` counts from 1 and is reported before the entry is worked on.
void Report(const PoseBatchProgress& progress, size_t n, size_t entries) {
    if (progress) progress(static_cast<int>(n), static_cast<int>(entries));
}

bool EnsureFolder(const std::string& folder) {
    return sys::IsDirectory(folder) || sys::CreateFolder(folder);
}

// Without the character the text comes back whole; otherwise only the last one counts, so
// "a.b.avi" cut at '.' gives "a.b".
std::string UpToLast(const std::string& text, char c) {
    const size_t at = text.rfind(c);
    return at == std::string::npos ? text : text.substr(0, at);
}

// The integers between '[' and ']' of a sizes line.
std::vector<int> ParseSizes(const std::string& line) {
    // "sizes: [ 1, 25, 3 ]" gives 1, 25, 3. Without a '[' the result is empty, and without a ']'
    // the list runs to the end of the line.
    std::vector<int> sizes;
    const size_t open = line.find('[');
    if (open == std::string::npos) return sizes;
    const size_t close = line.find(']', open);
    std::string inner =
        line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    size_t start = 0;
    while (start <= inner.size()) {
        size_t comma = inner.find(',', start);
        if (comma == std::string::npos) comma = inner.size();
        const std::string item = inner.substr(start, comma - start);
        // Blank items are passed over, so "[]" gives no sizes rather than a single 0.
        if (item.find_first_not_of(" \t") != std::string::npos) sizes.push_back(ParseInt(item));
        start = comma + 1;
    }
    return sizes;
}

void AppendValues(const std::string& text, std::vector<double>& values) {
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        if (item.find_first_not_of(" \t") != std::string::npos) values.push_back(ParseDouble(item));
        start = comma + 1;
    }
}

// One part's outputs of a video: the text table and the binary records.
struct PartOutputs {
    std::ofstream text;
    std::ofstream binary;
};

// Three columns per point follow the three leading ones, each cell closed by a tab, so a part of 2
// points has 9 columns.
std::string TableHeader(int points) {
    std::string header = "time stamp\tframe number\thuman index\t";
    char cell[96];
    for (int i = 0; i < points; ++i) {
        std::snprintf(cell, sizeof(cell), "joint_x[%d]\tjoint_y[%d]\treliablitiy[%d]\t", i, i, i);
        header += cell;
    }
    return header + "\n";
}

// Writes one frame of the estimator: a row and a record per person, or the
// "-1" row and a record of zeros for a frame without people.
void WriteFrame(PartOutputs& out, const std::string& timeText, int frame, int points,
                const KeypointFile& keypoints) {
    // The table repeats the time as it was given, while the record splits it into whole seconds
    // and truncated milliseconds: "12.5" becomes 12 and 500.
    const double time = ParseDouble(timeText);
    const int seconds = static_cast<int>(time);
    const int ms = static_cast<uint16_t>(static_cast<int>((time - seconds) * 1000.0));
    std::string text = timeText + "\t" + std::to_string(frame) + "\t";
    std::string binary;
    // The second size is the number of points per person: sizes 2, 25, 3 mean 75 values for each
    // person. With fewer than three sizes, no points or no values, the frame counts as one without
    // people.
    const int perPerson = keypoints.sizes.size() >= 2 ? keypoints.sizes[1] : 0;
    if (keypoints.sizes.size() < 3 || perPerson < 1 || keypoints.values.empty()) {
        text += "-1\n";
        PutRecordHead(binary, seconds, ms, frame, -1);
        // Six zero bytes per point keep this record as long as one with a person, so a reader can
        // step through the file at a fixed stride.
        binary.append(6 * static_cast<size_t>(points), '\0');
    } else {
        const size_t personValues = 3 * static_cast<size_t>(perPerson);
        const std::vector<double>& v = keypoints.values;
        char cell[64];
        // Persons are counted by stepping through the values, not by the first size: 150 values at
        // 75 per person give persons 0 and 1.
        for (size_t first = 0, person = 0; first < v.size(); first += personValues, ++person) {
            // The first person continues the row already begun above; each further one closes that
            // row and repeats time and frame number.
            if (person == 0) {
                text += "0\t";
            } else {
                text += "\n" + timeText + "\t" + std::to_string(frame) + "\t" +
                        std::to_string(person) + "\t";
            }
            PutRecordHead(binary, seconds, ms, frame, static_cast<int>(person));
            // The text row holds as many points as the estimator gave, even if that differs from
            // the header's count, and stops early when the values run out.
            for (size_t k = 0; k < personValues && first + k < v.size(); ++k) {
                std::snprintf(cell, sizeof(cell), k % 3 == 2 ? "%.2f\t" : "%.1f\t", v[first + k]);
                text += cell;
            }
            // The record holds the part's points whatever the estimator gave.
            for (int i = 0; i < points; ++i) {
                for (int a = 0; a < 3; ++a) {
                    const size_t k = first + 3 * static_cast<size_t>(i) + a;
                    const bool given = i < perPerson && k < v.size();
                    // Coordinates are stored in tenths and the reliability in hundredths: 321.5
                    // becomes 3215 and 0.5 becomes 50. Points the estimator did not give are 0,
                    // and surplus ones are left out.
                    PutInt16(binary, given ? ToInt16(v[k] * (a == 2 ? 100.0 : 10.0)) : 0);
                }
            }
        }
        text += "\n";
    }
    out.text << text;
    out.binary.write(binary.data(), static_cast<std::streamsize>(binary.size()));
}

std::string KeypointPath(const std::string& folder, const std::string& stem, int frame,
                         const char* part) {
    char number[24];
    // The frame number is padded to 12 digits: stem "clip", frame 12 and part "pose" give
    // "clip_000000000012_pose.yml". This must match the names the estimator writes, or no file is
    // found.
    std::snprintf(number, sizeof(number), "_%012d_", frame);
    return folder + stem + number + part + ".yml";
}

// Names are appended directly to both folders, so these must end with a separator. `indexed` is
// kept apart from `index` because an index that was opened but holds no frames still counts as
// one.
struct VideoJob {
    std::string keypointFolder, tableFolder;
    std::string stem;
    bool indexed = false;
    std::vector<IndexedFrame> index;
};

// Collects the keypoint files of one part into its two outputs and deletes them.
void CollectPart(const VideoJob& job, const PosePart& part) {
    PartOutputs out;
    const std::string table = job.tableFolder + job.stem + "-" + part.name;
    // Both outputs are emptied when opened, before any keypoint file is looked for, so a part
    // without keypoint files still gets a table with its header and an empty binary file.
    out.text.open(table + ".txt", std::ios::binary | std::ios::trunc);
    out.binary.open(table + ".bin", std::ios::binary | std::ios::trunc);
    out.text << TableHeader(part.points);
    const auto collect = [&](int frame, const std::string& timeText) {
        const std::string path = KeypointPath(job.keypointFolder, job.stem, frame, part.name);
        KeypointFile keypoints;
        if (!ReadKeypointFile(path, keypoints)) return false;
        WriteFrame(out, timeText, frame, part.points, keypoints);
        // Reached only for a file that could be opened and read; the deletion also means that a
        // later run finds no pose file for a collected frame 0.
        sys::DeleteFile(path);
        return true;
    };
    if (job.indexed) {
        for (const IndexedFrame& f : job.index) {
            // Frames with a negative time are left out of the outputs, and their keypoint files
            // stay in the folder.
            if (ParseDouble(f.time) < 0.0) continue;
            collect(f.frame, f.time);  // a frame without a file is skipped
        }
        return;
    }
    char timeText[32];
    for (int frame = 0; frame < std::numeric_limits<int>::max(); ++frame) {
        // Without an index the time follows from the frame number alone and starts at 0: frame 30
        // gives 30 / 29.97, written as "1.001".
        std::snprintf(timeText, sizeof(timeText), "%.03f", frame / kFramesPerSecond);
        if (!collect(frame, timeText)) break;  // the frames end at the first missing file
    }
}

struct BatchFolders {
    std::string video, keypoint, table, further, install;
};

// The five folders of the list, checked in order; 0 or the failing line's code.
int CheckFolders(const std::vector<std::string>& lines, BatchFolders& f) {
    // All five paths are resolved before the first check. The video and installation folders must
    // already exist, while the three between them are created when absent; those created before a
    // failing check remain.
    f.video = ListFolder(lines, 0);
    f.keypoint = ListFolder(lines, 1);
    f.table = ListFolder(lines, 2);
    f.further = ListFolder(lines, 3);
    f.install = ListFolder(lines, 4);
    if (!sys::IsDirectory(f.video)) return -1;
    if (!EnsureFolder(f.keypoint)) return -2;
    if (!EnsureFolder(f.table)) return -3;
    if (!EnsureFolder(f.further)) return -4;
    if (!sys::IsDirectory(f.install)) return -5;
    return 0;
}

void ProcessVideo(const BatchFolders& folders, const std::string& name) {
    VideoJob job{folders.keypoint, folders.table, UpToLast(name, '.'), false, {}};
    const std::string video = folders.video + name;
    // A pose file for frame 0 means that keypoints are already there, so they are collected
    // without running the estimator again. If the video is missing too, the collection below still
    // runs on whatever files exist.
    if (!sys::IsRegularFile(KeypointPath(folders.keypoint, job.stem, 0, "pose")) &&
        sys::IsRegularFile(video)) {
        // The estimator runs in its installation folder, which it expects.
        sys::RunAndWait({folders.install + kPoseEstimatorProgram, "--video", video,
                         "--write_keypoint", folders.keypoint, "--face", "--hand"},
                        folders.install, sys::ChildOutput::kDiscarded);
    }
    // The second name is tried only when the first cannot be opened; an index that opens but lists
    // no frames does not lead to the second.
    job.indexed = ReadPoseFrameIndex(folders.video + job.stem + ".idx", job.index) ||
                  ReadPoseFrameIndex(folders.video + job.stem + ".avi.idx", job.index);
    // Each part walks through the frames on its own, so without an index a gap in the face files
    // ends the face table but not the others.
    for (const PosePart& part : kParts) CollectPart(job, part);
}

// Binary records of one part of the frames of device 0.
void WritePartRecords(const std::string& path, const PosePart& part) {
    const AudioTracker& t = *myAudioTracker;
    const std::vector<SkeletonFrame>& frames = t.skeletonFrames[0];
    // The tracker's count is kept separately from its list, so it is bounded by the list's size
    // before it is used as a limit.
    const int count = std::clamp(t.skeletonFrameCount[0], 0, static_cast<int>(frames.size()));
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const SkeletonFrame& f = frames[i];
        PutRecordHead(bytes, f.seconds, f.ms, f.frameNumber, f.humanIndex);
        const PartArrays p = ArraysOf(f, part.kind);
        for (int k = 0; k < part.points; ++k) {
            // A frame without people carries zeros, as the estimator's collection writes.
            for (int a = 0; a < 3; ++a) PutInt16(bytes, f.humanIndex < 0 ? 0 : p.axes[a][k]);
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

bool ReadKeypointFile(const std::string& path, KeypointFile& file) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    // Cleared only once the file is open, so a failed open leaves the caller's data as it was.
    file = KeypointFile{};
    std::string line;
    for (int n = 1; n <= 5 && in.ReadLine(line); ++n) {
        if (n == 3) file.sizes = ParseSizes(line);
    }
    const size_t open = line.find('[');
    // A file without a list still counts as read. Its values are empty, so WriteFrame writes the
    // row and record of a frame without people.
    if (open == std::string::npos) return true;
    std::string text = line.substr(open + 1);
    // The list runs over the following lines up to its ']'.
    while (text.find(']') == std::string::npos && in.ReadLine(line)) {
        const size_t first = line.find_first_not_of(' ');
        // The lines are joined without a separator, so only the comma at a line's end keeps its
        // last number apart from the first one of the next line.
        text += first == std::string::npos ? std::string() : line.substr(first);
    }
    // If the file ends before a ']', everything collected so far is used.
    const size_t close = text.find(']');
    if (close != std::string::npos) text.resize(close);
    AppendValues(text, file.values);
    return true;
}

bool ReadPoseFrameIndex(const std::string& path, std::vector<IndexedFrame>& frames) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    frames.clear();
    std::string line;
    bool first = true;
    while (in.ReadLine(line)) {
        int frame = 0;
        // The time stays text so that the table can repeat it digit for digit; the width 127 in
        // the format leaves room for the terminating zero.
        char time[128] = {};
        const bool read = std::sscanf(line.c_str(), "%d %127s", &frame, time) == 2;
        if (first) {
            first = false;
            // A first line "1280 720" is dropped as a header because 720 is not above 8192,
            // whereas "0 1500000000.25" is kept as a frame. Later lines are not tested this way,
            // so small or negative times there are kept.
            if (!read || ParseDouble(time) <= kLargestHeaderValue) continue;
        }
        if (read) frames.push_back({frame, time});
    }
    return true;
}

// Returns 0 once the entries have been gone through, whatever each of them yielded. -1 stands both
// for a list that cannot be opened and for a missing video folder; -2 to -5 name the next four
// folder lines.
int RunOpenPoseBatch(const std::string& listPath, const PoseBatchProgress& progress) {
    std::vector<std::string> lines;
    if (!ReadListLines(listPath, lines)) return -1;
    BatchFolders folders;
    if (const int rc = CheckFolders(lines, folders); rc != 0) return rc;
    const std::vector<std::string> videos = ListEntries(lines, 5);
    for (size_t i = 0; i < videos.size(); ++i) {
        Report(progress, i + 1, videos.size());
        ProcessVideo(folders, videos[i]);
    }
    return 0;
}

int ConvertPoseTxtToBinBatch(const std::string& listPath, const PoseBatchProgress& progress) {
    std::vector<std::string> lines;
    if (!ReadListLines(listPath, lines)) return -1;
    const std::string input = ListFolder(lines, 0);
    const std::string output = ListFolder(lines, 1);
    if (!EnsureFolder(output)) return -4;
    // The folder ends with a separator, so the character before it is the last of its name: an
    // input folder "pose3/" selects "video3/" for the index files, and a name that does not end in
    // a digit selects "video0/".
    const char last = input.size() >= 2 ? input[input.size() - 2] : '0';
    const int video = last >= '0' && last <= '9' ? last - '0' : 0;
    AudioTracker& t = *myAudioTracker;
    // Device 0 serves as the work buffer of the whole batch: frames it held before are lost, and
    // none are left at the end.
    t.skeletonFrames[0].assign(kPoseConverterFrames, SkeletonFrame{});
    const std::vector<std::string> tables = ListEntries(lines, 2);
    for (size_t i = 0; i < tables.size(); ++i) {
        Report(progress, i + 1, tables.size());
        const std::string& name = tables[i];
        for (SkeletonFrame& f : t.skeletonFrames[0]) f.seconds = 0, f.ms = 0;
        // The count restarts for each table, so that frames of the previous one are not written
        // again under the new name.
        t.skeletonFrameCount[0] = 0;
        t.dataEndTime = kNoEnd;  // no row counts as late
        // The stem ends at the last '-': "clip-pose.txt" gives "clip", which names the index
        // "clip.idx" and the outputs "clip-pose.bin", "clip-face.bin" and so on.
        const std::string stem = UpToLast(name, '-');
        ReadVideoFrameSize(
            sys::ParentFolder(input) + "video" + std::to_string(video) + "/" + stem + ".idx", 0);
        // The entry's own extension is replaced by ".txt". A table that cannot be read is passed
        // over without output files, and the batch still returns 0.
        if (ReadPoseTxtFile(input + UpToLast(name, '.') + ".txt", 0) < 0) continue;
        for (const PosePart& part : kParts)
            WritePartRecords(output + stem + "-" + part.name + ".bin", part);
    }
    t.skeletonFrames[0].clear();
    // Clearing alone keeps the memory reserved; this asks for the large buffer to be given back.
    // The count is set to 0 to match the empty list.
    t.skeletonFrames[0].shrink_to_fit();
    t.skeletonFrameCount[0] = 0;
    return 0;
}

}  // namespace kelvora
