/*
 * Measures listed recordings, rescales listed waves and cuts a loaded recording into one wave per
 * label row. The two list jobs read their list as lines, take the first two as settings and the
 * rest as entries, and load one wave after another into analysis record 0, replacing what it held.
 * Long-term power combines stored frame parameters with labels read into tier 0 and writes a text
 * row per readable wave. Normalising changes the samples in memory and hands the output to a job
 * ledger. Segment saving instead uses the record it is given, the current label tier and, where
 * faces were tracked, their landmark times.
 */
#include "batch/wave_list_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/extract/power_thresholds.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/audio_visual_block.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/segment/long_term_measures.h"
#include "analysis/track/post_process.h"
#include "batch/batch_lists.h"
#include "batch/job_ledger.h"
#include "batch/list_names.h"
#include "platform/sys/files.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_tags.h"

namespace kelvora {

namespace {

// Doubles as the mark of an unset power threshold and of a mean that was not computed.
constexpr int16_t kUndefinedMean = -10000;
constexpr size_t kListNameMax = 511;  // bytes of each name of a long-term power row
constexpr int kLowestTarget = 128;
constexpr int kHighestTarget = 32767;
constexpr double kSemitoneOffset = 36.37632;  // semitones from 1 Hz to 8.1758 Hz

// The list's lines from the third on that are not '#' comments.
std::vector<std::string> EntryLines(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (size_t i = 2; i < lines.size(); ++i)
        if (lines[i][0] != '#') rows.push_back(lines[i]);
    return rows;
}

// Loads the stored frame parameters of the recording in `rec` and
// post-processes them, with the power thresholds estimated from the
// background frames when neither is set.
void LoadStoredAnalysis(FeatExtr& rec) {
    // Integer division drops a last partial frame. The arrays take their size from this count, so
    // it is set before they are resized and filled.
    rec.nframes = rec.nstotal / rec.frameshift;
    ResizeFrameArrays(rec, rec.nframes);
    LoadFrameParameters(rec, rec.wavBase, rec.nframes - 1);
    if (rec.options.powerThreshold == kUndefinedMean &&
        rec.options.powerHfThreshold == kUndefinedMean)
        EstimatePowerThresholds(rec, kNoiseFirstFrame, kNoiseLastFrame);
    PostProcessFeatures(rec);
}

// One part of a segment wave's name with separators and control characters
// replaced; Shift_JIS characters are copied whole.
void AppendNamePart(std::string& name, std::string_view part) {
    // Steps by whole characters: the second byte of a Shift_JIS character can equal a backslash,
    // and replacing it would corrupt the character.
    for (size_t i = 0; i < part.size();) {
        const size_t n = SjisCharLength(part, i);
        const unsigned char c = static_cast<unsigned char>(part[i]);
        const bool unsafe = n == 1 && (c == '/' || c == '\\' || c < 0x20 || c == 0x7f);
        name.append(unsafe ? std::string_view("_") : part.substr(i, n));
        i += n;
    }
}

// The sample of a label time, cut to 0 .. n - 1.
int SegmentSample(float seconds, float rate, int n) {
    // Needs n of at least 1. The upper limit is compared as float, before the cast, so a very late
    // time cannot overflow int. At 16000 Hz, 0.5 s gives sample 8000, or 5999 when n is 6000.
    const float at = seconds * rate;
    // Negated so that a NaN time gives 0 too, as zero and negative times do.
    if (!(at > 0.0f)) return 0;
    return at >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(at);
}

void WriteLandmarkRow(std::FILE* f, const AudioVisualBlock& av, size_t j, double start) {
    // Rounded: a label time held in single precision lies a little off the ms.
    std::fprintf(f, "%ld\t", std::lround(av.faceTime[j] - start));
    for (int k = 0; k < kAvFacePoints; ++k) {
        // A point without a value for row j is written as -1, which keeps the columns in step with
        // the heading.
        const auto point = [j](const std::vector<int16_t>& v) { return j < v.size() ? v[j] : -1; };
        std::fprintf(f, "%d\t%d\t", point(av.facePointX[k]), point(av.facePointY[k]));
    }
    std::fputc('\n', f);
}

// The landmark rows of the segment from ti to tf s: those after its start,
// up to and including the first after its end; times in ms from its start.
void WriteSegmentLandmarks(const std::string& path, const AudioVisualBlock& av, float ti,
                           float tf) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    std::fputs("time (ms)\t", f);
    for (int k = 0; k < kAvFacePoints; ++k) std::fprintf(f, "x%d\ty%d\t", k, k);
    std::fputc('\n', f);
    // Label times count in seconds from the first audio time, face times in ms on the audio clock.
    // With an origin of 5000 and ti of 1.2, start is 6200, and a face at 6240 is written as 40.
    const double origin = av.audioTime.empty() ? 0.0 : av.audioTime[0];
    const double start = origin + ti * 1000.0;
    const double end = origin + tf * 1000.0;
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // row number.
    const size_t rows =
        std::min(static_cast<size_t>(std::max(av.faceCount, 0)), av.faceTime.size());
    for (size_t j = 0; j < rows; ++j) {
        if (!(av.faceTime[j] > start)) continue;
        WriteLandmarkRow(f, av, j, start);
        // Tested after writing, so the first row past the end is kept; this relies on ascending
        // face times. With end at 6500, rows at 6480 and 6520 are written, then the loop stops.
        if (av.faceTime[j] > end) break;
    }
    std::fclose(f);
}

}  // namespace

// Power and pitch come in hundredths. A pitch of 6900 is 69.00 semitones, and 2^((69 + 36.37632) /
// 12) gives 440.0 Hz. If either value is undefined, the whole row shows -100.00.
std::string LongTermPowerLine(const std::string& base, int16_t power, int16_t pitch) {
    char line[64];
    if (power == kUndefinedMean || pitch == kUndefinedMean) {
        std::snprintf(line, sizeof line, "\t-100.00\t-100.00\t-100.00\n");
    } else {
        const double semitones = pitch / 100.0;
        std::snprintf(line, sizeof line, "\t%.2f\t%.2f\t%.1f\n", power / 100.0, semitones,
                      std::pow(2.0, (semitones + kSemitoneOffset) / 12.0));
    }
    return base + line;
}

int BatchLongTermPower(BatchJob& job) {
    std::vector<std::string> lines;
    if (!ReadListLines(job.list, lines)) return -1;
    std::FILE* out = std::fopen(ReplaceExtension(job.list, "-ltpow.txt").c_str(), "w");
    if (out == nullptr) return -2;
    const std::string waveFolder = FolderLine(lines, 0);
    const std::string labelFolder = FolderLine(lines, 1);
    const std::vector<std::string> rows = EntryLines(lines);
    FeatExtr& rec = myFeatExtr[0];
    LabelTier& tier = labelTiers[0];
    for (size_t r = 0; r < rows.size(); ++r) {
        ReportEntry(job, r + 1, rows.size());
        std::vector<std::string> cells = SplitTabRow(rows[r]);
        // A row without a second cell gets an empty label name instead of an access past the end.
        cells.resize(2);
        if (rec.ReadWaveFile(waveFolder + CutSjisCopy(cells[0], kListNameMax), false, 0) != 0)
            continue;
        if (rec.nstotal > 0) LoadStoredAnalysis(rec);
        curLabelTier = 0;
        // Reset for each entry, so a label file that cannot be read yields a -100.00 row, not the
        // previous entry's means. An unreadable wave gets no row.
        int16_t power = kUndefinedMean, pitch = kUndefinedMean;
        if (tier.ReadLabelFile(labelFolder + CutSjisCopy(cells[1], kListNameMax), 0, 0.0) == 0)
            ComputeLongTermPowerPitch(rec, tier, 0, rec.nstotal - 1, power, pitch);
        std::fputs(LongTermPowerLine(rec.wavBase, power, pitch).c_str(), out);
    }
    tier.Free();
    std::fclose(out);
    return 0;
}

// A missing or non-numeric first line arrives as 0 and becomes 128; 40000 becomes 32767, the
// largest 16-bit sample.
int NormalizationTarget(int written) {
    return std::clamp(written, kLowestTarget, kHighestTarget);
}

int NormalizeWaveList(BatchJob& job) {
    std::vector<std::string> lines;
    if (!ReadListLines(job.list, lines)) return -1;
    const int target = NormalizationTarget(lines.empty() ? 0 : std::atoi(lines[0].c_str()));
    const std::string folder = WithFolderSeparator(lines.size() > 1 ? FirstToken(lines[1]) : "");
    FeatExtr& rec = myFeatExtr[0];
    JobLedger ledger("normalise");
    ledger.AddInput(job.list);
    // A loop of its own, so that the ledger knows later entries as inputs before the first output
    // is written.
    for (size_t i = 2; i < lines.size(); ++i) ledger.AddInput(folder + lines[i]);
    for (size_t i = 2; i < lines.size(); ++i) {
        // Entries start at index 2, so a list of five lines reports 1 to 3 of 3.
        ReportEntry(job, i - 1, lines.size() - 2);
        const std::string path = folder + lines[i];
        if (rec.ReadWaveFile(path, false, 0) != 0 || rec.nstotal <= 0) {
            ledger.Skipped(path, WhyUnreadable(path));
            continue;
        }
        NormalizeAmplitude(rec, 0, rec.nstotal, target);
        // The callback writes to the path the ledger passes in, not to the name proposed here. The
        // sample range includes its last index.
        ledger.Write(ReplaceExtension(path, "-n.wav"), path, [&r = rec](const std::string& out) {
            return r.WriteWaveFile(out, r.samples, 0, r.nstotal - 1);
        });
    }
    ledger.Close(job);
    // The last wave stays in the record, which is not shown as a signal.
    rec.nChannels = 0;
    rec.analysis.mode = 0;
    return 0;
}

// Empty parts keep their hyphens: "a/b", "" and "x" give "a_b--x.wav".
std::string SegmentWaveName(std::string_view text1, std::string_view text2,
                            std::string_view label1) {
    std::string name;
    AppendNamePart(name, text1);
    name += '-';
    AppendNamePart(name, text2);
    name += '-';
    AppendNamePart(name, label1);
    return name + ".wav";
}

void SaveSegmentWavs(FeatExtr& rec) {
    const std::string folder = rec.wavDir + rec.wavBase + "/";
    sys::CreateFolder(folder);
    if (curLabelTier < 0 || curLabelTier >= std::min(nLabelTiers, kLabelTierCount)) return;
    const LabelTier& tier = labelTiers[curLabelTier];
    // The smaller of the two counts keeps sample indexes inside the vector; with 0 the loop below
    // does not run, as SegmentSample needs at least one sample.
    const int n = std::min(rec.nstotal, static_cast<int>(rec.samples.size()));
    const AudioVisualBlock& av = rec.options.avBlock;
    for (int i = 0; i < tier.nLabels && n > 0; ++i) {
        const int first = SegmentSample(tier.ti[i], rec.sampfreq, n);
        const int last = SegmentSample(tier.tf[i], rec.sampfreq, n);
        // Both ends are inclusive, so equal samples still give a one-sample wave; only a reversed
        // row is skipped.
        if (last < first) continue;
        rec.WriteWaveFile(
            folder + SegmentWaveName(tier.text1[i], tier.text2[i], tier.labelColumns[i][1]),
            rec.samples, first, last);
        if (av.faceCount <= 0) continue;
        char times[64];
        std::snprintf(times, sizeof times, "-%.03f-%.03f-face.txt", tier.ti[i], tier.tf[i]);
        WriteSegmentLandmarks(folder + rec.wavBase + times, av, tier.ti[i], tier.tf[i]);
    }
}

}  // namespace kelvora
