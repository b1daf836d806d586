// Two rule-based label tools on whole tiers: "Auto head motion segmentation",
// a tier of head nods and head-up movements found in the first rotation angle
// and its velocity, and "Align labels", which copies the label columns of
// tier 1 into the time-aligned segments of tier 0.
#include "view/labels/head_motion_labels.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "base/missing_values.h"
#include "base/ui_codes.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_tags.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr int kFirstScanFrame = 15;  // the tests look 15 frames back
constexpr int kScanEndMargin = 6;    // ... and 5 frames ahead
constexpr int kMinScanFrames = 10;   // nframes - 10 must exceed this
constexpr int kAngleDip = 10;        // angle change of a nod or an up-movement
constexpr int kMovingVelocity = 30;  // velocity of a movement in progress
constexpr double kMergeGap = 0.05;   // s: a closer event only moves the last end
constexpr double kJoinGap = 0.4;     // s: an up-movement this close joins a nod
constexpr double kGroupGap = 0.5;    // s: nods this close form a multiple nod
constexpr int kFastDuration = 40;    // frames: above this a movement is fast

// The first rotation angle and its velocity of one device row, in the
// tracks' own units; frames the tracks do not hold read as missing.
struct AngleTracks {
    const FrameTrack* angle = nullptr;
    const FrameTrack* velocity = nullptr;
    static int At(const FrameTrack* t, int f) {
        return t != nullptr && f >= 0 && f < static_cast<int>(t->size()) ? (*t)[f]
                                                                         : kMissingTrackValue;
    }
    int P(int f) const { return At(angle, f); }
    int V(int f) const { return At(velocity, f); }
};

AngleTracks TracksOfRow(const MotionTracks& m, size_t row) {
    AngleTracks a;
    if (row < m.angleTracks[0].size()) a.angle = &m.angleTracks[0][row];
    if (row < m.angleDeltaTracks[0].size()) a.velocity = &m.angleDeltaTracks[0][row];
    return a;
}

enum class HeadEvent { kNone, kNod, kUp };

// What happens at frame f: a dip of the angle at f - 5 with the velocity
// turning from falling to rising is a nod, a peak with it turning the other
// way a head-up movement.
HeadEvent EventAt(const AngleTracks& a, int f) {
    const int v7 = a.V(f - 7);
    const int v3 = a.V(f - 3);
    const int later = a.P(f + 5);
    const int mid = a.P(f - 5);
    const int earlier = a.P(f - 15);
    if (later == kMissingTrackValue || mid == kMissingTrackValue || earlier == kMissingTrackValue)
        return HeadEvent::kNone;
    if (v7 < 0 && v7 != kMissingTrackValue && v3 > 0 && later - mid > kAngleDip &&
        earlier - mid > kAngleDip)
        return HeadEvent::kNod;
    if (v7 > 0 && v3 < 0 && v3 != kMissingTrackValue && mid - later > kAngleDip &&
        mid - earlier > kAngleDip)
        return HeadEvent::kUp;
    return HeadEvent::kNone;
}

// The scan's state and the tier it writes.
struct HeadMotionScan {
    LabelTier& tier;
    const AngleTracks& a;
    int nframes;
    std::string fileBase;
    int n = 0;           // segments written
    double lastEnd = 0;  // s
    int low = 0;         // the angle at the last nod
    int high = 0;        // the angle at the last up-movement

    double End(int i) const { return tier.tf[i]; }
    std::string& Text(int i) { return tier.text1[i]; }

    // The movement's duration in frames around f: back from f - 10 while the
    // velocity keeps the sign it had before the turn (falling for a nod,
    // direction +1), and on from f while it keeps the sign after it.
    int Duration(int f, int direction) const {
        int b = f - 10;
        while (b > 0 && direction * a.V(b) < -kMovingVelocity) --b;
        int e = f;
        while (e < nframes && direction * a.V(e) > kMovingVelocity) ++e;
        return (f + e - 5) / 2 - (f - 5 + b) / 2;
    }

    // A new segment from the last end to t, named `text`, `fast` when it lasts long.
    void Open(double t, int f, int direction, const char* text, const char* fast) {
        tier.InsertLabel(static_cast<float>(lastEnd), static_cast<float>(t), n, fileBase);
        const int d = Duration(f, direction);
        tier.labelColumns[n][1] = std::to_string(10 * d);
        Text(n) = d > kFastDuration ? fast : text;
        ++n;
        lastEnd = t;
    }

    // Moves the last segment's end to t.
    void Extend(double t) {
        if (n > 0) tier.tf[n - 1] = static_cast<float>(t);
        lastEnd = t;
    }

    void Nod(double t, int f) {
        const int angle = a.P(f - 5);
        if (t - lastEnd < kMergeGap) {
            if (angle >= low) return;
            Extend(t);
        } else {
            Open(t, f, +1, "nd", "fd");
        }
        low = angle;
        high = 0;
        JoinUpMovement();
        GroupNods();
    }

    void Up(double t, int f) {
        const int angle = a.P(f - 5);
        if (t - lastEnd < kMergeGap) {
            if (angle <= high) return;
            Extend(t);
        } else {
            Open(t, f, -1, "ud", "fu");
        }
        high = angle;
        low = 0;
        if (n > 2 && End(n - 1) - End(n - 2) < kJoinGap) {
            if (Text(n - 2) == "nd") {
                Text(n - 1) = "ua";
            } else if (Text(n - 2).rfind("mnd", 0) == 0) {
                Text(n - 1) = "(u)";
            }
        }
    }

    // A head-up movement shortly before a nod is part of it.
    void JoinUpMovement() {
        if (n > 2 && End(n - 1) - End(n - 2) < kJoinGap &&
            (Text(n - 2) == "ud" || Text(n - 2) == "ua"))
            Text(n - 2).assign(1, 'u');  // not = "u": GCC 12 warns falsely (-Wrestrict) there
    }

    // Nods in quick succession: the first becomes "(mnd1)", the newest
    // "mnd<k+1>" after a group of k; up-movements inside a group "(u)".
    void GroupNods() {
        for (int i = n - 2; i >= 1 && End(i + 1) - End(i) < kGroupGap; --i) {
            std::string& text = Text(i);
            if (text == "nd") {
                text = "(mnd1)";
                Text(n - 1) = "mnd2";
            } else if (text.rfind("mnd", 0) == 0) {
                if (text.substr(3) == "1") return;
                const int k = std::atoi(text.c_str() + 3);
                Text(n - 1) = "mnd" + std::to_string(k + 1);
                text = "(mnd" + std::to_string(k) + ")";
                return;
            }
            if (Text(i + 1) == "u") Text(i + 1) = "(u)";
        }
    }
};

void JoinLabelCell(std::string& destination, const std::string& source) {
    if (destination.empty()) {
        destination = source;
    } else if (!source.empty() && destination != source) {
        destination += "+" + source;
        CutSjisText(destination, kLabelColumnMax);
    }
}

}  // namespace

void OnAutoHeadMotionSegmentation(CKelvoraView& view) {
    const int tiersBefore = nLabelTiers;
    view.OnNewLabel();
    // No tier was made (all 32 open, or nothing loaded): the current tier stays as it is.
    if (nLabelTiers != tiersBefore + 1) return;
    LabelTier& tier = labelTiers[curLabelTier];
    UpdateFrameCount(AnalysisRecord(0));
    const DisplayRecord rec = ShownRecord(0);
    const size_t row = nSignal == 2 ? 1 : 0;
    const AngleTracks tracks = TracksOfRow(rec.motion, row);
    HeadMotionScan scan{tier, tracks, rec.nframes, rec.wavBase};
    // Room for one more segment after the scan (InsertLabel fills at most
    // capacity - 1 places).
    const int lastEventSegment = tier.capacity - 3;
    if (rec.nframes - kMinScanFrames > kMinScanFrames) {
        for (int f = kFirstScanFrame; f <= rec.nframes - kScanEndMargin; ++f) {
            if (scan.n > lastEventSegment) break;
            const double t = 0.01 * (f - 5);
            switch (EventAt(tracks, f)) {
                case HeadEvent::kNod:
                    scan.Nod(t, f);
                    break;
                case HeadEvent::kUp:
                    scan.Up(t, f);
                    break;
                case HeadEvent::kNone:
                    break;
            }
        }
    }
    // The last segment runs to the end of the recording.
    const float start = scan.n > 0 ? tier.tf[scan.n - 1] : 0.0f;
    const float end = rec.sampfreq > 0.0f ? rec.nstotal / rec.sampfreq : 0.0f;
    tier.InsertLabel(start, end, scan.n, rec.wavBase);
    for (int i = 0; i < tier.nLabels; ++i) tier.text2[i] = tier.text1[i];
    view.paintReason = kPaintSegmentationTier;
    view.ClearView();
    view.UpdateLayout();
}

void OnAlignLabels(CKelvoraView&) {
    if (nLabelTiers != 2) return;
    LabelTier& destination = labelTiers[0];
    const LabelTier& source = labelTiers[1];
    int j = 0;
    for (int i = 0; i < source.nLabels; ++i) {
        // The first destination segment ending at or after the source
        // segment's middle.
        const float ti = source.ti[i];
        const float tf = source.tf[i];
        while (j < destination.nLabels &&
               !(ti <= destination.tf[j] && tf - destination.tf[j] <= destination.tf[j] - ti))
            ++j;
        if (j >= destination.nLabels) return;
        for (int k = 1; k < kLabelColumnCount; ++k) {
            JoinLabelCell(destination.labelColumns[j][k], source.labelColumns[i][k]);
        }
    }
}

}  // namespace kelvora
