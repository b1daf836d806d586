/*
 * Parses a marker file in two stages: the header limits how many rows may be taken, then every row
 * is laid over the one before it so that gaps hold their last value. Only after the last row is in
 * are the means formed and the tracks written, since centring needs the whole column. A file that
 * ends within its six header lines, or whose third line has fewer than three fields, leaves the
 * record untouched.
 */
#include "motion/mocap_files.h"

#include <algorithm>
#include <array>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "base/settings_file.h"
#include "motion/text_fields.h"
#include "platform/sys/line_reader.h"

namespace kelvora {

namespace {

constexpr int kStoredMarkers = 14;  // two groups of 7
constexpr int kGroupMarkers = 7;
constexpr int kGroupSlots = 10;  // each group has room for 10 markers
constexpr int kCoordinates = kStoredMarkers * 3;
constexpr int kFirstCoordinateToken = 2;  // after the frame number and the time
constexpr size_t kTokenLength = 31;

using Row = std::array<float, kCoordinates>;

struct TrcHeader {
    int rate = 0;    // capture frames per second
    int frames = 0;  // capture frames the file declares
};

bool ReadTrcHeader(sys::LineReader& in, TrcHeader& h) {
    std::string line;
    for (int k = 0; k < 3; ++k)
        if (!in.ReadLine(line)) return false;
    const std::vector<std::string> t = SplitRow(line, " \t", kTokenLength, EmptyFields::kSkipped);
    if (t.size() < 3) return false;
    h.rate = ParseInt(t[0]);
    h.frames = ParseInt(t[2]);
    for (int k = 0; k < 3; ++k)
        if (!in.ReadLine(line)) return false;
    return true;
}

// The coordinates of one row over the previous one: an empty or missing
// token keeps the previous value.
void ParseRow(const std::string& line, Row& row) {
    // Empty fields must be kept here, unlike in the header: dropping one would shift the later
    // coordinates of the row a column to the left.
    const std::vector<std::string> t = SplitRow(line, "\t", kTokenLength, EmptyFields::kKept);
    for (int c = 0; c < kCoordinates; ++c) {
        const size_t k = static_cast<size_t>(c + kFirstCoordinateToken);
        if (k < t.size() && !t[k].empty())
            row[static_cast<size_t>(c)] = static_cast<float>(ParseDouble(t[k]));
    }
}

std::vector<FloatTrack>& Group(MotionTracks& m, int axis) {
    return axis == 0 ? m.markerX : axis == 1 ? m.markerY : m.markerZ;
}

// Stores the rows centred on each coordinate's mean.
void StoreCentred(FeatExtr& rec, const std::vector<Row>& rows) {
    // The tracks cover at least the record's length plus 20 frames, even when the file holds fewer
    // rows.
    const size_t frames = static_cast<size_t>(std::max(FrameCount(rec), 0)) + 20;
    ResizeMarkerTracks(rec, std::max(rows.size(), frames));
    for (int c = 0; c < kCoordinates; ++c) {
        double sum = 0.0;
        for (const Row& r : rows) sum += r[static_cast<size_t>(c)];
        const double mean = rows.empty() ? 0.0 : sum / static_cast<double>(rows.size());
        const int marker = c / 3;
        // Group 1 starts at track 10 although a group fills only 7 slots: marker 9 gives 9 / 7 = 1
        // and 9 % 7 = 2, so track 12.
        const size_t track =
            static_cast<size_t>((marker / kGroupMarkers) * kGroupSlots + marker % kGroupMarkers);
        FloatTrack& t = Group(rec.motion, c % 3)[track];
        for (size_t i = 0; i < rows.size(); ++i)
            t[i] = static_cast<float>(rows[i][static_cast<size_t>(c)] - mean);
    }
}

}  // namespace

void ReadTrcFile(FeatExtr& rec, const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return;
    TrcHeader header;
    if (!ReadTrcHeader(in, header)) return;
    rec.motion.motionFrameRate = static_cast<short>(std::clamp(header.rate, -32768, 32767));
    // The product is formed in 64 bits so that it cannot overflow. With rate 120 and 500 record
    // frames, last is 600, so rows 0 to 600 may be taken.
    const long long last = static_cast<long long>(header.rate) * FrameCount(rec) / 100;
    std::vector<Row> rows;
    Row row{};
    std::string line;
    for (long long i = 0; i < header.frames && i <= last && in.ReadLine(line); ++i) {
        ParseRow(line, row);
        rows.push_back(row);
    }
    StoreCentred(rec, rows);
    rec.motion.motionKind = 1;
}

}  // namespace kelvora
