/*
 * Places the head positions of an external tracker's text or CSV file on the analysis frames of
 * the first record and keeps them aligned by a time shift counted in samples. Reading a file
 * resets the shared table frameHumans, files each record under the frame its clock time falls in,
 * bridges absences, applies a stored shift and only then triangulates. The recording's start,
 * against which clock times are matched, comes from its file name. A shift goes both to this table
 * and to the audio tracker's own samples, and it can be saved as seconds in a small text file.
 */
#include "array/core/human_track.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/triangulation.h"
#include "base/settings_file.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/local_time.h"
#include "platform/sys/paths.h"

namespace kelvora {

FrameHumanTable frameHumans;
// Sum of the shifts applied since the last track was read, in samples of the first record;
// positive values move the people later.
int humanTrackShift = 0;
std::string humanTrackBase;

namespace {

// Must equal the -10000 with which the table marks empty values; a slot counts as free when its id
// has this value.
constexpr int kNone = -10000;
constexpr size_t kLongField = 32;   // time and id fields, characters
constexpr size_t kShortField = 16;  // the other fields
constexpr const char* kShiftSuffix = "-humanshift.txt";

// The first analysis record's rate; 16000 Hz when it has none.
double RecordingRate() {
    const float rate = myFeatExtr[0].sampfreq;
    return rate > 0.0f ? rate : 16000.0;
}

// The fields of a line: split at every comma, or at runs of blanks.
std::vector<std::string> SplitFields(const std::string& line, bool commas) {
    std::vector<std::string> fields;
    // Empty fields are kept here, so later columns hold their index: "5,,7" gives three fields.
    // The branch for blanks yields no empty field, so a value left out there moves the following
    // ones down.
    if (commas) {
        size_t start = 0;
        for (size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1)
            fields.push_back(line.substr(start, end - start));
        fields.push_back(line.substr(start));
        return fields;
    }
    size_t pos = 0;
    while (true) {
        while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
        if (pos == line.size()) return fields;
        const size_t start = pos;
        while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
        fields.push_back(line.substr(start, pos - start));
    }
}

// One record of a tracker file, each field cut to its length.
struct TrackerRecord {
    std::string id, time, x, y, z;
};

enum class TrackerKind { kNone, kText, kCsv };

// The two layouts order their columns differently, and a column the line lacks becomes an empty
// string. Kind kNone gives an empty record, whose time parses as 0.
TrackerRecord ParseRecord(const std::string& line, TrackerKind kind) {
    TrackerRecord r;
    if (kind == TrackerKind::kNone) return r;
    const std::vector<std::string> f = SplitFields(line, kind == TrackerKind::kCsv);
    auto field = [&f](size_t i, size_t length) {
        return i < f.size() ? f[i].substr(0, length) : "";
    };
    const bool csv = kind == TrackerKind::kCsv;
    r.time = field(csv ? 0 : 1, kLongField);
    r.id = field(csv ? 2 : 0, kLongField);
    r.x = field(csv ? 4 : 3, kShortField);
    r.y = field(csv ? 5 : 4, kShortField);
    r.z = field(csv ? 6 : 5, kShortField);
    return r;
}

// Seconds on the same scale as the start from DatedStart, so that the two can be subtracted
// directly.
double RecordTime(const std::string& field) {
    const TrackerStamp stamp = ParseTrackerStamp(field);
    return static_cast<double>(stamp.seconds) + (static_cast<double>(stamp.ms) + 1e-13) / 1000.0;
}

bool AllDigits(const std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The start of a recording named "YYYYMMDD-HHMMSS-mmm...", local time with the
// given daylight-saving state; false for a name without that stamp.
bool DatedStart(const std::string& name, int isDst, double& start) {
    // The length is tested first because the fixed positions up to index 18 are read without
    // further checks.
    if (name.size() < 19 || name[8] != '-' || name[15] != '-' || !AllDigits(name, 0, 8) ||
        !AllDigits(name, 9, 15) || !AllDigits(name, 16, 19))
        return false;
    auto number = [&name](size_t at, size_t length) {
        return std::atoi(name.substr(at, length).c_str());
    };
    sys::LocalTime t;
    t.year = number(0, 4);
    t.month = number(4, 2);
    t.day = number(6, 2);
    t.hour = number(9, 2);
    t.minute = number(11, 2);
    t.second = number(13, 2);
    const std::time_t seconds = sys::FromLocalTime(t, isDst);
    if (seconds == static_cast<std::time_t>(-1)) return false;
    start = static_cast<double>(seconds) + number(16, 3) / 1000.0;
    return true;
}

void StoreRecord(int frame, int slot, const TrackerRecord& r) {
    frameHumans.x[slot][frame] = ParseInt(r.x);
    frameHumans.y[slot][frame] = ParseInt(r.y);
    frameHumans.z[slot][frame] = ParseInt(r.z);
    frameHumans.id[slot][frame] = ParseInt(r.id);
}

// Reads the records of an open tracker file into frameHumans.
void ReadRecords(sys::LineReader& in, TrackerKind kind) {
    const FeatExtr& rec = myFeatExtr[0];
    const double rate = RecordingRate();
    const double duration = rec.nstotal / rate;
    std::string line;
    bool found = false;
    while (!found && in.ReadLine(line)) found = line.empty() || line[0] != '#';
    bool dated = false;
    double start = 0.0;
    if (found) {
        // The tracker's clock decides whether its times are daylight-saving times.
        const double first = RecordTime(ParseRecord(line, kind).time);
        const int isDst = sys::DaylightSavingState(static_cast<std::time_t>(std::floor(first)));
        dated = DatedStart(rec.wavBase, isDst, start);
        in.ReadLine(line);  // the line after the first one holds no record either
    }
    int lastFrame = -1, slot = 0;
    // Without a dated recording name nothing ties the tracker's clock to the audio, so no record
    // is read and the table stays empty.
    while (dated && in.ReadLine(line)) {
        if (!line.empty() && line[0] == '#') continue;
        const TrackerRecord r = ParseRecord(line, kind);
        const double t = RecordTime(r.time);
        if (!(t > start && t < start + duration)) continue;
        // At 16000 Hz with a frameshift of 160, a record 0.125 s after the start lies at sample
        // 2000, and 2000 / 160 = 12.5 gives frame 12.
        const int frame = static_cast<int>((t - start) * rate / rec.frameshift);
        // Records are expected in time order: one that falls before the last accepted frame is
        // dropped, since slots are numbered only within the latest frame. The upper bound matches
        // the 10 spare entries that Reset allocates.
        if (frame < lastFrame || frame >= frameHumans.frames + 10) continue;
        // Successive records of one frame take slots 0, 1, 2 and so on; those past the last slot
        // are counted but not stored.
        slot = frame == lastFrame ? slot + 1 : 0;
        lastFrame = frame;
        if (slot < kFrameHumanSlots) StoreRecord(frame, slot, r);
    }
}

int FirstEmptySlot(int frame) {
    for (int h = 0; h < kFrameHumanSlots; ++h)
        if (frameHumans.id[h][frame] == kNone) return h;
    return -1;
}

bool FrameHoldsId(int frame, int id) {
    for (int h = 0; h < kFrameHumanSlots; ++h)
        if (frameHumans.id[h][frame] == id) return true;
    return false;
}

// Carries each person back over up to 20 frames in which it is missing.
void FillGaps() {
    const int n = static_cast<int>(frameHumans.id[0].size());
    for (int f = 0; f < n; ++f) {
        for (int h = 0; h < kFrameHumanSlots; ++h) {
            const int id = frameHumans.id[h][f];
            if (id == kNone) continue;
            // With id 7 in frames 10 and 14, frame 14 fills 13, 12 and 11 with its own position
            // and stops at 10. If the id is not met within the 20 frames, all of them are still
            // filled, so a person first seen in frame 50 also appears in 30 to 49.
            for (int g = f - 1; g >= std::max(f - kFrameHumanGapFrames, 0); --g) {
                if (FrameHoldsId(g, id)) break;
                const int e = FirstEmptySlot(g);
                // A full frame is passed over, but the walk goes on to earlier ones.
                if (e < 0) continue;
                frameHumans.x[e][g] = frameHumans.x[h][f];
                frameHumans.y[e][g] = frameHumans.y[h][f];
                frameHumans.z[e][g] = frameHumans.z[h][f];
                frameHumans.id[e][g] = id;
            }
        }
    }
}

// Moves values 0 .. frames - 1 by d places (later for d > 0), emptying the vacated ones.
void ShiftFrames(std::vector<int>& v, int frames, int d) {
    const int n = std::min(frames, static_cast<int>(v.size()));
    if (n <= 0 || d == 0) return;
    if (std::abs(d) >= n) {
        std::fill(v.begin(), v.begin() + n, kNone);
    } else if (d > 0) {
        // Source and target overlap, so a move to later places must copy from the back. With n = 5
        // and d = 2, values 0 to 2 land in 2 to 4, and places 0 and 1 are emptied.
        std::copy_backward(v.begin(), v.begin() + (n - d), v.begin() + n);
        std::fill(v.begin(), v.begin() + d, kNone);
    } else {
        std::copy(v.begin() - d, v.begin() + n, v.begin());
        std::fill(v.begin() + (n + d), v.begin() + n, kNone);
    }
}

void ShiftTrackerSamples(int shift) {
    AudioTracker& tracker = *myAudioTracker;
    std::lock_guard lock(tracker.humanDataMutex);
    tracker.humanTimeShift += shift;
    const double seconds = shift / RecordingRate();
    const int n = std::clamp(tracker.numHumanTrack, 0, static_cast<int>(tracker.humanTrack.size()));
    for (int i = 0; i < n; ++i) {
        HumanTrackSample& s = tracker.humanTrack[i];
        const double t = s.seconds + s.ms / 1000.0 + seconds;
        // Rounding down keeps the milliseconds non-negative for backward shifts too: 5 s 250 ms
        // moved by -0.5 s is 4.75, stored as 4 s 750 ms.
        const double whole = std::floor(t);
        s.seconds = static_cast<int>(whole);
        s.ms = static_cast<int16_t>((t - whole) * 1000.0);
    }
}

// The first word of a file as a number; false when the file cannot be opened.
bool ReadShiftSeconds(const std::string& path, double& seconds) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    // A file that opens but holds no word counts as a shift of zero, not as a failure.
    seconds = 0.0;
    while (in.ReadLine(line)) {
        const size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos) continue;
        seconds = ParseDouble(std::string_view(line).substr(at));
        break;
    }
    return true;
}

}  // namespace

// A negative count is taken as 0, and the 10 extra entries exist even then.
void FrameHumanTable::Reset(int frameCount) {
    frames = std::max(frameCount, 0);
    const size_t n = static_cast<size_t>(frames) + 10;
    for (auto* table : {&x, &y, &z, &id, &rays})
        for (std::vector<int>& v : *table) v.assign(n, kNone);
}

// Returns -1 before anything is changed when the file cannot be opened. The kind is decided by the
// last three characters of the path, in lower case only.
int ReadFrameHumanTrack(const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    const std::string kindText = path.size() >= 3 ? path.substr(path.size() - 3) : "";
    const TrackerKind kind = kindText == "csv"   ? TrackerKind::kCsv
                             : kindText == "txt" ? TrackerKind::kText
                                                 : TrackerKind::kNone;
    const sys::PathParts parts = sys::SplitPath(path);
    humanTrackBase = parts.folder + parts.base;

    FeatExtr& rec = myFeatExtr[0];
    rec.nframes = FrameCount(rec);
    frameHumans.Reset(rec.nframes);
    if (rec.frameshift > 0) ReadRecords(in, kind);
    FillGaps();

    // Must be cleared before the shift file is read, because ShiftHumanTrack adds to it.
    // Triangulation comes last so that rays are counted against the shifted heads.
    humanTrackShift = 0;
    ReadHumanShiftFile();
    TriangulateSoundSources();
    return 0;
}

int ShiftHumanTrack(int shift) {
    ShiftTrackerSamples(shift);
    humanTrackShift += shift;
    const int frameShift = myFeatExtr[0].frameshift;
    if (frameHumans.HasData() && frameShift > 0) {
        // The table moves by whole frames, truncated towards zero: 400 samples at a frameshift of
        // 160 move it by 2. Ray counts move along with the heads and are not recounted.
        const int d = shift / frameShift;
        for (auto* table :
             {&frameHumans.x, &frameHumans.y, &frameHumans.z, &frameHumans.id, &frameHumans.rays})
            for (std::vector<int>& v : *table) ShiftFrames(v, frameHumans.frames, d);
    }
    return 0;
}

// The audio tracker's track takes precedence over the frame table; with neither present nothing is
// written and -1 is returned.
int WriteHumanShiftFile() {
    const AudioTracker& tracker = *myAudioTracker;
    std::string base;
    int shift = 0;
    if (tracker.numHumanTrack > 0) {
        base = tracker.humanTrackBase;
        shift = tracker.humanTimeShift;
    } else if (frameHumans.HasData()) {
        base = humanTrackBase;
        shift = humanTrackShift;
    } else {
        return -1;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen((base + kShiftSuffix).c_str(), "w"), &std::fclose);
    if (!file) return -1;
    std::fprintf(file.get(), "%.3f", (shift + 0.000001) / RecordingRate());
    // Releasing the handle hands the closing to this call, so that a failure to flush the text is
    // reported and the file is not closed twice.
    return std::fclose(file.release()) == 0 ? 0 : -1;
}

void ReadHumanShiftFile() {
    double seconds = 0.0;
    if (!ReadShiftSeconds(humanTrackBase + kShiftSuffix, seconds)) {
        std::string stem = humanTrackBase;
        // Without a file of the exact name, the last four characters of the base are left open and
        // the first match in the listing is used.
        if (stem.size() > 4) stem.resize(stem.size() - 4);
        const std::vector<std::string> names = sys::ListWildcard(stem + "*" + kShiftSuffix);
        if (names.empty()) return;
        if (!ReadShiftSeconds(sys::SplitPath(humanTrackBase).folder + names.front(), seconds))
            return;
    }
    // The small addition keeps truncation from losing a sample when the product falls just short:
    // 0.500 s at 16000 Hz gives 8000.16, cut to 8000.
    ShiftHumanTrack(static_cast<int>(RecordingRate() * (seconds + 0.00001)));
}

// The digits after the dot are read as a whole number of milliseconds, not as a decimal fraction:
// "100.250" gives 250 ms, but "100.5" gives 5 ms.
TrackerStamp ParseTrackerStamp(const std::string& field) {
    TrackerStamp stamp;
    stamp.seconds = std::strtoll(field.c_str(), nullptr, 10);
    const size_t dot = field.find('.');
    if (dot != std::string::npos && dot >= 2)
        stamp.ms = std::strtol(field.c_str() + dot + 1, nullptr, 10);
    return stamp;
}

}  // namespace kelvora
