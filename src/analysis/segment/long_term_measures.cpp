/*
 * Condenses long stretches of a recording into a few figures: average spectra, mean power and
 * pitch, mean powers of label classes and label frame counts; it also rescales the amplitude of a
 * stretch. Levels held as dB x 100 are turned into linear power before they are summed, so loud
 * frames dominate the averages. Measures that use sonorant power or F0 read the record's tracks,
 * which must be filled beforehand. Some ranges are given in samples and others in frames, and
 * rescaling alters the samples without updating those tracks.
 */
#include "analysis/segment/long_term_measures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/frame/display_columns.h"
#include "analysis/record/feat_extr.h"
#include "base/missing_values.h"
#include "base/sample_clip.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kSpectrumPoints = 512;
constexpr int kSpectrumHop = 102;            // a fifth of the spectrum size
constexpr double kLabelFrameSeconds = 0.01;  // label lookups use fixed 10 ms frames

// A frame outside the power track counts as not loud, so callers need no bounds check of their
// own.
bool Loud(const FeatExtr& rec, long frame) {
    return frame >= 0 && frame < static_cast<long>(rec.sonorantPower.size()) &&
           rec.sonorantPower[frame] > rec.options.powerThreshold;
}

// Power-domain accumulator of spectra in dB x 100.
class SpectrumMean {
  public:
    explicit SpectrumMean(int bins) : sum_(bins, 0.0) {}
    void Add(const int16_t* db, int n) {
        // 3000 (30 dB) adds 1000 and 1000 (10 dB) adds 10; their mean of 505 is written back as
        // 2703, not the 2000 that averaging the dB values would give.
        for (int k = 0; k < n; ++k) sum_[k] += std::pow(10.0, db[k] / 1000.0);
        ++count_;
    }
    // Writes the first n means (dB x 100, truncated), or the floor when empty.
    void Write(int16_t* out, int n) const {
        for (int k = 0; k < n; ++k)
            out[k] = count_ == 0 ? kLongTermSpectrumFloor
                                 : StoreTruncated(1000.0 * std::log10(sum_[k] / count_));
    }

  private:
    std::vector<double> sum_;
    int count_ = 0;
};

// A label time in samples, truncated toward zero; times from a file that lie
// beyond the int range (or are not numbers) saturate instead of overflowing.
long SampleIndex(double samples) {
    // Only not-a-number differs from itself; it would pass through the clamp, and converting it to
    // an integer is undefined.
    if (!(samples == samples)) return 0;
    return static_cast<long>(std::clamp(samples, -2147483648.0, 2147483647.0));
}

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The first label of the tier that holds time t (ti <= t < tf), or -1.
int LabelAt(const LabelTier& tier, double t) {
    int n = std::min(tier.nLabels, tier.capacity);
    for (int i = 0; i < n; ++i) {
        // The end is excluded, so a time on the boundary of two adjoining labels belongs to the
        // later one.
        if (tier.ti[i] <= t && t < tier.tf[i]) return i;
    }
    return -1;
}

}  // namespace

void ComputeLongTermSpectrum(FeatExtr& rec, const FrameTrack& samples, int first, int last,
                             int16_t out[kLongTermSpectrumSize]) {
    SpectrumMean mean(kLongTermSpectrumBins);
    int16_t column[kSpectrumPoints / 2 + 1];
    if (rec.frameshift > 0 && first >= 0) {
        // Centres lie on multiples of the hop, not on offsets from first: samples 250 to 1000 give
        // k = 2 to 9, centres 204 to 918. The first centre can thus lie up to 101 samples before
        // the range.
        for (long k = first / kSpectrumHop; k <= last / kSpectrumHop; ++k) {
            long c = kSpectrumHop * k;
            if (!Loud(rec, c / rec.frameshift)) continue;
            if (ComputeFrameSpectrum(rec.analysis, samples, static_cast<int>(c), column, 0,
                                     kSpectrumPoints, kSpectrumPoints) != 0)
                continue;
            // The display spectrum writes bins 0 .. F/2 - 1; its buffer also
            // holds the dB value of bin F/2, which the long-term spectrum keeps.
            column[kSpectrumPoints / 2] =
                StoreRounded(100.0 * rec.analysis.displayRe[kSpectrumPoints / 2]);
            mean.Add(column, kLongTermSpectrumBins);
        }
    }
    mean.Write(out, kLongTermSpectrumBins);
    std::fill(out + kLongTermSpectrumBins, out + kLongTermSpectrumSize, kLongTermSpectrumFloor);
}

// Averages without a loudness test, taking each column whose computation returns 0. Writes F / 2
// values to out. A negative first still returns 0, with the floor in every bin.
int ComputeLongTermMaskedSpectrum(FeatExtr& rec, const FrameTrack& samples, int first, int last,
                                  int F, int16_t* out) {
    // F & (F - 1) is 0 only for powers of two, and the minimum of 16 keeps the hop at 3 or more,
    // so the divisions by it are valid.
    if (F < 16 || F > FrameAnalysis::kBuffer || (F & (F - 1)) != 0 || out == nullptr) return 1;
    int hop = F / 5;
    SpectrumMean mean(F / 2);
    std::vector<int16_t> column(F / 2);
    if (first >= 0) {
        for (long k = first / hop; k <= last / hop; ++k) {
            if (ComputeMaskedFrameSpectrum(rec.analysis, samples.data(), static_cast<int>(hop * k),
                                           column.data(), 1, 0, F, F,
                                           static_cast<int>(samples.size())) == 0)
                mean.Add(column.data(), F / 2);
        }
    }
    mean.Write(out, F / 2);
    return 0;
}

void ComputeLongTermPowerPitch(const FeatExtr& rec, const LabelTier& tier, int first, int last,
                               int16_t& power, int16_t& pitch) {
    power = pitch = kMissingTrackValue;
    if (rec.frameshift <= 0) return;
    const double fs = rec.sampfreq;
    const int S = rec.frameshift;
    const long F = first / S, L = last / S;
    const long frames =
        static_cast<long>(std::min(rec.sonorantPower.size(), rec.f0semitone.size()));
    // Labels must be in time order: the loop below skips those ending by first, and the later
    // break stops at one starting after last.
    int n = std::min(tier.nLabels, tier.capacity);
    int i = 0;
    while (i < n && tier.tf[i] * fs <= first) ++i;
    double powerSum = 0.0, f0Sum = 0.0;
    long powerCount = 0, f0Count = 0;
    for (; i < n; ++i) {
        const auto& columns = tier.labelColumns[i];
        bool counts = (StartsWith(columns[2], "k") || StartsWith(columns[2], "g")) &&
                      !StartsWith(columns[1], "w");
        if (counts) {
            // The end frame is excluded, hence L + 1 to keep frame L. With 160-sample frames at
            // 16000 Hz, a label from 0.10 to 0.25 s covers frames 10 to 24.
            long from = std::max(F, SampleIndex(tier.ti[i] * fs) / S);
            long to = std::min({L + 1, SampleIndex(tier.tf[i] * fs) / S, frames});
            for (long m = std::max(from, 0L); m < to; ++m) {
                if (rec.sonorantPower[m] <= rec.options.powerThreshold) continue;
                powerSum += std::pow(10.0, rec.sonorantPower[m] / 1000.0);
                ++powerCount;
                // A frame without F0 still counts for power, so the two means have separate
                // divisors.
                if (rec.f0semitone[m] != kMissingTrackValue) {
                    f0Sum += rec.f0semitone[m];
                    ++f0Count;
                }
            }
        }
        // Testing after the sums matters when last falls inside a frame: with S = 160 and last =
        // 1605, a label starting at sample 1650 still adds frame 10.
        if (tier.ti[i] * fs > last) break;  // the first label after the range is still taken
    }
    if (powerCount > 0) power = StoreTruncated(1000.0 * std::log10(powerSum / powerCount));
    if (f0Count > 0) pitch = StoreTruncated(f0Sum / f0Count);
}

// Scales the samples so that half their peak-to-peak range equals target; last is excluded here.
// With extremes -2000 and 6000 and target 16000 the factor is 4, giving -8000 and 24000.
void NormalizeAmplitude(FeatExtr& rec, int first, int last, int target) {
    FrameTrack& x = rec.samples;
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(x.size()));
    int b = 0, c = 0;
    for (int i = first; i < last; ++i) {
        b = std::min<int>(b, x[i]);
        c = std::max<int>(c, x[i]);
    }
    // Both extremes start at 0, so they are equal only for an empty or all-zero range, where the
    // factor would divide by zero.
    if (c - b == 0) return;
    double factor = static_cast<int16_t>(target) / ((c - b) * 0.5);
    for (int i = first; i < last; ++i) x[i] = ClipSample(x[i] * factor);
}

int CountFramesWithLabelText(const LabelTier& tier, int firstFrame, int lastFrame,
                             std::string_view text) {
    int count = 0;
    for (int i = std::max(firstFrame, 0); i <= lastFrame; ++i) {
        int label = LabelAt(tier, i * kLabelFrameSeconds);
        if (label >= 0 && tier.text1[label] == text) ++count;
    }
    return count;
}

// Puts the mean power of "pau" labels in slot 0, of "C" (except "C1") and "SH" labels in slot 1,
// and of "M" labels in slot 2. The means stay linear, so a steady 3000 gives 1000; a class without
// frames gets the missing value.
void ComputeLabelClassPowers(FeatExtr& rec, const LabelTier& tier, int firstFrame, int lastFrame) {
    double sum[3] = {};
    long count[3] = {};
    long frames = static_cast<long>(rec.sonorantPower.size());
    for (long i = std::max(firstFrame, 0); i <= lastFrame && i < frames; ++i) {
        int label = LabelAt(tier, i * kLabelFrameSeconds);
        if (label < 0) continue;
        const std::string& text = tier.text1[label];
        int cls = -1;
        if (StartsWith(text, "pau")) {
            cls = 0;
        } else if ((StartsWith(text, "C") && !StartsWith(text, "C1")) || StartsWith(text, "SH")) {
            cls = 1;
        } else if (StartsWith(text, "M")) {
            cls = 2;
        }
        if (cls < 0) continue;
        sum[cls] += std::pow(10.0, rec.sonorantPower[i] / 1000.0);
        ++count[cls];
    }
    for (int k = 0; k < 3; ++k)
        rec.options.longTermMeasures[k] =
            count[k] > 0 ? sum[k] / count[k] : static_cast<double>(kMissingTrackValue);
}

}  // namespace kelvora
