/*
 * Scores localisation, sound intervals and head orientation against reference labels and writes
 * the figures as tab-separated tables. The multi-array evaluation takes source directions from
 * myMicArray and the labels already in labelTiers[0], then writes the rays of single arrays and
 * the near crossings of rays from two arrays. The interval and head-orientation evaluations load
 * their own labels into the same global tiers, replacing what stood there.
 * WriteSoundLocEvaluationFile writes "# " lines that CompileSoundLocResults finds again by their
 * exact text, so both must change together. Compiling also overwrites settings of array 0, from
 * which its table rows are printed.
 */
#include "array/files/localisation_evaluation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <sstream>
#include <string_view>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "array/core/triangulation.h"
#include "base/c_file.h"
#include "base/user_message.h"
#include "linalg/geometry.h"
#include "platform/sys/line_reader.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

using linalg::Point3;

// Marks a missing direction, range or mean. It lies far outside any angle in tenths of a degree,
// and it reaches the tables as a number: a missing range prints as -10.000 m, a missing mean as
// -10000.0.
constexpr int kNone = -10000;
constexpr double kFalseAlarmMargin = 0.2;  // s around a reference label
// Rays farther than this from the reference position are left out of the per-array files.
constexpr float kRayErrorLimit = 400.0f;   // mm
// Two rays count as crossing when the shortest distance between their lines, in mm, is below this.
constexpr float kPairDistanceLimit = 300.0f;
// Lateral spread per mm of range of a 3-degree direction error.
constexpr double kThreeDegrees = 0.0523598802906103;

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal
    // instead of reading past its end.
    return text.substr(0, prefix.size()) == prefix;
}

// The first line of a file, without its line end; false when it cannot be read.
bool FirstLine(const std::string& path, std::string& line) {
    sys::LineReader in;
    return in.Open(path) && in.ReadLine(line);
}

// Whether writing `path` would lose nothing but an earlier evaluation of the
// same kind: it does not exist, is empty, or begins with `ownStart`.
bool MayRewrite(const std::string& path, std::string_view ownStart) {
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) return true;
    std::fclose(probe);
    std::string line;
    // The file exists at this point, so a missing first line means there is no content to lose.
    if (!FirstLine(path, line)) return true;
    return StartsWith(line, ownStart);
}

void RefuseToOverwrite(const std::string& path) {
    ShowUserMessage(path + " is not an evaluation file and was not overwritten");
}

// ---------------------------------------------------------------- label tiers

int LabelNumber(const LabelTier& tier, int i, int column) {
    // atoi gives 0 for text that does not begin with a number, so an empty speaker column reads as
    // speaker 0. The column must exist, as the index is not checked.
    return std::atoi(tier.labelColumns[i][column].c_str());
}

// Deletes the labels of another speaker (when the code is 0 or more) and
// those wholly outside [start, end].
void KeepSpeakerLabels(LabelTier& tier, int speakerCode, double start, double end) {
    // Runs from the last label down, so that a deletion cannot shift a label that is still to be
    // tested.
    for (int i = tier.nLabels - 1; i >= 0; --i) {
        const bool otherSpeaker = speakerCode >= 0 && LabelNumber(tier, i, 2) != speakerCode;
        // A label that overlaps the range only in part is kept at its full length: with a range of
        // 10 to 20 s, a label from 8 to 12 s stays and later counts as 4 s.
        if (otherSpeaker || tier.tf[i] < start || tier.ti[i] > end) tier.DeleteLabel(i);
    }
}

// Reads a label file into `tier` from a clean state; the reader's result.
int ReadTier(LabelTier& tier, const std::string& path) {
    // The tiers are global and reused, so the count of an earlier evaluation is cleared before
    // reading.
    tier.nLabels = 0;
    return tier.ReadLabelFile(path, 0, 0.0);
}

// ----------------------------------------------------- sound-interval scoring

struct IntervalScore {
    // All three are in seconds: total reference length, detected time inside references, and
    // detected time outside them.
    double ref = 0.0, hit = 0.0, fa = 0.0;
};

// Walks the reference and detected labels together in time order.
IntervalScore ScoreIntervals(const LabelTier& reference, const LabelTier& detected) {
    // Both tiers must be sorted by time. Index i walks the references and j the detections, and
    // whichever interval ends first is left behind, so a long detection meets several references
    // in turn and a long reference several detections.
    IntervalScore s;
    // Summed apart from the walk below, which can stop before it has visited every reference.
    for (int i = 0; i < reference.nLabels; ++i) s.ref += reference.tf[i] - reference.ti[i];
    int i = 0, j = 0;
    bool havePrevious = false;
    double previousEnd = 0.0;
    bool previousUnsure = false;
    while (i < reference.nLabels && j < detected.nLabels) {
        const double rs = reference.ti[i], re = reference.tf[i];
        const double hs = detected.ti[j], he = detected.tf[j];
        // Only a detection that begins more than the margin before the reference can add false
        // alarm here. After a reference labelled "?" nothing is charged for the gap that follows
        // it.
        if (hs <= rs && hs < rs - kFalseAlarmMargin && !previousUnsure) {
            // Charged time stops at the margin before the reference. A detection from 3.0 to 5.5 s
            // against a reference from 5.0 to 6.0 s adds 4.8 - 3.0 = 1.8 s of false alarm and 0.5
            // s of hit.
            const double until = std::min(he, rs - kFalseAlarmMargin);
            // The detection also covers the end of the previous reference, so the time before that
            // end was dealt with in an earlier step and only the gap may be charged. With a
            // detection from 3 to 7 s, a previous end at 4.0 s and the next start at 5.0 s, the
            // gap counts from 4.2 to 4.8 s, which is 0.6 s.
            if (havePrevious && hs < previousEnd && previousEnd < he) {
                const double after = until - (previousEnd + kFalseAlarmMargin);
                // A gap shorter than the two margins together comes out negative and must not
                // reduce the sum.
                if (after > 0.0) s.fa += after;
            } else {
                s.fa += until - hs;
            }
        }
        // Intervals that do not overlap give a negative difference, which is cut to 0.
        s.hit += std::max(0.0, std::min(he, re) - std::max(hs, rs));
        // The detection is used up, while the reference may still overlap the next one. On equal
        // ends the detection goes first.
        if (he <= re) {
            ++j;
        } else {
            // The reference ends inside or before the detection. Its end and its "?" mark are
            // kept, because the same detection is now compared with the next reference.
            havePrevious = true;
            previousEnd = re;
            previousUnsure = reference.text1[i] == "?";
            ++i;
        }
    }
    return s;
}

// ------------------------------------------------------ head-orientation scoring

// Target direction of a label1 text: codes "1" .. "8" give 270 .. -45 degrees
// in steps of 45; the last code tested that occurs wins; none keeps `previous`.
int TargetDirection(std::string_view label1, int previous) {
    static constexpr int kTargets[8] = {270, 225, 180, 135, 90, 45, 0, -45};
    // Codes are tested in rising order, so a text holding both "5" and "2" gives 90 whichever
    // stands first, and a text without a code inherits the direction of the label before it.
    int target = previous;
    for (int code = 0; code < 8; ++code) {
        if (label1.find(static_cast<char>('1' + code)) != std::string_view::npos)
            target = kTargets[code];
    }
    return target;
}

struct DirectionLine {
    std::string name;
    double time = 0.0;
    int direction = 0;
};

// "name time direction a b c d"; false for a line that does not hold them all.
bool ParseDirectionLine(const std::string& line, DirectionLine& out) {
    std::istringstream in(line);
    std::string time;
    int rest[4];
    // The four trailing integers are read only to prove that the line is complete; their values
    // are dropped.
    if (!(in >> out.name >> time >> out.direction >> rest[0] >> rest[1] >> rest[2] >> rest[3]))
        return false;
    // The time is taken as text and converted here, so a word that is not a number becomes 0 and
    // does not refuse the line.
    out.time = std::atof(time.c_str());
    return true;
}

// Sums of the same readings in two angle ranges, because a plain mean fails where the angle wraps.
// sum1 takes the degrees as read, sum2 takes those above 180 less 360: readings of 350 and 10
// average to 180 in the first and to 0 in the second.
struct DirectionSums {
    double sum1 = 0.0, sum2 = 0.0;
    int n = 0;
};

void WriteHeadDirectionRow(std::FILE* out, int speakerCode, const LabelTier& tier, int i,
                           const DirectionSums& s, int target) {
    // A label that met no direction line has no mean; it still gets its row, with kNone in both
    // mean columns.
    const double mean1 = s.n > 0 ? s.sum1 / s.n : kNone;
    const double mean2 = s.n > 0 ? s.sum2 / s.n : kNone;
    std::fprintf(out, "%d\t%.3f\t%.3f\t%.1f\t%d\t%.1f\n", speakerCode, tier.ti[i], tier.tf[i],
                 mean1, target, mean2);
}

// ------------------------------------------------------------ multi-array rays

struct ScoredRay {
    Point3 position, direction;
};

Point3 ArrayPosition(const MicArray& a) {
    return {static_cast<float>(a.posX), static_cast<float>(a.posY), static_cast<float>(a.posZ)};
}

// The range of source j in block b (mm), kNone when its row does not hold it.
int RangeOf(const MicArray& a, int b, int j) {
    // Ranges may be held for fewer blocks or sources than directions are, so both sizes are
    // checked before the value is read. Only the upper ends are tested; b and j must not be
    // negative.
    if (b >= static_cast<int>(a.range.size()) || j >= static_cast<int>(a.range[b].size()))
        return kNone;
    return a.range[b][j];
}

// Whether a pair's foot point counts: strictly inside the room in x and y,
// from the floor up to below the ceiling.
bool InsideRoomForPairs(const Point3& p) {
    return p.x > roomX[0] && p.x < roomX[2] && p.y > roomY[0] && p.y < roomY[2] &&
           p.z >= roomZ[0] && p.z < roomZ[2];
}

// position is in mm and, like condition, has meaning only while known is true.
struct BlockReference {
    bool known = false;
    Point3 position;
    std::string condition;
};

// The first label of tier 0 with ti < t < tf gives the reference of time t.
BlockReference ReferenceAt(double t) {
    BlockReference r;
    if (nLabelTiers <= 0) return r;
    const LabelTier& tier = labelTiers[0];
    for (int i = 0; i < tier.nLabels; ++i) {
        // Both ends are excluded, so a time exactly on the border of two adjoining labels has no
        // reference, and neither has block 0 at t = 0 under a label that starts at 0.
        if (!(tier.ti[i] < t && t < tier.tf[i])) continue;
        r.known = true;
        // Columns 3, 4 and 5 hold x, y and z as whole mm; a fraction in the text would be cut off
        // by atoi.
        r.position = {static_cast<float>(LabelNumber(tier, i, 3)),
                      static_cast<float>(LabelNumber(tier, i, 4)),
                      static_cast<float>(LabelNumber(tier, i, 5))};
        // The condition printed in the tables is the label text directly followed by column 2,
        // with nothing between them.
        r.condition = tier.text1[i] + tier.labelColumns[i][2];
        return r;
    }
    return r;
}

// Writes the rays of source j of array `a` in block b (direct, and mirrored at
// x = 0 and y = 0) that pass the reference within 400 mm.
void WriteArrayRays(std::FILE* out, const MicArray& a, const linalg::RotationMatrix3x3& rot, int b,
                    int j, double t, const BlockReference& ref) {
    // Mirroring both the position and the direction at a plane gives the line a sound would follow
    // after one reflection there, so a reflected source can still be scored against the true
    // reference position. One source can yield up to three rows.
    const Point3 p = ArrayPosition(a);
    const Point3 d = RoomDirection(rot, a.azimuth[b][j], a.elevation[b][j]);
    const struct {
        const char* type;
        Point3 p, d;
    } rays[3] = {{"d", p, d},
                 {"rx", {-p.x, p.y, p.z}, {-d.x, d.y, d.z}},
                 {"ry", {p.x, -p.y, p.z}, {d.x, -d.y, d.z}}};
    for (const auto& ray : rays) {
        const float error = linalg::PointLineDistance(ref.position, ray.p, ray.d);
        // Written as a negated "less than" so that an error that is not a number is skipped as
        // well.
        if (!(error < kRayErrorLimit)) continue;
        // Direct rays carry the time with four decimals, mirrored ones with three.
        std::fprintf(out, ray.type[0] == 'd' ? "%.4f" : "%.3f", t);
        // Angles are stored in tenths of a degree, so 455 prints as 45.5; ranges and distances go
        // from mm to m. The distance to the reference is measured from the mirrored position when
        // the ray is mirrored.
        std::fprintf(out, "\t%d\t%.01f\t%.01f\t%.03f\t%.02f\t%.3f\t%s\t%s\t%d\n", j,
                     a.azimuth[b][j] / 10.0, a.elevation[b][j] / 10.0, RangeOf(a, b, j) / 1000.0,
                     a.power[b][j] / 100.0, linalg::PointDistance(ray.p, ref.position) / 1000.0,
                     ref.condition.c_str(), ray.type, static_cast<int>(error));
    }
}

// The per-time summary of the pair rows: the smallest error of each time.
struct PairSummary {
    // The lowest value stands for "no time yet": the first row always differs from it, and the
    // first summary lies far more than half a second after it, so its count is 1.
    double previousTime = std::numeric_limits<double>::lowest();
    double lastSummaryTime = std::numeric_limits<double>::lowest();
    // -1 means that no error is waiting to be summarised.
    int smallestError = -1;
    std::string smallestCondition;

    // The count column: tenths of a second since the last summary, or 1.
    void WriteCount(std::FILE* out) {
        // The distance is taken from the time being summarised, not from the row now written.
        // Summaries 0.25 s apart give 2; those half a second or more apart give 1.
        const double since = previousTime - lastSummaryTime;
        if (since < 0.5) {
            std::fprintf(out, "\t%d", static_cast<int>(since * 10.0));
        } else {
            std::fprintf(out, "\t1");
        }
        lastSummaryTime = previousTime;
    }

    // Appends the error to the open row. A summary can be written only once a later time shows
    // that its own time is complete, so it stands in the first row of the next time. Errors 250
    // and 120 at 1.0 s followed by 300 at 1.1 s put "1.000" and "120" behind the 300, and 300
    // becomes the new smallest error.
    void AddWithReference(std::FILE* out, double time, int error, const std::string& condition) {
        std::fprintf(out, "\t%d", error);
        if (time != previousTime) {
            // Times whose best crossing is 400 mm or more from the reference get no summary.
            if (smallestError >= 0 && smallestError < 400) {
                std::fprintf(out, "\t%s\t%.3f\t%d", condition.c_str(), previousTime, smallestError);
                WriteCount(out);
            }
            smallestError = error;
            smallestCondition = condition;
        } else if (error < smallestError) {
            smallestError = error;
            smallestCondition = condition;
        }
        previousTime = time;
    }

    // A row without a reference has no error of its own, but it may follow a time whose summary is
    // still waiting and then carries it. Setting the error back to -1 afterwards keeps the summary
    // from being written twice.
    void AddWithoutReference(std::FILE* out, double time) {
        if (smallestError >= 0 && smallestError < 400) {
            // The first tab stands for the empty error column, so the summary lands in the same
            // columns as in rows with a reference.
            std::fprintf(out, "\t\t%s\t%.3f\t%d", smallestCondition.c_str(), previousTime,
                         smallestError);
            WriteCount(out);
            smallestError = -1;
            smallestCondition.clear();
        }
        previousTime = time;
    }
};

// Cuts towards zero: 104.7 gives 104 and -2.9 gives -2.
int Rounded(double v) {
    return static_cast<int>(v);
}

// Compares each source of an array with each source of every later array and writes one row per
// pair of lines that nearly meet inside the room. rotation must hold one matrix per array, in the
// order of myMicArray, as its size sets how many arrays are used.
void WritePairs(std::FILE* out, int b, double t, const BlockReference& ref,
                const std::vector<linalg::RotationMatrix3x3>& rotation, PairSummary& summary) {
    const int arrays = static_cast<int>(rotation.size());
    for (int i = 0; i < arrays; ++i) {
        const MicArray& a1 = myMicArray[i];
        const Point3 p1 = ArrayPosition(a1);
        for (int j1 = 0; j1 < SourcesIn(a1, b); ++j1) {
            const Point3 d1 = RoomDirection(rotation[i], a1.azimuth[b][j1], a1.elevation[b][j1]);
            // Starting after i takes each pair of arrays once and never pairs an array with
            // itself.
            for (int k = i + 1; k < arrays; ++k) {
                const MicArray& a2 = myMicArray[k];
                const Point3 p2 = ArrayPosition(a2);
                for (int j2 = 0; j2 < SourcesIn(a2, b); ++j2) {
                    const Point3 d2 =
                        RoomDirection(rotation[k], a2.azimuth[b][j2], a2.elevation[b][j2]);
                    const float nan = std::numeric_limits<float>::quiet_NaN();
                    Point3 f1{nan, nan, nan}, f2{nan, nan, nan};
                    // Parallel lines leave the feet unset, and they fail the room test.
                    const float dist =
                        std::fabs(linalg::ClosestPointsOfLines(p1, d1, p2, d2, f1, f2));
                    // The negated comparison also drops a distance that is not a number. Both feet
                    // must lie in the room, since two lines can pass close to each other beyond a
                    // wall.
                    if (!(dist < kPairDistanceLimit) || !InsideRoomForPairs(f1) ||
                        !InsideRoomForPairs(f2))
                        continue;
                    const double range1 = linalg::PointDistance(f1, p1);
                    const double range2 = linalg::PointDistance(f2, p2);
                    // A foot 2000 mm from its array has a spread of 2000 * 0.05236, about 104.7
                    // mm, written as 104.
                    const double pu1 = range1 * kThreeDegrees, pu2 = range2 * kThreeDegrees;
                    const double w = range1 + range2;
                    const Point3 merged{static_cast<float>((f1.x * range1 + f2.x * range2) / w),
                                        static_cast<float>((f1.y * range1 + f2.y * range2) / w),
                                        static_cast<float>((f1.z * range1 + f2.z * range2) / w)};
                    // The row is left open here: the summary may add columns to it, and the line
                    // end follows after that.
                    std::fprintf(out, "%.3f\t%s\t[d]\t%d\t%d\t%d[d]\t%d\t%d\t%d\t%d\t%d\t%d\t%d", t,
                                 ref.condition.c_str(), Rounded(range1), Rounded(pu1), k,
                                 Rounded(range2), Rounded(pu2), Rounded(pu1 + pu2), Rounded(dist),
                                 Rounded(merged.x), Rounded(merged.y), Rounded(merged.z));
                    if (ref.known) {
                        summary.AddWithReference(
                            out, t, Rounded(linalg::PointDistance(merged, ref.position)),
                            ref.condition);
                    } else {
                        summary.AddWithoutReference(out, t);
                    }
                    std::fprintf(out, "\n");
                }
            }
        }
    }
}

// ------------------------------------------------------------ compilation

// What one evaluated result file says.
struct EvaluatedResult {
    // ideal and detected run in parallel, one entry per source in file order, and are brought to
    // the same length after reading so that one index serves both.
    double elapsed = 0.0, fileLength = 0.0, blockLengthMs = 0.0;
    std::vector<int> ideal, detected;  // per reference source
    int idealNoise = 0, detectedNoise = 0, inserted = 0;
    int directions = 0;
};

// The number after an exact prefix.
bool NumberAfter(const std::string& line, std::string_view prefix, double& value) {
    // The prefixes include their colon, which keeps "# Ideal DOA:" from matching "# Ideal DOA
    // (BGNoise):". When the prefix does not match, value stays as it was.
    if (!StartsWith(line, prefix)) return false;
    // atof skips the tab after the colon, so "# Number of FFT points:" followed by a tab and 512
    // gives 512.
    value = std::atof(line.c_str() + prefix.size());
    return true;
}

// Reads the header lines of a result file; the settings among them go into
// array 0. False when the file cannot be opened.
bool ReadEvaluatedResult(const std::string& path, EvaluatedResult& r) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    MicArray& a = myMicArray[0];
    std::string line;
    double v = 0.0;
    // The whole file is read, as the per-block rows after the header match no prefix and fall
    // through. A setting whose line is absent leaves array 0 as it was.
    while (in.ReadLine(line)) {
        if (NumberAfter(line, "# Elapsed time (sec):", v))
            r.elapsed = v;
        else if (NumberAfter(line, "# Ideal DOA (BGNoise):", v))
            r.idealNoise = static_cast<int>(v);
        else if (NumberAfter(line, "# Detected DOA (BGNoise):", v))
            r.detectedNoise = static_cast<int>(v);
        else if (NumberAfter(line, "# Ideal DOA:", v))
            r.ideal.push_back(static_cast<int>(v));
        else if (NumberAfter(line, "# Detected DOA:", v))
            r.detected.push_back(static_cast<int>(v));
        else if (NumberAfter(line, "# Inserted DOA:", v))
            r.inserted = static_cast<int>(v);
        else if (NumberAfter(line, "# File length (sec):", v))
            r.fileLength = v;
        else if (NumberAfter(line, "# Block length (ms):", v))
            r.blockLengthMs = v;
        else if (NumberAfter(line, "# Number of FFT points:", v))
            a.NFFT = static_cast<int>(v);
        else if (NumberAfter(line, "# Number of sensors:", v))
            a.N_SENSORS = static_cast<int>(v);
        else if (NumberAfter(line, "# Number of search directions:", v))
            r.directions = static_cast<int>(v);
        else if (NumberAfter(line, "# FIX_NOS:", v))
            a.fix_nos = static_cast<int>(v);
        else if (NumberAfter(line, "# MAX_NOS:", v))
            a.max_nos = static_cast<int>(v);
        else if (NumberAfter(line, "# Threshold MUSIC response peak:", v))
            a.th_response = v;
        else if (NumberAfter(line, "# Freq. Low (Hz):", v))
            a.FLOW = static_cast<int>(v);
        else if (NumberAfter(line, "# Freq. High (Hz):", v))
            a.FHIH = static_cast<int>(v);
        else if (StartsWith(line, "# Setup:")) {
            // The set-up file's name less its extension, after its last "-".
            std::string setup = line.substr(0, line.size() >= 4 ? line.size() - 4 : 0);
            // A line ending in "room-circle.txt" has lost ".txt" by now and gives the name
            // "circle".
            const size_t dash = setup.rfind('-');
            a.geometryName = dash == std::string::npos ? setup : setup.substr(dash + 1);
        }
    }
    // A detected count belongs to the ideal count before it.
    r.detected.resize(r.ideal.size(), 0);
    return true;
}

// An empty whole gives 0 instead of a division by zero; 45 of 60 gives 75.0.
double Percent(double part, double whole) {
    return whole > 0.0 ? part / whole * 100.0 : 0.0;
}

// Insertions per block over a length of `seconds`.
double InsertionsPerBlock(int inserted, double seconds, double blockSeconds) {
    // 30 insertions in 60 s with blocks of 0.1 s are 30 over 600 blocks, or 0.05. An unknown block
    // length or an empty recording gives 0.
    const double blocks = blockSeconds > 0.0 ? seconds / blockSeconds : 0.0;
    return blocks > 0.0 ? inserted / blocks : 0.0;
}

// The totals of one second-level list.
struct ListTotals {
    // Lengths and counts are summed over the files, while blockSeconds and directions are those of
    // the file read last. The insertion rate of the summary therefore presumes one block length
    // for the whole list.
    double fileLength = 0.0, elapsed = 0.0, blockSeconds = 0.0;
    long ideal = 0, detected = 0, idealNoise = 0, detectedNoise = 0, inserted = 0;
    int directions = 0;
};

// Takes the settings from array 0, so it must run after ReadEvaluatedResult for this entry and
// before the next file is read. The range tag is not among the lines read and is printed as the
// array holds it.
void WriteResultRow(std::FILE* out, const std::string& entry, const EvaluatedResult& r) {
    const MicArray& a = myMicArray[0];
    std::fprintf(out, "%d\t%d\t%d\t%s\t%d\t%d\t%d\t%d\t%.1f\t%.1f\t%.1f\t", a.NFFT, a.N_SENSORS,
                 r.directions, a.rangeTag.c_str(), a.FLOW, a.FHIH, a.fix_nos, a.max_nos,
                 a.th_response, r.blockLengthMs / 1000.0, r.fileLength);
    std::fprintf(out, "%s\t", entry.c_str());
    for (size_t s = 0; s < r.ideal.size(); ++s)
        std::fprintf(out, "%.1f\t", Percent(r.detected[s], r.ideal[s]));
    // Pads the accuracies to four columns, so that with two sources two stay empty and the later
    // columns keep their place.
    for (size_t s = r.ideal.size(); s < 4; ++s) std::fprintf(out, "\t");
    // Without expected noise directions the column stays empty, which tells "not tested" apart
    // from 0 percent.
    if (r.idealNoise >= 1) {
        std::fprintf(out, "%.1f\t", Percent(r.detectedNoise, r.idealNoise));
    } else {
        std::fprintf(out, "\t");
    }
    const double blockSeconds = r.blockLengthMs / 1000.0;
    // The last column is processing time over recording length: 30 s spent on 60 s gives 0.500.
    std::fprintf(out, "%.2f\t%.3f\n", InsertionsPerBlock(r.inserted, r.fileLength, blockSeconds),
                 r.fileLength > 0.0 ? r.elapsed / r.fileLength : 0.0);
}

// Has one column more than a result row, the geometry name. The other settings are again those in
// array 0, left there by the files read before.
void WriteSummaryRow(std::FILE* out, const std::string& name, const ListTotals& t) {
    const MicArray& a = myMicArray[0];
    std::fprintf(out, "%d\t%d\t%d\t%s\t%s\t%d\t%d\t%d\t%d\t%.1f\t%.1f\t%.1f\t", a.NFFT, a.N_SENSORS,
                 t.directions, a.geometryName.c_str(), a.rangeTag.c_str(), a.FLOW, a.FHIH,
                 a.fix_nos, a.max_nos, a.th_response, t.blockSeconds, t.fileLength);
    // The accuracy is pooled over the sources of all files, so a file with more reference blocks
    // weighs more: 90 of 100 and 10 of 50 give 66.7, not the mean of 90 and 20. The tabs after it
    // fill the remaining three source columns.
    std::fprintf(out, "%s\t%.1f\t\t\t\t", name.c_str(), Percent(t.detected, t.ideal));
    if (t.idealNoise >= 1) {
        std::fprintf(out, "%.1f\t", Percent(t.detectedNoise, t.idealNoise));
    } else {
        std::fprintf(out, "\t");
    }
    std::fprintf(out, "%.2f\t%.3f\n", InsertionsPerBlock(t.inserted, t.fileLength, t.blockSeconds),
                 t.fileLength > 0.0 ? t.elapsed / t.fileLength : 0.0);
}

// "<path less its last 4 characters>-result.txt".
std::string ResultTablePath(const std::string& listPath) {
    // Presumes a three-letter extension: "batch.txt" gives "batch-result.txt".
    return listPath.substr(0, listPath.size() >= 4 ? listPath.size() - 4 : 0) + "-result.txt";
}

// Keeps the trailing slash so that a name can be appended directly; a path without one gives an
// empty folder, and entries are then relative to the working folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Compiles one second-level list into its table and adds its summary to the
// overall table. 0, -2 when its table cannot be made, -3 when it cannot be read.
int CompileList(const std::string& listPath, std::FILE* overall, const std::string& overallName) {
    sys::LineReader in;
    // The list is opened before its table is created, so an unreadable list leaves no empty table
    // behind.
    if (!in.Open(listPath)) {
        ShowUserMessage("can't open batch array list file");
        return -3;
    }
    CFile table(std::fopen(ResultTablePath(listPath).c_str(), "w"));
    if (!table) return -2;
    const std::string folder = FolderOf(listPath);
    ListTotals totals;
    std::string entry;
    while (in.ReadLine(entry)) {
        if (entry.empty() || entry[0] == '#') continue;
        EvaluatedResult r;
        if (!ReadEvaluatedResult(folder + entry, r)) {
            std::fprintf(stderr, "[CompileSoundLocResults] %s%s cannot be opened: skipped\n",
                         folder.c_str(), entry.c_str());
            // A file that cannot be opened adds neither a row nor anything to the totals, and the
            // list goes on.
            continue;
        }
        // Must come before the next file is read, which would replace the settings in array 0.
        WriteResultRow(table.get(), entry, r);
        totals.fileLength += r.fileLength;
        totals.elapsed += r.elapsed;
        totals.blockSeconds = r.blockLengthMs / 1000.0;
        totals.directions = r.directions;
        for (size_t s = 0; s < r.ideal.size(); ++s) {
            totals.ideal += r.ideal[s];
            totals.detected += r.detected[s];
        }
        totals.idealNoise += r.idealNoise;
        totals.detectedNoise += r.detectedNoise;
        totals.inserted += r.inserted;
    }
    WriteSummaryRow(table.get(), "global", totals);
    WriteSummaryRow(overall, overallName, totals);
    return 0;
}

// ------------------------------------------------- evaluated result file

// Angle between two directions as the distance of their unit vectors.
double UnitDistance(int az1, int el1, int az2, int el2) {
    // Angles are in tenths of a degree, hence the 1800. Comparing unit vectors avoids trouble at
    // the wrap: azimuths 1795 and -1795 are one degree apart and give about 0.017 at elevation 0.
    auto unit = [](int az, int el) {
        const double a = az * std::numbers::pi / 1800.0, e = el * std::numbers::pi / 1800.0;
        return std::array<double, 3>{std::cos(e) * std::cos(a), std::cos(e) * std::sin(a),
                                     std::sin(e)};
    };
    const auto u = unit(az1, el1), v = unit(az2, el2);
    return std::sqrt((u[0] - v[0]) * (u[0] - v[0]) + (u[1] - v[1]) * (u[1] - v[1]) +
                     (u[2] - v[2]) * (u[2] - v[2]));
}

// Reference direction of source s in block b (0.1 degree), kNone when none.
int RefDirection(const MicArray& a, int s, int b, bool elevation) {
    // Reference rows are indexed by source and then block, the reverse of the detected directions.
    const auto& rows = elevation ? a.refElevation : a.refAzimuth;
    if (s >= static_cast<int>(rows.size()) || b >= static_cast<int>(rows[s].size())) return kNone;
    return rows[s][b];
}

}  // namespace

// ================================================================ tools

int EvaluateMultiArrayLocalization(int blocks) {
    // Expects the label tier and the localisation results to be in memory already. Failure to
    // create this main table ends the evaluation with -1, while a per-array file that cannot be
    // made only costs that array its rays.
    const std::string mainPath = myFeatExtr[0].wavBase + "-multisoundloc.txt";
    CFile out(std::fopen(mainPath.c_str(), "w"));
    if (!out) return -1;
    std::fprintf(out.get(),
                 "time (s)\tcondition\tdir type1\trange1[mm]\tpu1[mm]\tdir "
                 "type2\trange2\tpu2[mm]\tpu1+pu2[mm]\tdist_line2line[mm]\tx[mm]\ty[mm]\tz[mm]\t"
                 "error[mm]\tcondition\ttime (s)\terror[mm]\tcnt_merge\n");
    const int arrays = std::clamp(numArrays, 0, kMicArrays);
    std::vector<CFile> arrayFiles(static_cast<size_t>(arrays));
    std::vector<linalg::RotationMatrix3x3> rotation(static_cast<size_t>(arrays));
    for (int i = 0; i < arrays; ++i) {
        const MicArray& a = myMicArray[i];
        // Worked out before the file checks, because the pair table uses every array, including
        // those whose own file is refused.
        rotation[i] = ArrayRotation(a);
        const std::string path = a.folder + a.baseName + "-soundloc.txt";
        // The tracker keeps its SENSOR files under the same name: never lose one.
        const std::string header(kArrayEvaluationHeader,
                                 std::string_view(kArrayEvaluationHeader).size() - 1);
        // The header is compared without its last character, the line end, which the line read
        // from the file does not have either.
        if (!MayRewrite(path, header)) {
            RefuseToOverwrite(path);
            continue;
        }
        arrayFiles[i].reset(std::fopen(path.c_str(), "w"));
        if (arrayFiles[i]) std::fputs(kArrayEvaluationHeader, arrayFiles[i].get());
    }
    const int blockLength = arrays > 0 ? myMicArray[0].BLOCK_LENGTH : 0;
    PairSummary summary;
    for (int b = 0; b < blocks; ++b) {
        // The time is the start of the block at 16000 samples per second, with the block length of
        // array 0 used for all arrays: block 5 of 1600 samples starts at 0.5 s.
        const double t = static_cast<double>(blockLength) * b / 16000.0;
        const BlockReference ref = ReferenceAt(t);
        // Rays are chosen by their distance to the reference and so need one; pairs are written
        // with or without it.
        if (ref.known) {
            for (int i = 0; i < arrays; ++i) {
                if (!arrayFiles[i]) continue;
                const MicArray& a = myMicArray[i];
                for (int j = 0; j < SourcesIn(a, b); ++j)
                    WriteArrayRays(arrayFiles[i].get(), a, rotation[i], b, j, t, ref);
            }
        }
        WritePairs(out.get(), b, t, ref, rotation, summary);
    }
    return 0;
}

int EvaluateSoundIntervalDetection(const std::string& referencePath,
                                   const std::string& detectedPath, int speakerCode, double start,
                                   double end) {
    LabelTier& reference = labelTiers[0];
    LabelTier& detected = labelTiers[1];
    // The smaller status is negative as soon as one of the two reads fails. Both files are read in
    // either case, and the result row is written before -1 is returned.
    const int status =
        std::min(ReadTier(reference, referencePath), ReadTier(detected, detectedPath));
    KeepSpeakerLabels(reference, speakerCode, start, end);
    KeepSpeakerLabels(detected, speakerCode, start, end);
    const IntervalScore s = ScoreIntervals(reference, detected);
    // Opened for appending in the working folder, so that successive evaluations collect in one
    // table.
    CFile out(std::fopen("vad-results.txt", "a"));
    if (out) {
        std::fprintf(out.get(), "%s\t%s\t%d\t%.3f\t%.3f\t%.3f\n", referencePath.c_str(),
                     detectedPath.c_str(), speakerCode, s.ref, s.hit, s.fa);
    }
    return status < 0 ? -1 : 0;
}

// Walks the labels and the direction lines together, so both must be in rising time order.
// Readings are gathered for the current label, and its row is written when a line later than its
// end appears.
int EvaluateHeadOrientation(const std::string& referencePath, const std::string& directionPath,
                            int speakerCode, double start, double end) {
    LabelTier& tier = labelTiers[0];
    ReadTier(tier, referencePath);
    KeepSpeakerLabels(tier, speakerCode, start, end);
    sys::LineReader in;
    if (!in.Open(directionPath)) return -2;
    CFile out(std::fopen("headdir-results.txt", "a"));
    if (!out) return -3;

    int i = 0;
    int target = 0;
    // The starting target of 0 stands only if the first label holds no code.
    if (tier.nLabels > 0) target = TargetDirection(tier.labelColumns[0][1], target);
    DirectionSums sums;
    std::string line;
    DirectionLine d;
    while (i < tier.nLabels && in.ReadLine(line)) {
        if (!ParseDirectionLine(line, d)) continue;
        // Labels that end before this line are finished.
        while (i < tier.nLabels && d.time > tier.tf[i]) {
            // A single late line can finish several labels at once; those it skips are written
            // without a mean. The sums are reset after each row, but the target is handed on to a
            // label without a code.
            WriteHeadDirectionRow(out.get(), speakerCode, tier, i, sums, target);
            sums = DirectionSums{};
            if (++i < tier.nLabels) target = TargetDirection(tier.labelColumns[i][1], target);
        }
        if (i >= tier.nLabels) break;
        // A reading on the border of two adjoining labels belongs to the earlier one, as the start
        // is excluded and the end included. The name must equal column 2, the column that also
        // holds the speaker code.
        if (d.name == tier.labelColumns[i][2] && tier.ti[i] < d.time && d.time <= tier.tf[i]) {
            sums.sum1 += d.direction;
            sums.sum2 += d.direction > 180 ? d.direction - 360 : d.direction;
            ++sums.n;
        }
    }
    return 0;
}

// Works on two levels: the file named here lists further lists, and each of those names result
// files. Lists are opened by the path as written, result files relative to the folder of their
// list.
int CompileSoundLocResults(const std::string& listPath) {
    sys::LineReader top;
    if (!top.Open(listPath)) return -1;
    CFile overall(std::fopen(ResultTablePath(listPath).c_str(), "w"));
    if (!overall) return -2;
    // The first three characters of the path name every row of the overall table.
    const std::string overallName = listPath.substr(0, 3);
    std::string list;
    while (top.ReadLine(list)) {
        if (list.empty()) continue;
        const int status = CompileList(list, overall.get(), overallName);
        // The first list that fails ends the run with its status; the rows of the lists before it
        // stay in the overall table.
        if (status != 0) return status;
    }
    return 0;
}

// Scores the results held in array 0 against its reference directions, block by block. Returns -2
// when the existing file is of another kind, which is checked before any counting, and -1 when the
// file cannot be created.
int WriteSoundLocEvaluationFile() {
    MicArray& a = myMicArray[0];
    const std::string path = a.soundlocDir + a.baseName + "-soundloc.txt";
    // The localisation results carry this name too: never lose them.
    if (!MayRewrite(path, "# ")) {
        RefuseToOverwrite(path);
        return -2;
    }
    const int refs = a.numRefSources;
    const int blocks = static_cast<int>(a.sourceCount.size());
    std::vector<int> ideal(static_cast<size_t>(refs), 0), hit(static_cast<size_t>(refs), 0);
    int inserted = 0;
    // In each block detected equals matched plus inserted. Two active references and three
    // detections, two of them near a reference, give 2, 3, 2 and 1.
    struct BlockCounts {
        int active, detected, matched, inserted;
    };
    // Kept until the end because the totals stand before the block rows in the file.
    std::vector<BlockCounts> rows;
    for (int b = 0; b < blocks; ++b) {
        BlockCounts row{0, SourcesIn(a, b), 0, 0};
        for (int s = 0; s < refs; ++s) {
            // A reference azimuth other than kNone makes the source active in this block, which
            // raises both its own total and that of the block.
            if (RefDirection(a, s, b, false) != kNone) ++ideal[s], ++row.active;
        }
        for (int j = 0; j < row.detected; ++j) {
            int match = -1;
            // The search stops at the first reference within the limit, in source order, even if a
            // later one is nearer.
            for (int s = 0; s < refs && match < 0; ++s) {
                const int az = RefDirection(a, s, b, false), el = RefDirection(a, s, b, true);
                // A distance of 0.2 between unit vectors is an angle of about 11.5 degrees. The
                // azimuth is tested first so that kNone never enters the trigonometry.
                if (az != kNone && UnitDistance(a.azimuth[b][j], a.elevation[b][j], az, el) < 0.2)
                    match = s;
            }
            if (match >= 0) {
                ++hit[match], ++row.matched;
            } else {
                ++inserted, ++row.inserted;
            }
        }
        rows.push_back(row);
    }
    CFile out(std::fopen(path.c_str(), "w"));
    if (!out) return -1;
    std::FILE* f = out.get();
    for (int s = 0; s < refs; ++s) {
        std::fprintf(f, "# Source:\t%d\n# Ideal DOA:\t%d\n# Detected DOA:\t%d\n", s + 1, ideal[s],
                     hit[s]);
        std::fprintf(f, "# DOA Accuracy:\t%.1f\n\n", Percent(hit[s], ideal[s]));
    }
    // No noise directions are scored here; the zero counts make the compiled table leave its noise
    // column empty.
    std::fprintf(f, "# Ideal DOA (BGNoise):\t%d\n# Detected DOA (BGNoise):\t%d\n", 0, 0);
    std::fprintf(f, "# DOA Accuracy (BGNoise):\t%.1f\n\n", 0.0);
    std::fprintf(f, "# Inserted DOA:\t%d\n# DOA Avg. Insertions Per Block:\t%.1f\n\n", inserted,
                 blocks > 0 ? static_cast<double>(inserted) / blocks : 0.0);
    // Used for every conversion from samples to time below, with 16000 Hz standing in when the
    // array has no rate.
    const double rate = a.sampleRate > 0 ? a.sampleRate : 16000.0;
    // No processing time is measured here, so the compiled time ratio of such a file is 0.
    std::fprintf(f, "# Elapsed time (sec):\t%.3f\n# File length (sec):\t%.3f\n", 0.0,
                 a.nstotal / rate);
    std::fprintf(f, "# Setup:\t%s\n# Number of FFT points:\t%d\n# Number of sensors:\t%d\n",
                 a.setupFile.c_str(), a.NFFT, a.N_SENSORS);
    std::fprintf(f, "# Number of search directions:\t%d\n# FIX_NOS:\t%d\n# MAX_NOS:\t%d\n",
                 a.arraysetup.Ndir, a.fix_nos, a.max_nos);
    // 1600 samples at 16000 Hz are written as 100.0 ms, which the compilation divides by 1000 to
    // get seconds.
    std::fprintf(f, "# Threshold MUSIC response peak:\t%.2f\n# Block length (ms):\t%.1f\n",
                 a.th_response, a.BLOCK_LENGTH * 1000.0 / rate);
    std::fprintf(f, "# Frame length (ms):\t%.1f\n# Frame shift (ms):\t%.1f\n",
                 a.NFFT * 1000.0 / rate, a.frameShift * 1000.0 / rate);
    std::fprintf(f, "# Freq. Low (Hz):\t%d\n# Freq. Mid (Hz):\t%d\n# Freq. High (Hz):\t%d\n\n",
                 a.FLOW, a.FMID, a.FHIH);
    // One row per block with no "# " in front, so the compilation passes over them.
    for (const BlockCounts& row : rows)
        std::fprintf(f, "%d\t%d\t%d\t%d\n", row.active, row.detected, row.matched, row.inserted);
    return 0;
}

}  // namespace kelvora
