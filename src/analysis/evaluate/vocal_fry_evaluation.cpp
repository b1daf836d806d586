/*
 * Scores a vocal-fry detector against reference labels for a list of recordings under a set of
 * detector settings. EvaluateVocalFryList reads the settings, creates their report files, then
 * loads each listed recording once and runs the detector on it once per setting. ScoreVocalFry
 * compares the resulting flags in the record with the label tier and adds to the counters of that
 * setting, so totals build up over the recordings. The position of a setting in the condition
 * vector is also its index into those counters, which WriteSummary relies on when it prints both
 * side by side. The record holds one setting at a time, so ApplyCondition must run before each
 * detection.
 */
#include "analysis/evaluate/vocal_fry_evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/record/feat_extr.h"
#include "analysis/track/post_process.h"
#include "analysis/track/vocal_fry.h"
#include "base/plain_file_name.h"
#include "platform/sys/line_reader.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr const char* kSummaryFile = "detsummary.txt";
constexpr int kFryClass = 10, kModalClass = 20;

// A label text prefix and its class. A longer prefix must stand before a shorter one that begins
// it: with "C" ahead of "C1", a "C1" label would count as fry.
struct LabelClass {
    std::string_view prefix;
    int cls;
};

// Tried in this order; the first prefix that begins the text wins.
constexpr LabelClass kLabelClasses[] = {
    {"aite", 22}, {"C1", 1},  {"CW?", 8},         {"C?", 9},  {"C", kFryClass},
    {"G", 2},     {"V?", 3},  {"VB", 21},         {"DP?", 4}, {"AP?", 5},
    {"H?", 6},    {"SH?", 7}, {"M", kModalClass},
};

// Summary columns M .. C: classes 20, 21, 22, then 1 .. 10.
constexpr int kSummaryClasses[] = {20, 21, 22, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

bool IsRough(int cls) {
    return cls == 4 || cls == 5 || cls == 6;
}
bool IsUncertainFry(int cls) {
    return cls == 8 || cls == 9;
}

// One condition line.
struct Condition {
    std::string reportName;  // plain name; "" when field 1 gave none
    int values[9] = {};      // fields 2 .. 10 as read
};

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would turn it negative.
int16_t Short(long v) {
    return static_cast<int16_t>(std::clamp(v, -32768L, 32767L));
}

void ApplyCondition(FeatExtr& rec, const Condition& c) {
    VocalFryConfig& v = rec.vocalFryConfig;
    for (int k = 0; k < 3; ++k) v.powerThreshold[k] = Short(c.values[k]);
    v.fixedValue = Short(c.values[3]);
    v.periodicityThreshold[0] = Short(c.values[4]);
    v.periodicityThreshold[1] = Short(c.values[5]);
    v.similarityThreshold = static_cast<float>(c.values[6] / 1000.0);
    v.peakSearchRange = Short(c.values[7]);
    v.similarityRange = Short(c.values[8]);
}

// Reads the condition lines after the header, at most kVocalFryConditions.
std::vector<Condition> ReadConditions(sys::LineReader& in) {
    std::vector<Condition> list;
    std::string line;
    in.ReadLine(line);  // header
    while (in.ReadLine(line)) {
        ConditionFields fields;
        int count = SplitConditionFields(line, fields);
        if (count == 0) continue;
        // Lines with more than ten fields pass; the extra ones were dropped by the split.
        if (count < kConditionFields) {
            std::fprintf(stderr, "[VF evaluation] condition line with %d fields skipped: %s\n",
                         count, line.c_str());
            continue;
        }
        // Tested after blank and short lines are passed over, so those use up no place. The limit
        // also keeps the list index within the range that ScoreVocalFry accepts.
        if (list.size() == kVocalFryConditions) {
            std::fprintf(stderr,
                         "[VF evaluation] more than %d condition lines; the rest are ignored\n",
                         kVocalFryConditions);
            break;
        }
        Condition c;
        // A setting whose name comes out empty stays in the list: it is still scored and
        // summarised, just without a report.
        c.reportName = PlainFileName(fields[0]);
        if (c.reportName.empty())
            std::fprintf(
                stderr,
                "[VF evaluation] report name \"%s\" is not a file name; no report written\n",
                fields[0].c_str());
        // A field that does not start with a number reads as 0. Fields arrive cut to 7 characters,
        // so "12345678" is read as 1234567.
        for (int k = 0; k < 9; ++k)
            c.values[k] = static_cast<int>(
                std::clamp(std::strtol(fields[k + 1].c_str(), nullptr, 10), -9999999L, 9999999L));
        list.push_back(c);
    }
    return list;
}

// The report file of a condition with its three header lines.
bool CreateReport(const FeatExtr& rec, const Condition& c) {
    // Counts as success, so that a setting without a report name does not end the whole
    // evaluation.
    if (c.reportName.empty()) return true;
    std::FILE* f = std::fopen(c.reportName.c_str(), "w");
    if (f == nullptr) return false;
    const int* v = c.values;
    std::fprintf(f,
                 "User_MaxPwRs\tUser_MaxPwFa\tUser_MaxIPPw\tUser_MaxPwDif\tUser_MaxIPP\tUser_"
                 "MaxIFP\tUser_MaxIPS\t"
                 "User_MaxIPT\tUser_CCWinLen\n");
    // Prints the values as read, before Short() limits them, except the similarity threshold,
    // which comes from the record; ApplyCondition must therefore have run for this condition. The
    // last column uses a fixed factor: 16 samples print as 1.00 ms.
    std::fprintf(f,
                 "%.2f dB\t%.2f dB\t%.2f dB\t%.2f dB\t%.2f (0 - 1)\t%.2f (0 - 1)\t%.2f (0 - "
                 "1)\t%.2f (ms)\t%.2f (ms)\n",
                 v[0] / 100.0, v[1] / 100.0, v[2] / 100.0, v[3] / 100.0, v[4] / 1000.0,
                 v[5] / 1000.0, static_cast<double>(rec.vocalFryConfig.similarityThreshold),
                 static_cast<double>(v[7]), v[8] * 0.0625);
    std::fprintf(f,
                 "filebase\tti (s)\ttf (s)\tvq\tvqtype\tdettype\trec,ins (ms)\tdel (ms)\ttotal "
                 "(ms)\tperiodic (ms)\t"
                 "rec/total (0 - 1)\trec-periodic (ms)\n");
    // Buffered text may reach the disk only at the close, so its result decides success too.
    return std::fclose(f) == 0;
}

// x / total, or -100 when total is 0.
double Rate(long x, long total) {
    return total == 0 ? -100.0 : static_cast<double>(x) / total;
}

bool WriteSummary(const FeatExtr& rec, const std::vector<Condition>& conditions) {
    std::FILE* f = std::fopen(kSummaryFile, "w");
    if (f == nullptr) return false;
    std::fprintf(
        f,
        "anal_cond\t\tM\tVB\taite\tC1\tG\tV?\tDP?\tAP?\tH?\tSH?\tCW?\tC?\tC\tIns\tVFdur(total)\t"
        "VFdur_human(total)\tVFdur_ins(total)\tVFdur_ModalIns(total)"
        "\tGlobalDetRate\tGlobalInsErrRate\t"
        "GlobalModalInsErrRate\tGlobalRoughInsErrRate\tGlobalVF?InsErrRate\t"
        "# hit: detected fry sub-frame inside a reference fry label (C); insertion: one outside; "
        "miss: the sub-frames of a fry label with no detected sub-frame; rates are per hits + "
        "misses, "
        "-100 when that is 0\n");
    // Seconds per sub-frame, which the caller must have set. With 0.001, 250 hits print as 0.2500.
    const double s = rec.analysis.subframeDur;
    for (size_t c = 0; c < conditions.size(); ++c) {
        const VocalFryCounters& k = rec.evaluation->vocalFry[c];
        const int* v = conditions[c].values;
        for (int row = 0; row < kDecisionRows; ++row) {
            // The first column shows a different setting value in each of the three rows. This one
            // is a whole-number division, so 550 prints as 5.
            if (row == 0) std::fprintf(f, "%d\tnot detected\t", v[0] / 100);
            if (row == 1) std::fprintf(f, "%.1f\tdetected?\t", v[5] / 1000.0);
            if (row == 2) std::fprintf(f, "%.1f\tdetected\t", v[6] / 1000.0);
            for (int cls : kSummaryClasses) std::fprintf(f, "%d\t", k.decisions[row][cls]);
            std::fprintf(f, "%d", k.insertionRuns[row]);
            if (row == 0) {
                // The base of the rates. With 30 hits, 20 misses and 10 insertions it is 50,
                // giving a detection rate of 0.60 and an insertion rate of 0.20; insertion rates
                // can exceed 1.
                long human = static_cast<long>(k.hits) + k.misses;
                std::fprintf(f, "\t%.4f\t%.4f\t%.4f\t%.4f", k.hits * s, human * s, k.insertions * s,
                             k.modalInsertions * s);
                // The order must match the five rate columns of the header line.
                for (long x :
                     {static_cast<long>(k.hits), static_cast<long>(k.insertions),
                      static_cast<long>(k.modalInsertions), static_cast<long>(k.roughInsertions),
                      static_cast<long>(k.uncertainInsertions)})
                    std::fprintf(f, "\t%.2f", Rate(x, human));
            }
            std::fprintf(f, "\n");
        }
    }
    return std::fclose(f) == 0;
}

}  // namespace

// Comparing a cut copy of the text lets texts shorter than a prefix simply fail to match; an empty
// text gives 0. "CW" without the question mark falls through to "C" and is class 10.
int VocalFryLabelClass(std::string_view text) {
    for (const LabelClass& c : kLabelClasses) {
        if (text.substr(0, c.prefix.size()) == c.prefix) return c.cls;
    }
    return 0;
}

void ScoreVocalFry(FeatExtr& rec, const LabelTier& reference, int c) {
    // A frameshift below 5 would make the sub-frame length 0, which is a divisor below.
    if (c < 0 || c >= kVocalFryConditions || rec.frameshift < 5) return;
    VocalFryCounters& k = rec.evaluation->vocalFry[c];
    const int S = rec.frameshift, sub = S / 5;
    const long subframes =
        std::min<long>(5L * std::max(rec.nframes, 0), static_cast<long>(rec.vfflags.size()));
    const int labels = std::min(reference.nLabels, reference.capacity);
    auto fry = [&](long j) { return (rec.vfflags[j] & kFryBits) != 0; };

    // The label that holds each sub-frame's centre (the first one when labels overlap).
    std::vector<int> owner(subframes, -1);
    std::vector<int> classes(labels);
    for (int i = 0; i < labels; ++i) {
        classes[i] = VocalFryLabelClass(reference.text1[i]);
        double start = static_cast<double>(reference.ti[i]) * rec.sampfreq;
        double end = static_cast<double>(reference.tf[i]) * rec.sampfreq;
        // Centre of sub-frame j: sub j - S/2 + sub/2.
        double offset = S / 2 - sub / 2;
        // Clamped before the conversion: times from the file may lie anywhere.
        auto bound = [&](double t) {
            // Rounding up at both ends gives a half-open range. With S = 80, sub is 16 and the
            // offset 32: a label from sample 160 to 320 gets sub-frames 12 to 21, since the centre
            // of 12 is at 160 and that of 22 at 320.
            double j = std::ceil((t + offset) / sub);
            // The self-comparison fails only for NaN, which a clamp would pass on and which has no
            // valid conversion to long.
            return j == j ? static_cast<long>(std::clamp(j, 0.0, static_cast<double>(subframes)))
                          : 0L;
        };
        long from = bound(start), to = bound(end);
        for (long j = from; j < to; ++j)
            if (owner[j] < 0) owner[j] = i;
    }

    std::vector<long> detectedIn(labels, 0), subframesIn(labels, 0);
    for (long j = 0; j < subframes; ++j) {
        int i = owner[j];
        if (i >= 0) {
            ++subframesIn[i];
            if (fry(j)) ++detectedIn[i];
        }
        if (!fry(j)) continue;
        // Sub-frames outside the labels share class 0 with labels of unknown text, so fry in
        // either is a plain insertion.
        int cls = i >= 0 ? classes[i] : 0;
        if (cls == kFryClass) {
            ++k.hits;
            continue;
        }
        // The total includes the modal, rough and uncertain insertions counted below.
        ++k.insertions;
        if (cls == kModalClass) ++k.modalInsertions;
        if (IsRough(cls)) ++k.roughInsertions;
        if (IsUncertainFry(cls)) ++k.uncertainInsertions;
    }

    const RunLengths L = DetectionRunLengths(rec);
    const long frames = subframes / 5;
    for (int i = 0; i < labels; ++i) {
        // Misses are all or nothing per label: a fry label of 20 sub-frames with 5 detected adds 5
        // hits and no misses, while one with none detected adds 20 misses.
        if (classes[i] == kFryClass && detectedIn[i] == 0)
            k.misses += static_cast<int32_t>(subframesIn[i]);
        if (classes[i] == 0) continue;
        long a = LabelTimeFrame(rec, reference.ti[i]), e = LabelTimeFrame(rec, reference.tf[i]);
        int n = 0, d = 0;
        // Leaves out two frames at the start of the label and three at its end: frames 10 to 20
        // examine 12 to 17. A label spanning fewer than five frames leaves n at 0 and still gets a
        // decision.
        for (long f = std::max(a + 2, 0L); f <= std::min(e - 3, frames - 1); ++f) {
            ++n;
            // A frame is judged by the first of its five sub-frames.
            if (fry(5 * f)) ++d;
        }
        ++k.decisions[DecideSegment(d, n, L)][classes[i]];
    }

    // Local to the call, so a run cannot carry over into the next recording. A frame owned by a
    // label, even one of class 0, counts as undetected here and closes the run.
    DetectionRuns runs;
    for (long f = 0; f < frames; ++f) runs.Step(owner[5 * f] < 0 && fry(5 * f), k.insertionRuns, L);
}

int EvaluateVocalFryList(FeatExtr& rec, const std::string& processingListPath,
                         const std::string& conditionListPath) {
    DetectorEvaluationCounters& ev = *rec.evaluation;
    std::vector<Condition> conditions;
    {
        sys::LineReader in;
        if (!in.Open(conditionListPath)) return kConditionListMissing;
        conditions = ReadConditions(in);
    }
    ev.vocalFryConditionCount = 0;
    // Reports are created before the processing list is opened, so they exist even when that list
    // is missing. If one fails, the count holds the number of conditions handled before it.
    for (const Condition& c : conditions) {
        ApplyCondition(rec, c);
        if (!CreateReport(rec, c)) {
            std::fprintf(stderr, "[VF evaluation] cannot create %s\n", c.reportName.c_str());
            return kOutputFileFailed;
        }
        ++ev.vocalFryConditionCount;
    }

    ProcessingList list;
    if (!list.Open(processingListPath)) return kProcessingListMissing;
    // Cleared once both lists have opened; an earlier return leaves the previous counters in
    // place.
    for (size_t c = 0; c < conditions.size(); ++c) ev.vocalFry[c] = VocalFryCounters{};
    // The reference labels go into a tier of their own; the program's tiers stay as they are.
    auto reference = std::make_unique<LabelTier>();
    for (std::string name; list.Next(name);) {
        if (!LoadEvaluationRecording(rec, list.folder + name + ".wav")) continue;
        // Rewrites the band signal and forgets fry kept from the previous one. Done once per
        // recording, ahead of the loop over the settings.
        ComputeSubBands(rec, rec.samples, rec.nstotal);
        // A recording whose labels cannot be read adds nothing to any condition, neither hits nor
        // insertions.
        if (reference->ReadLabelFile(list.folder + name + "-vq.ctr", 0, 0.0) != 0) continue;
        for (size_t c = 0; c < conditions.size(); ++c) {
            // The record still holds the last setting applied, from the previous pass or from
            // creating the reports.
            ApplyCondition(rec, conditions[c]);
            DetectVocalFryWithF0Codes(rec, 0, rec.nframes - 1);
            PostProcessF0(rec, 0, rec.nframes - 1);
            rec.GenerateSpeechMotion(0, rec.nframes - 1);
            // Comes last because it reads the flags as the steps above leave them.
            ScoreVocalFry(rec, *reference, static_cast<int>(c));
        }
    }
    // Sets the sub-frame duration that WriteSummary uses to turn counts into seconds; a frameshift
    // of 80 gives 16 samples.
    rec.analysis.subframeLen = static_cast<short>(rec.frameshift / 5);
    rec.analysis.subframeDur = rec.analysis.subframeLen / rec.sampfreq;
    if (!WriteSummary(rec, conditions)) {
        std::fprintf(stderr, "[VF evaluation] cannot create %s\n", kSummaryFile);
        return kOutputFileFailed;
    }
    return 0;
}

}  // namespace kelvora
