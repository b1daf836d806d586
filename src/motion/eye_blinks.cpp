/*
 * Walks a device's skeleton frames together with the eye openness stored at the same indices and
 * writes each long enough closure into the next label tier. ComputeEyeOpenness has to run first,
 * because frames without a value are skipped.
 */
#include "motion/eye_blinks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int16_t kUnknownOpenness = -10000;

}  // namespace

int SegmentEyeBlinks(int device, double globalStart) {
    if (device < 0 || device >= std::min(kAnalysisRecords, kTrackerMotionDevices)) return -1;
    if (nLabelTiers < 0 || nLabelTiers >= kLabelTierCount) return -1;
    const FeatExtr& rec = myFeatExtr[device];
    const std::string name = rec.nstotal > 0 ? rec.wavBase : "eyeblink";
    curLabelTier = nLabelTiers;
    LabelTier& tier = labelTiers[curLabelTier];
    tier.CreateNew(name, rec.wavDir, globalStart, kEyeBlinkTierCapacity);

    const AudioTracker& t = *myAudioTracker;
    const std::vector<SkeletonFrame>& frames = t.skeletonFrames[device];
    const std::vector<int16_t>& openness = t.eyeOpenness[device];
    // Frames and openness are separate tables that may differ in length; the shortest bound keeps
    // every index valid in both.
    const int count = std::min({t.skeletonFrameCount[device], static_cast<int>(frames.size()),
                                static_cast<int>(openness.size())});
    int kept = 0;
    bool open = false;  // a blink is open in segment `kept`
    for (int i = 0; i < count && kept < tier.capacity; ++i) {
        const double time = frames[i].seconds + frames[i].ms / 1000.0;
        const int eyes = openness[i];
        if (!(time > t.dataStartTime && time < t.dataEndTime) || eyes == kUnknownOpenness) continue;
        // A value of exactly 90 neither opens nor ends a blink, so the current state simply
        // carries on.
        if (eyes < kEyeBlinkThreshold && !open) {
            tier.filebase[kept] = name;
            tier.ti[kept] = static_cast<float>(time - t.dataStartTime);
            tier.tf[kept] = -1.0f;
            tier.labelColumns[kept][1] = "eb";
            open = true;
        } else if (eyes > kEyeBlinkThreshold && open) {
            // With a start at 1.00 s and an end at 1.05 s the 0.05 s blink fails the 0.06 s limit,
            // and kept stays put.
            tier.tf[kept] = static_cast<float>(time - t.dataStartTime);
            // A shorter one is overwritten by the next blink.
            if (tier.tf[kept] - tier.ti[kept] > kShortestEyeBlink) ++kept;
            open = false;
        }
    }
    // A blink still open here sits at index kept with an end of -1, just outside the count.
    tier.nLabels = kept;
    return 0;
}

}  // namespace kelvora
