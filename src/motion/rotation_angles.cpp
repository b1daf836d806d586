#include "motion/rotation_angles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/motion_track_sizing.h"
#include "base/settings_file.h"
#include "motion/text_fields.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kMissing = kUndefinedTrackValue;
constexpr double kMissingInFile = -1000.0;
constexpr size_t kTokenLength = 31;
constexpr int kDeltaSpan = 4;  // frames between the two angles of a difference
constexpr int kLabel3 = 3, kLabel4 = 4;

// The values of one frame line: the three angles (0.1 degree) and the two
// auxiliary values.
struct AngleFrame {
    int angle[3] = {0, 0, 0};
    int aux1 = 0;
    int aux2 = 0;
};

int16_t ToInt16(long long v) {
    return static_cast<int16_t>(std::clamp<long long>(v, std::numeric_limits<int16_t>::min(),
                                                      std::numeric_limits<int16_t>::max()));
}

// "NaN" in any case, with or without a sign.
bool IsNan(const std::string& token) {
    const size_t p = std::min(token.find_first_not_of("+-"), token.size());
    if (token.size() - p < 3) return false;
    const auto lower = [&](size_t k) { return static_cast<char>(token[p + k] | 0x20); };
    return lower(0) == 'n' && lower(1) == 'a' && lower(2) == 'n';
}

// True for a missing value ("NaN", -1000.0); otherwise `v` holds the number.
bool Missing(const std::string& token, double& v) {
    if (IsNan(token)) return true;
    v = ParseDouble(token);
    return !std::isfinite(v) || v == kMissingInFile;
}

int Converted(const std::vector<std::string>& t, size_t k, double scale, double offset) {
    double v = 0.0;  // a missing token reads as the number 0
    if (k < t.size() && Missing(t[k], v)) return kMissing;
    return static_cast<int>(std::clamp(std::trunc(offset + v * scale), -32768.0, 32767.0));
}

AngleFrame ParseFrameLine(const std::string& line) {
    const std::vector<std::string> t = SplitRow(line, " \t", kTokenLength, EmptyFields::kSkipped);
    AngleFrame f;
    for (int a = 0; a < 3; ++a) f.angle[a] = Converted(t, static_cast<size_t>(a + 1), 10.0, 0.0);
    // 100 - trunc(v x -70): the truncation acts on v x -70 alone.
    double v = 0.0;
    f.aux1 = t.size() > 4 && Missing(t[4], v)
                 ? kMissing
                 : 100 - static_cast<int>(std::clamp(std::trunc(v * -70.0), -30000.0, 30000.0));
    f.aux2 = t.size() > 5 ? Converted(t, 5, 100.0, 0.0) : kMissing;
    return f;
}

FrameTrack* RowTrack(std::vector<FrameTrack>& group, int row) {
    return row >= 0 && static_cast<size_t>(row) < group.size() ? &group[static_cast<size_t>(row)]
                                                               : nullptr;
}

int Get(const std::vector<FrameTrack>& group, int row, int i) {
    if (row < 0 || static_cast<size_t>(row) >= group.size()) return kMissing;
    const FrameTrack& t = group[static_cast<size_t>(row)];
    return i >= 0 && static_cast<size_t>(i) < t.size() ? t[static_cast<size_t>(i)] : kMissing;
}

// Writes the row's track, which takes its frames when first written.
void Put(MotionTracks& m, std::vector<FrameTrack>& group, int row, int i, long long v) {
    FrameTrack* t = MotionTrackToWrite(m, group, row);
    if (t != nullptr && i >= 0 && static_cast<size_t>(i) < t->size())
        (*t)[static_cast<size_t>(i)] = ToInt16(v);
}

// True when the angle tracks hold, or take when written, the recording's
// frames and their margin.
bool SizedFor(const MotionTracks& m, int frames) {
    const size_t needed = static_cast<size_t>(std::max(frames, 0)) + 20;
    for (int a = 0; a < 3; ++a)
        for (int row = 0; row < static_cast<int>(m.angleTracks[a].size()); ++row)
            if (ViewMotionTrack(m, m.angleTracks[a], row).size() < needed) return false;
    return m.angleTracks[0].size() == 2;
}

// The device row's angle, difference and auxiliary tracks to missing: emptied,
// they read as missing until written.
void ClearRow(MotionTracks& m, int row) {
    for (std::vector<FrameTrack>* group :
         {&m.angleTracks[0], &m.angleTracks[1], &m.angleTracks[2], &m.angleDeltaTracks[0],
          &m.angleDeltaTracks[1], &m.angleDeltaTracks[2], &m.angleAux1, &m.angleAux2})
        if (row >= 0) ReleaseMotionTrack(*group, static_cast<size_t>(row));
}

void StoreFrame(MotionTracks& m, int row, int i, const AngleFrame& f) {
    for (int a = 0; a < 3; ++a) Put(m, m.angleTracks[a], row, i, f.angle[a]);
    Put(m, m.angleAux1, row, i, f.aux1);
    Put(m, m.angleAux2, row, i, f.aux2);
}

// Line 1 "rate k" and the k lines after it; false at the end of the file.
bool SkipHeader(sys::LineReader& in, MotionTracks& m) {
    std::string line;
    if (!in.ReadLine(line)) return false;
    const std::vector<std::string> t = SplitRow(line, " \t", kTokenLength, EmptyFields::kSkipped);
    m.motionFrameRate = ToInt16(t.empty() ? 0 : ParseInt(t[0]));
    const int skip = t.size() > 1 ? ParseInt(t[1]) : 0;
    for (int k = 0; k < skip; ++k)
        if (!in.ReadLine(line)) return false;
    return true;
}

// Centres angleAux2 on the truncated mean of its values in frames
// meanFrom..meanTo, subtracted over frames from..to; missing values stay.
void CentreAux2(MotionTracks& m, int row, int meanFrom, int meanTo, int from, int to) {
    long long sum = 0, n = 0;
    for (int i = meanFrom; i <= meanTo; ++i) {
        const int v = Get(m.angleAux2, row, i);
        if (v == kMissing) continue;
        sum += v;
        ++n;
    }
    if (n == 0) return;
    const long long mean = sum / n;
    for (int i = from; i <= to; ++i) {
        const int v = Get(m.angleAux2, row, i);
        if (v != kMissing) Put(m, m.angleAux2, row, i, v - mean);
    }
}

// angleDeltaTracks[j - 2] = angle[j] - angle[j - 4] for j = from..to.
void Differences(MotionTracks& m, int row, int from, int to) {
    for (int j = from; j <= to; ++j)
        for (int a = 0; a < 3; ++a) {
            const int now = Get(m.angleTracks[a], row, j);
            const int before = Get(m.angleTracks[a], row, j - kDeltaSpan);
            Put(m, m.angleDeltaTracks[a], row, j - 2,
                now == kMissing || before == kMissing ? kMissing : now - before);
        }
}

// A label's start and end frame; false for a label without times.
bool LabelFrames(const FeatExtr& rec, const LabelTier& tier, int k, int& first, int& last) {
    if (rec.frameshift <= 0) return false;
    const double perSecond = rec.sampfreq / rec.frameshift;
    const double a = std::trunc(tier.ti[static_cast<size_t>(k)] * perSecond);
    const double b = std::trunc(tier.tf[static_cast<size_t>(k)] * perSecond);
    if (!(a >= 0.0 && b >= 0.0 && a < 1.0e9 && b < 1.0e9)) return false;
    first = static_cast<int>(a);
    last = static_cast<int>(b);
    return true;
}

std::string Degrees(double tenths) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
    return text;
}

// Runs `summary` for each label until one lies beyond the signal.
template <typename Summary>
void ForEachLabel(const FeatExtr& rec, LabelTier& tier, Summary summary) {
    const int frames = FrameCount(rec);
    const int labels = std::min<int>(tier.nLabels, static_cast<int>(tier.labelColumns.size()));
    for (int k = 0; k < labels && static_cast<size_t>(k) < tier.ti.size(); ++k) {
        int first = 0, last = 0;
        if (!LabelFrames(rec, tier, k, first, last)) continue;
        if (first > frames || last > frames) break;
        summary(tier.labelColumns[static_cast<size_t>(k)], first, last);
    }
}

}  // namespace

int ReadRotationAngleFile(FeatExtr& rec, int row, const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    MotionTracks& m = rec.motion;
    const bool header = SkipHeader(in, m);
    const int frames = FrameCount(rec);
    // Sizing clears every motion track, the other device row's angles too: it
    // runs only for tracks not yet sized for the recording, and the row read
    // starts empty either way.
    if (rec.options.f0candState == 0 && row == 0 && !SizedFor(m, frames))
        ResizeMotionArrays(rec, frames);
    ClearRow(m, row);
    int n = 0;
    std::string line;
    while (header && n < frames && in.ReadLine(line)) StoreFrame(m, row, n++, ParseFrameLine(line));
    if (n > 4) {
        CentreAux2(m, row, 2, n - 3, 0, n - 1);
        Differences(m, row, kDeltaSpan, n - 1);
    }
    m.motionKind = 2;
    return 0;
}

int ReadSegmentAngleFile(FeatExtr& rec, int firstRow, int lastRow, int startFrame,
                         const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    MotionTracks& m = rec.motion;
    const bool header = SkipHeader(in, m);
    const int frames = FrameCount(rec);
    std::string line;
    for (int r = 0; header && r <= lastRow && r < frames && in.ReadLine(line); ++r)
        if (r >= firstRow) StoreFrame(m, 0, startFrame + r - firstRow, ParseFrameLine(line));
    const int span = lastRow - firstRow;
    CentreAux2(m, 0, startFrame + 2, startFrame + span - 3, startFrame, startFrame + span);
    Differences(m, 0, startFrame + kDeltaSpan, startFrame + span - 1);
    m.motionKind = 2;
    return 0;
}

bool IsBodyAngleFile(const std::string& path) {
    const std::string name = sys::FileNameOf(path);
    for (const std::string tail : {"-bodyang.txt", "-body-ang.txt"})
        if (name.size() >= tail.size() &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}

int AngleChangeToLabels(const FeatExtr& rec, LabelTier& tier, int row) {
    ForEachLabel(rec, tier, [&](auto& columns, int first, int last) {
        for (int a : {1, 0}) {
            const int from = Get(rec.motion.angleTracks[a], row, first);
            const int to = Get(rec.motion.angleTracks[a], row, last);
            columns[a == 1 ? kLabel3 : kLabel4] =
                from == kMissing || to == kMissing ? "-10000" : Degrees(to - from);
        }
    });
    return 0;
}

int AngleRangeToLabels(const FeatExtr& rec, LabelTier& tier, int row) {
    ForEachLabel(rec, tier, [&](auto& columns, int first, int last) {
        int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
        for (int i = first; i < last; ++i) {
            const int v = Get(rec.motion.angleTracks[1], row, i);
            if (v == kMissing) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        columns[kLabel3] = low > high ? "-10000" : Degrees(high - low);
    });
    return 0;
}

void InvertSecondAngle(FeatExtr& rec, int row) {
    FrameTrack* t = RowTrack(rec.motion.angleTracks[1], row);
    if (t == nullptr) return;
    for (int16_t& v : *t)
        if (v != kMissing) v = ToInt16(-static_cast<int>(v));
}

}  // namespace kelvora
