#include "view/commands/signal_marks.h"

#include <algorithm>

#include "analysis/record/record_edits.h"
#include "paint/state/display_model.h"
#include "speechfiles/label_tier.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr int kValleyDepth = -100;  // a valley is marked when it went below this
constexpr int kPeakHeight = 50;     // a peak is marked when it went above this

// Splits the first label that holds time t strictly inside it: the new label
// runs from its start to t and gets `mark` in label2. False when no label holds
// t or the tier is full.
bool SplitAt(LabelTier& tier, float t, const char* mark, const std::string& filebase,
             const std::function<void(int)>& inserted) {
    int j = 0;
    while (j < tier.nLabels && !(tier.ti[j] < t && t < tier.tf[j])) ++j;
    if (j >= tier.nLabels) return false;
    const int before = tier.nLabels;
    tier.InsertLabel(tier.ti[j], t, j, filebase);
    if (tier.nLabels != before + 1) return false;
    tier.ti[j + 1] = t;
    tier.labelColumns[j][2] = mark;
    if (inserted) inserted(j);
    return true;
}

DisplayRecord CurrentSignal() {
    return ShownRecord(CurrentRecordIndex());
}

}  // namespace

void ReverseAmplitude(int16_t* samples, int n) {
    for (int i = 0; i < n; ++i) {
        if (samples[i] != INT16_MIN) samples[i] = static_cast<int16_t>(-samples[i]);
    }
}

int MarkPeaksAndValleys(const int16_t* samples, int n, float sampfreq, int selStart, int selEnd,
                        LabelTier& tier, const std::string& filebase,
                        const std::function<void(int)>& inserted) {
    if (n <= 0 || sampfreq <= 0.0f) return 0;
    // A selection from a workspace file may lie outside the signal.
    selStart = std::clamp(selStart, 0, n - 1);
    selEnd = std::clamp(selEnd, 0, n - 1);
    int16_t m = 0;  // running minimum
    int pm = 0;     // where it was last lowered
    int16_t M = 0;  // running peak
    int pM = 0;     // where it was last raised
    int splits = 0;
    for (int i = selStart + 2; i <= selEnd - 2; ++i) {
        const int16_t x = samples[i];
        if (x < m) pm = i;
        m = std::min(m, x);
        if (x > M && i > pm) {
            M = x;
            pM = i;
        }
        if (x > 0 && m < kValleyDepth) {
            splits +=
                SplitAt(tier, static_cast<float>(pm) / sampfreq, "o", filebase, inserted) ? 1 : 0;
            m = 0;
        } else if (x < 0 && M > kPeakHeight) {
            splits +=
                SplitAt(tier, static_cast<float>(pM) / sampfreq, "c", filebase, inserted) ? 1 : 0;
            M = 0;
        }
    }
    // The splits are edits of the tier: the end of the program asks to save them.
    if (splits > 0) tier.modified = 1;
    return splits;
}

void OnReverseAmplitude(CKelvoraView& view) {
    const DisplayRecord rec = CurrentSignal();
    ReverseAmplitude(EditedSamples(AnalysisRecord(CurrentRecordIndex())).data(),
                     std::min<int>(rec.nstotal, static_cast<int>(rec.samples.size())));
    view.redrawAll = 1;
    view.spectrogramDirty = 1;
    view.paintReason = kPaintSignalChanged;
    view.DrawPanels();
}

void OnDetectPeaksAndValleys(CKelvoraView& view) {
    if (nLabelTiers == 0 || curLabelTier < 0 ||
        curLabelTier >= std::min(nLabelTiers, kLabelTierCount))
        return;
    const DisplayRecord rec = CurrentSignal();
    MarkPeaksAndValleys(
        rec.samples.data(), std::min<int>(rec.nstotal, static_cast<int>(rec.samples.size())),
        rec.sampfreq, view.selection.start, view.selection.end, labelTiers[curLabelTier],
        rec.wavBase, [&view](int j) { view.SetOriginalSegmentFields(j); });
    view.redrawAll = 1;
    view.spectrogramDirty = 1;
    view.paintReason = kPaintSignalChanged;
    view.DrawPanels();
}

}  // namespace kelvora
