/*
 * Measures how well a per-frame threshold test for breathiness agrees with hand labels, and prints
 * the counts as tab-separated tables. A list run loops over conditions and, inside that, over
 * recordings: load, analyse, read two label files, tally; the condition's tables are appended once
 * its recordings are done. A tally of the loaded signal opens a report and runs the same tally
 * once. Both paths share the counters in rec.evaluation, the global label tiers and the condition
 * index, which must be 0 while a list is tallied because the append functions read index 0.
 */
#include "analysis/evaluate/breathy_evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/evaluate/detector_evaluation.h"
#include "analysis/extract/power_thresholds.h"
#include "analysis/record/feat_extr.h"
#include "analysis/segment/segment_analysis.h"
#include "analysis/track/fry_band_signal.h"
#include "analysis/track/post_process.h"
#include "base/missing_values.h"
#include "platform/sys/line_reader.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr const char* kSummaryFile = "breathy_detsummary.txt";
constexpr const char* kHistogramFile = "breathy_histograms.txt";
constexpr int kReferenceTier = 1;

// Prefix and table group of one label class. Where one prefix begins another, the longer must
// stand first: with "b" ahead of "bv?", the text "bv?" would be classed as "b".
struct ClassEntry {
    std::string_view prefix;
    int group;
};

// Tried in this order; the first prefix that begins the text wins.
constexpr ClassEntry kClasses[] = {
    {"bv?", kGroupBq},     {"bv", kGroupBv},      {"b?", kGroupBq},      {"b", kGroupB},
    {"a?", kGroupBq},      {"a", kGroupB},        {"wv", kGroupBv},      {"w?", kGroupBq},
    {"w", kGroupNone},     {"hwv", kGroupBv},     {"cv", kGroupRough},   {"c", kGroupRough},
    {"dp", kGroupRough},   {"h", kGroupRough},    {"p", kGroupRough},    {"m", kGroupModal},
    {"f", kGroupModal},    {"N", kGroupNasal},    {"M", kGroupNasal},    {"H", kGroupAspcons},
    {"KH", kGroupAspcons}, {"@S", kGroupAspcons}, {"PH", kGroupAspcons}, {"TH", kGroupFric},
    {"F", kGroupFric},     {"SH", kGroupFric},    {"CH", kGroupFric},    {"S", kGroupFric},
    {"TS", kGroupFric},    {"ZH", kGroupFric},    {"Z", kGroupFric},     {"[X]", kGroupNone},
};
// Class numbers are table positions plus 1, with 0 kept for text that matches nothing, so a new
// row needs kVqClasses raised with it.
static_assert(std::size(kClasses) + 1 == kVqClasses);

// The breathy-type classes of the segment table, in its column order.
constexpr std::string_view kSegmentClasses[] = {"a",   "w",  "b",  "bv", "wv",
                                                "hwv", "a?", "w?", "b?", "bv?"};

// WriteGroupRow prints counts by group index, so these names must follow the order of the group
// constants. The leading tab leaves the first column to a row title.
constexpr const char* kGroupHeader = "\tb\tbv\tb?\tmodal\tfric\taspcons\tnasal\trough\tno label\n";
// In the order of the bins array filled by BreathyHistogramBins; "F3power" heads the bins taken
// from breathpow.
constexpr const char* kMeasureNames[kHistogramMeasures] = {"F1F3syn", "F3power",
                                                           "FricPower - F3power", "A1-A3"};

bool MidPowerUndefined(int16_t v) {
    return v == kMissingTrackValue || v == -9000;
}

// Values beyond the limits are counted in the end bins instead of being dropped: with limits -10
// and 10 and offset 10, t = 37 gives bin 20.
int Bin(int t, int lo, int hi, int offset) {
    return std::clamp(t, lo, hi) + offset;
}

// Frames of the record that every track the tally reads holds.
int TallyFrames(const FeatExtr& rec) {
    // The shortest track sets the limit, so one frame number is a valid index into all five.
    size_t n = std::min({rec.f1f3syn.size(), rec.breathpow.size(), rec.midPower.size(),
                         rec.highPower.size(), rec.a1a3.size()});
    return static_cast<int>(std::min<size_t>(n, 1u << 30));
}

// Saturating conversion of a truncated real number.
int TruncToInt(double v) {
    // Only NaN differs from itself; it has no integer value, so it becomes 0.
    if (!(v == v)) return 0;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined; 1e12 gives 2147483647.
    return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

void WriteGroupRow(std::FILE* f, const int32_t* counts) {
    for (int g = 0; g < kBreathyGroups; ++g) std::fprintf(f, "\t%d", counts[g]);
    std::fprintf(f, "\n");
}

// Lines 4 and 5 of the summary and the segment table of one condition index.
void WriteConditionTables(std::FILE* f, const std::string& wavBase, const BreathyCounters& k) {
    // The name is the one the record holds now, while the counts may cover a whole processing
    // list. It heads the detected row; the row of frame totals below has an empty first cell.
    std::fprintf(f, "%s", wavBase.c_str());
    WriteGroupRow(f, k.detected);
    WriteGroupRow(f, k.frames);
    std::fprintf(f, "\ta\tw\tb\tbv\twv\thwv\ta?\tw?\tb?\tbv?\tno label\n");
    for (int row = 0; row < kDecisionRows; ++row) {
        std::fprintf(f, "%s\t", kDecisionNames[row]);
        for (std::string_view name : kSegmentClasses)
            std::fprintf(f, "%d\t", k.decisions[row][VoiceQualityClass(name)]);
        // DetectionRuns::Step counts no runs that are too short, so the "not detected" row has no
        // number to show here.
        if (row > 0) std::fprintf(f, "%d", k.unlabelledRuns[row]);
        std::fprintf(f, "\n");
    }
    // In each column the three decision rows add up to this total, because the tally raises one
    // decision and one segment count together.
    std::fprintf(f, "total number of segments\t");
    for (std::string_view name : kSegmentClasses)
        std::fprintf(f, "%d\t", k.segments[VoiceQualityClass(name)]);
    std::fprintf(f, "\n");
}

void WriteSettingsLines(std::FILE* f, const BreathyConfig& b) {
    std::fprintf(f, "anal_cond\tF1F3syn\tw_breathpow\tbreathpow\n");
    // Undoes the integer scaling applied when the condition line was read: 450 prints as 0.450,
    // and a breathpow threshold of -3060 as -31.
    std::fprintf(f, "\t%.03f\t%.02f\t%.0f\n", b.f1f3synThreshold / 1000.0,
                 b.breathpowWeight / 100.0, b.breathpowThreshold / 100.0);
}

bool AppendSummary(const FeatExtr& rec) {
    std::FILE* f = std::fopen(kSummaryFile, "a");
    if (f == nullptr) return false;
    WriteSettingsLines(f, rec.breathyConfig);
    std::fprintf(f, "%s", kGroupHeader);
    WriteConditionTables(f, rec.wavBase, rec.evaluation->breathy[0]);
    // Buffered output may fail only when it is flushed, so the result of closing decides whether
    // the block counts as written.
    return std::fclose(f) == 0;
}

bool AppendHistograms(const FeatExtr& rec) {
    std::FILE* f = std::fopen(kHistogramFile, "a");
    if (f == nullptr) return false;
    WriteSettingsLines(f, rec.breathyConfig);
    const BreathyCounters& k = rec.evaluation->breathy[0];
    for (int m = 0; m < kHistogramMeasures; ++m) {
        std::fprintf(f, "%s%s", kMeasureNames[m], kGroupHeader);
        // Rows carry no bin number; their position gives it, starting with bin 0.
        for (int bin = 0; bin < kHistogramBins; ++bin) WriteGroupRow(f, k.histogram[m][bin]);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "\n");
    return std::fclose(f) == 0;
}

bool AppendLine(const char* path, const char* text) {
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) return false;
    std::fputs(text, f);
    return std::fclose(f) == 0;
}

// Empties a file left by an earlier run, since the later writes of a list run all append.
bool CreateEmpty(const char* path) {
    std::FILE* f = std::fopen(path, "w");
    return f != nullptr && std::fclose(f) == 0;
}

// The analysis of one loaded recording before its labels are counted.
void AnalyzeForBreathiness(FeatExtr& rec) {
    EstimatePowerThresholds(rec, kNoiseFirstFrame, kNoiseLastFrame);
    if (rec.calcSubBands == 1) ComputeSubBandsFor(rec, SubBandReader::kFryDetector);
    FeatExtrOptions& o = rec.options;
    // The three thresholds are set afresh for each recording from the one setting, ahead of the
    // detection steps below.
    o.powerThreshold = o.powerAfThreshold = o.powerHfThreshold = o.powerThresholdSetting;
    o.f0Method = o.f0Estimation;
    DetectVocalFryWithF0Codes(rec, 0, rec.nframes - 1);
    PostProcessF0(rec, 0, rec.nframes - 1);
    rec.GenerateSpeechMotion(0, rec.nframes - 1);
    // Must come before the tally, whose breathiness test and second histogram read breathpow.
    AnalyzeSegmentVoiceQuality(rec, 0, rec.nframes);  // rewrites breathpow over every frame
}

}  // namespace

int VoiceQualityClass(std::string_view text) {
    for (size_t i = 0; i < std::size(kClasses); ++i) {
        // A text shorter than the prefix yields a shorter piece and simply fails to match, so
        // empty text falls through to 0. "bx" fails the first three entries and matches "b",
        // giving class 4.
        if (text.substr(0, kClasses[i].prefix.size()) == kClasses[i].prefix)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string_view VoiceQualityClassName(int cls) {
    return cls >= 1 && cls < kVqClasses ? kClasses[cls - 1].prefix : std::string_view();
}

// kGroupNoLabel also covers numbers outside the table. kGroupNone is different: the text was
// recognised, but its frames are left out of the frame counts.
int BreathyGroupOf(int cls) {
    return cls >= 1 && cls < kVqClasses ? kClasses[cls - 1].group : kGroupNoLabel;
}

// The caller must keep f inside all five tracks, as TallyFrames does.
void BreathyHistogramBins(const FeatExtr& rec, int f, int bins[kHistogramMeasures]) {
    // Division truncates towards zero, so the middle bin is wider: -99 to 99 all land in bin 10,
    // while 450 lands in 14.
    bins[0] = Bin(rec.f1f3syn[f] / 100, -10, 10, 10);
    // Bins 2 to 20 hold quotients -18 to 0, bin 1 the positive ones and bin 0 frames without a mid
    // power. For example, -3200 gives -6 and bin 14. The undefined check comes last so that it
    // overrides the others.
    int t = rec.breathpow[f] / 500;
    if (t < -18) t = -18;
    if (t > 0) t = -19;
    if (MidPowerUndefined(rec.midPower[f])) t = -20;
    bins[1] = t + 20;
    // The clamp stops at -9 to keep bin 0 for frames without a mid power. A difference of 1000
    // gives 5 and bin 15.
    t = std::clamp((rec.highPower[f] - rec.midPower[f]) / 200, -9, 10);
    if (MidPowerUndefined(rec.midPower[f])) t = -10;
    bins[2] = t + 10;
    bins[3] = Bin(rec.a1a3[f] / 500, -10, 10, 10);
}

bool IsBreathyFrame(const FeatExtr& rec, int f) {
    const BreathyConfig& b = rec.breathyConfig;
    // All limits are strict: with an f1f3synThreshold of 450, 449 passes but 450 and -450 do not.
    // A missing a1a3 is refused explicitly because the test on it is only an upper limit. The two
    // fixed thresholds are not set by condition lines.
    return rec.breathpow[f] > b.breathpowThreshold && -b.f1f3synThreshold < rec.f1f3syn[f] &&
           rec.f1f3syn[f] < b.f1f3synThreshold && rec.a1a3[f] < b.fixedThreshold2 &&
           rec.a1a3[f] != kMissingTrackValue &&
           rec.highPower[f] - rec.midPower[f] < b.fixedThreshold3;
}

int TallyBreathyDetectionByLabel(FeatExtr& rec) {
    // The guard looks at the current tier, while the labels counted come from kReferenceTier; a
    // list run makes them the same tier before calling.
    if (nLabelTiers == 0 || curLabelTier < 0 || curLabelTier >= kLabelTierCount ||
        labelTiers[curLabelTier].nLabels == 0)
        return -1;
    DetectorEvaluationCounters& ev = *rec.evaluation;
    int c = ev.breathyConditionCount;
    if (c < 0 || c >= kBreathyConditions) {
        std::fprintf(stderr,
                     "[Breathy evaluation] condition index %d out of range; nothing counted\n", c);
        return 0;
    }
    BreathyCounters& k = ev.breathy[c];
    const LabelTier& tier = labelTiers[kReferenceTier];
    const RunLengths L = DetectionRunLengths(rec);
    const int frames = TallyFrames(rec);
    // Lives across labels, so a run can continue from one unlabelled label into the next. Frames
    // of classed labels do not step it.
    DetectionRuns runs;
    for (int i = 0; i < std::min(tier.nLabels, tier.capacity); ++i) {
        const int cls = VoiceQualityClass(tier.text1[i]);
        const int group = BreathyGroupOf(cls);
        const long a = LabelTimeFrame(rec, tier.ti[i]), e = LabelTimeFrame(rec, tier.tf[i]);
        int n = 0, d = 0;
        // Leaves out frames near the label's edges: a label from frame 10 to 20 is tested on 12 to
        // 17. One spanning fewer than five frames has none, so n stays 0. LabelTimeFrame saturates
        // at two thousand million, which leaves room for these offsets even in a 32-bit long.
        for (long f = std::max(a + 2, 0L); f <= std::min(e - 3, static_cast<long>(frames) - 1);
             ++f) {
            ++n;
            int bins[kHistogramMeasures];
            BreathyHistogramBins(rec, static_cast<int>(f), bins);
            // Frames of "w" and "[X]" share the no-label column in the histograms only; the frame
            // counts below skip them.
            int column = group == kGroupNone ? kGroupNoLabel : group;
            for (int m = 0; m < kHistogramMeasures; ++m) ++k.histogram[m][bins[m]][column];
            bool detected = IsBreathyFrame(rec, static_cast<int>(f));
            if (cls == 0) {
                ++k.frames[kGroupNoLabel];
                if (detected) ++k.detected[kGroupNoLabel];
                runs.Step(detected, k.unlabelledRuns, L);
            } else if (group != kGroupNone) {
                ++k.frames[group];
                if (detected) {
                    ++k.detected[group];
                    // Only the breathy groups raise d, so labels of other groups are always
                    // decided as not detected, however many of their frames pass the test.
                    if (group == kGroupB || group == kGroupBv || group == kGroupBq) ++d;
                }
            }
        }
        if (cls != 0) {
            ++k.segments[cls];
            ++k.decisions[DecideSegment(d, n, L)][cls];
        }
    }
    // Stays closed during a list run, which writes its tables through the append functions
    // instead.
    if (ev.output != nullptr) {
        std::fprintf(ev.output, "anal_cond%s", kGroupHeader);
        for (int j = 0; j <= std::min(c, kBreathyConditions - 1); ++j)
            WriteConditionTables(ev.output, rec.wavBase, ev.breathy[j]);
        std::fprintf(ev.output, "\n");
    }
    return 0;
}

int TallyLoadedSignalBreathiness(FeatExtr& rec) {
    DetectorEvaluationCounters& ev = *rec.evaluation;
    // Closes a report still open from before, since the pointer is about to be replaced. The
    // counters are not cleared, so repeated calls at one index add up.
    if (ev.output != nullptr) std::fclose(ev.output);
    ev.output = std::fopen(kSummaryFile, "w");
    if (ev.output == nullptr) {
        std::fprintf(stderr, "[Breathy evaluation] cannot create %s\n", kSummaryFile);
        return kOutputFileFailed;
    }
    int result = TallyBreathyDetectionByLabel(rec);
    std::fclose(ev.output);
    // A later tally writes whenever this pointer is set, so it must not keep pointing to the
    // closed file.
    ev.output = nullptr;
    return result;
}

int EvaluateBreathyDetection(FeatExtr& rec, const std::string& processingListPath,
                             const std::string& conditionListPath) {
    DetectorEvaluationCounters& ev = *rec.evaluation;
    std::fill(std::begin(ev.breathy), std::end(ev.breathy), BreathyCounters{});
    ev.breathyConditionCount = 0;
    if (ev.output != nullptr) std::fclose(ev.output);
    ev.output = nullptr;
    // Done before either list is opened, so a missing list still leaves both outputs emptied.
    if (!CreateEmpty(kSummaryFile) || !CreateEmpty(kHistogramFile)) {
        std::fprintf(stderr, "[Breathy evaluation] cannot create %s or %s\n", kSummaryFile,
                     kHistogramFile);
        return kOutputFileFailed;
    }
    sys::LineReader conditions;
    if (!conditions.Open(conditionListPath)) return kConditionListMissing;
    std::string line;
    conditions.ReadLine(line);  // header
    int lines = 0;
    while (conditions.ReadLine(line)) {
        ConditionFields fields;
        int count = SplitConditionFields(line, fields);
        if (count == 0) continue;
        // Fields 1 to 3 are read below; shorter lines are skipped and do not count towards the
        // limit.
        if (count < 4) {
            std::fprintf(stderr, "[Breathy evaluation] condition line with %d fields skipped: %s\n",
                         count, line.c_str());
            continue;
        }
        if (lines == kBreathyConditions) {
            std::fprintf(
                stderr, "[Breathy evaluation] more than %d condition lines; the rest are ignored\n",
                kBreathyConditions);
            break;
        }
        ++lines;
        // Conditions take turns in index 0, so the previous one's counts must go first. The index
        // is reset too, because finishing a condition sets it to 1.
        ev.breathy[0] = BreathyCounters{};
        ev.breathyConditionCount = 0;
        BreathyConfig& b = rec.breathyConfig;
        // Settings are kept as scaled integers: "0.5" becomes 500 here, and "-30.5" becomes -3050
        // for the breathpow threshold. Text that is not a number reads as 0.
        b.f1f3synThreshold = TruncToInt(std::strtod(fields[1].c_str(), nullptr) * 1000.0);
        b.breathpowWeight = TruncToInt(std::strtod(fields[2].c_str(), nullptr) * 100.0);
        b.breathpowThreshold = TruncToInt(std::strtod(fields[3].c_str(), nullptr) * 100.0);

        ProcessingList list;
        // Reopened for each condition so that reading starts again at the first recording.
        if (!list.Open(processingListPath)) return kProcessingListMissing;
        for (std::string name; list.Next(name);) {
            if (!LoadEvaluationRecording(rec, list.folder + name + ".wav")) continue;
            AnalyzeForBreathiness(rec);
            nLabelTiers = 0;
            // A tier whose file is missing is emptied, so that no labels of an
            // earlier recording are taken for this one.
            if (labelTiers[0].ReadLabelFile(list.folder + name + ".ctr", 0, 0.0) == 0) {
                nLabelTiers = 1;
            } else {
                labelTiers[0].Free();
            }
            if (labelTiers[kReferenceTier].ReadLabelFile(list.folder + name + "-vq.ctr", 0, 0.0) ==
                0) {
                // Gives 1 or 2, depending on whether the utterance labels were read; the tally
                // only needs it to be nonzero.
                ++nLabelTiers;
                curLabelTier = kReferenceTier;
                TallyBreathyDetectionByLabel(rec);
            } else {
                labelTiers[kReferenceTier].Free();
            }
        }
        ev.breathyConditionCount = 1;
        if (!AppendSummary(rec) || !AppendHistograms(rec)) {
            std::fprintf(stderr, "[Breathy evaluation] cannot append to %s or %s\n", kSummaryFile,
                         kHistogramFile);
            return kOutputFileFailed;
        }
    }
    if (lines > 0 && !AppendLine(kSummaryFile, "\n")) return kOutputFileFailed;
    return 0;
}

}  // namespace kelvora
