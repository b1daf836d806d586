/*
 * Turns the per-block source directions of an array into a label tier marking when a source lay
 * near a requested direction. One pass over the blocks tests the sources with DirectionHit, opens
 * an interval at a hit and closes it after a run of misses; a second pass fills in names and
 * wall-clock times. The sources come from the array but length and sample rate from the first
 * analysis record, so both must describe the same recording.
 */
#include "array/jobs/direction_intervals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "array/core/triangulation.h"
#include "base/time_stamp.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kHitLimit = 100;             // 0.1 degree
constexpr int kMissesBridged = 4;          // blocks without a hit an interval survives
constexpr size_t kStampedNameLength = 19;  // "YYYYMMDD-HHMMSS-mmm"

double Radians(int deg10) {
    return deg10 / 1800.0 * std::numbers::pi;
}

// Appends the interval [ti, tf] s unless the tier is full.
void StoreInterval(LabelTier& tier, double ti, double tf) {
    if (tier.nLabels >= tier.capacity) return;
    const int i = tier.nLabels++;
    tier.ti[i] = static_cast<float>(ti);
    tier.tf[i] = static_cast<float>(tf);
}

}  // namespace

bool DirectionHit(int azimuth, int elevation, int az, int el) {
    // Passing this box is not enough: azimuths 40 and -40 with elevations 80 apart pass it, but
    // the angle below comes to 113, so there is no hit.
    if (std::abs(azimuth - az) >= kHitLimit || std::abs(elevation - el) >= kHitLimit) return false;
    // The recorded result files depend on this form of the angle (elevation
    // difference inside the cosine, the azimuths in the other factors).
    const double a = Radians(az);
    const double as = Radians(azimuth);
    const double c =
        std::cos(std::abs(Radians(elevation) - Radians(el))) * std::cos(a) * std::cos(as) +
        std::sin(a) * std::sin(as);
    // Rounding can push c just past 1 for equal directions; acos would then give NaN, which has no
    // valid int conversion, hence the clamp.
    const int angle =
        static_cast<int>(std::acos(std::clamp(c, -1.0, 1.0)) * 1800.0 / std::numbers::pi);
    return angle < kHitLimit;
}

int DetectDirectionIntervals(int16_t az, int16_t el) {
    return DetectDirectionIntervals(myMicArray[std::clamp(curArray, 0, kMicArrays - 1)], az, el);
}

int DetectDirectionIntervals(const MicArray& a, int16_t az, int16_t el) {
    if (nLabelTiers < 0 || nLabelTiers >= kLabelTierCount) return -1;
    const FeatExtr& rec0 = myFeatExtr[0];
    const int bl = a.BLOCK_LENGTH;
    const double sr = rec0.sampfreq > 0 ? rec0.sampfreq : 16000.0;
    const int n = rec0.nstotal;
    const double end = n / sr;
    LabelTier& tier = labelTiers[nLabelTiers];
    tier.CreateNew(a.baseName, a.folder, 0.0, kDirectionIntervalsMax);
    curLabelTier = nLabelTiers;

    bool open = false;
    double start = 0.0;
    int misses = 0;
    const int blocks = bl > 0 ? n / bl : 0;
    for (int b = 0; b < blocks; ++b) {
        bool hit = false;
        // Blocks without stored results count as misses, so they can still close an open interval.
        if (static_cast<size_t>(b) < a.sourceCount.size()) {
            for (int i = 0; i < SourcesIn(a, b); ++i) {
                if (!DirectionHit(a.azimuth[b][i], a.elevation[b][i], az, el)) continue;
                hit = true;
                misses = 0;
                if (!open) {
                    open = true;
                    start = std::max((b - 2) * static_cast<double>(bl) / sr, 0.0);
                }
            }
        }
        if (!hit) ++misses;
        if (misses > kMissesBridged && open) {
            // Five misses in a row put the last hit at b - 5, so b - 3 is two blocks after it.
            // With 0.1 s blocks and a single hit in block 10, b is 15 here and the label runs from
            // 0.8 to 1.2 s.
            StoreInterval(tier, start, std::min((b - 3) * static_cast<double>(bl) / sr, end));
            open = false;
        }
    }
    if (open) StoreInterval(tier, start, end);

    // Labels of a dated recording carry its wall-clock times; an undated one's start at 0.
    double globalStart = 0.0;
    if (a.baseName.size() >= kStampedNameLength) ParseTimeStampedName(a.baseName, globalStart);
    tier.globaltime = globalStart;
    for (int i = 0; i < tier.nLabels; ++i) {
        tier.text1[i] = a.baseName.substr(0, kLabelTextMax);
        tier.orig_ti[i] = tier.ti[i] + globalStart;
        tier.orig_tf[i] = tier.tf[i] + globalStart;
        tier.lsti[i] = tier.ti[i];
        tier.lstf[i] = tier.tf[i];
    }
    // An empty tier stays current but is not counted, so the next call reuses its slot.
    if (tier.nLabels > 0) ++nLabelTiers;
    return 0;
}

}  // namespace kelvora
