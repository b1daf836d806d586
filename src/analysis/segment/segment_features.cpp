// Segment features per label of a tier, and the last-syllable tier
// (segment_analysis.h).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/segment/segment_analysis.h"
#include "analysis/segment/segment_tracks.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int16_t kMissing = kUndefinedTrackValue;
constexpr double kFrameSeconds =
    0.01;  // label times become frames at 10 ms, whatever the frame shift
constexpr int16_t kMissingFormant = -100;

// The frame of a label time, rounded half away from zero; times too large for
// a frame index come out far beyond any signal.
int FrameOfTime(float seconds) {
    double v = std::round(static_cast<double>(seconds) / kFrameSeconds);
    if (std::isnan(v)) return -1;
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

// A value scaled into a 16-bit feature column, rounded and saturating.
int16_t Scaled(float v, double scale) {
    return StoreRounded(v * scale);
}
// An F0-shape value: missing stays missing.
int16_t ScaledShape(float v) {
    return v == kUndefinedFloatTrackValue ? kMissing : Scaled(v, 100.0);
}
// The low 16 bits of a frame position or an F0 fall.
int16_t Low16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

int16_t FormantHz(float m, const FeatExtr& r) {
    if (!(m > 0) || r.framelength <= 0) return kMissingFormant;
    return StoreRounded(m / r.framelength * r.sampfreq);
}

void StoreShapeColumns(const SegmentProsody& p, std::array<int16_t, kF0FeatureCount>& f) {
    f[F0Entry::f0avg2a] = ScaledShape(p.f0avg2a);
    f[F0Entry::f0tgt2a] = ScaledShape(p.f0tgt2a);
    f[F0Entry::f0slp2a] = ScaledShape(p.f0slp2a);
    f[F0Entry::f0tgt3c] = ScaledShape(p.f0tgt3c);
    f[F0Entry::f0slp_begin] = ScaledShape(p.f0slp_begin);
    f[F0Entry::f0avg2b] = ScaledShape(p.f0avg2b);
    f[F0Entry::f0tgt2b] = ScaledShape(p.f0tgt2b);
    f[F0Entry::f0slp2b] = ScaledShape(p.f0slp2b);
    f[F0Entry::f0prev] = ScaledShape(p.f0prev);
    f[F0Entry::f0avg1] = ScaledShape(p.f0avg1);
    f[F0Entry::f0med1] = ScaledShape(p.f0med1);
    f[F0Entry::f0tgt1] = ScaledShape(p.f0tgt1);
    f[F0Entry::f0slp1] = ScaledShape(p.f0slp1);
    f[F0Entry::f0med2a] = ScaledShape(p.f0med2a);
    f[F0Entry::f0med2b] = ScaledShape(p.f0med2b);
}

// The voice-quality columns, stored without a test for missing values: the
// missing -100 and -10 become -10000 through the scaling.
void StoreVoiceQualityColumns(const FeatExtr& r, std::array<int16_t, kF0FeatureCount>& f,
                              std::array<int16_t, kVqFeatureCount>& v) {
    const SegmentProsody& p = r.prosody;
    f[F0Entry::f0_mean] = Scaled(p.f0_mean, 100.0);
    f[F0Entry::f0_median] = Scaled(p.f0_median, 100.0);
    f[F0Entry::f0_max] = Scaled(p.f0_max, 100.0);
    f[F0Entry::f0_min] = Scaled(p.f0_min, 100.0);
    f[F0Entry::f0_std] = Scaled(p.f0_std, 100.0);
    v[VqEntry::power_max] = p.power_max;
    v[VqEntry::power_mean] = p.power_mean;
    v[VqEntry::cnt_aspfrm] = p.cnt_aspfrm;
    v[VqEntry::cnt_vffrm] = p.cnt_vffrm;
    v[VqEntry::cnt_aperfrm] = p.cnt_aperfrm;
    v[VqEntry::cnt_pressedfrm] = p.cnt_pressedfrm;
    v[VqEntry::cnt_perfrm] = p.cnt_perfrm;
    v[VqEntry::f0_peakpos] = Low16(p.f0_peakpos);
    v[VqEntry::f0_peakfall] = Low16(p.f0_peakfall);
    v[VqEntry::a1a3_mean] = Scaled(p.a1a3_mean, 100.0);
    v[VqEntry::a1a3_std] = Scaled(p.a1a3_std, 100.0);
    v[VqEntry::h1a1r_mean] = Scaled(p.h1a1r_mean, 100.0);
    v[VqEntry::h1a1r_stdev] = Scaled(p.h1a1r_stdev, 100.0);
    v[VqEntry::h1a3r_mean] = Scaled(p.h1a3r_mean, 100.0);
    v[VqEntry::h1a3r_stdev] = Scaled(p.h1a3r_stdev, 100.0);
    v[VqEntry::a1a2r_mean] = Scaled(p.a1a2r_mean, 100.0);
    v[VqEntry::a1a4r_mean] = Scaled(p.a1a4r_mean, 100.0);
    v[VqEntry::a1a5r_mean] = Scaled(p.a1a5r_mean, 100.0);
    for (int k = 0; k < 6; ++k) v[VqEntry::hnr_mean0 + k] = Scaled(p.hnr_mean[k], 100.0);
    v[VqEntry::f1f3syn_mean] = Scaled(p.f1f3syn_mean, 1000.0);
    v[VqEntry::f1f4syn_mean] = Scaled(p.f1f4syn_mean, 1000.0);
    v[VqEntry::breathpow_mean] = Scaled(p.breathpow_mean, 1.0);
    v[VqEntry::f1median] = FormantHz(p.f1median, r);
    v[VqEntry::f2median] = FormantHz(p.f2median, r);
    v[VqEntry::f3median] = FormantHz(p.f3median, r);
    v[VqEntry::f4median] = FormantHz(p.f4median, r);
}

// Puts every result of the prosody block to its missing value, keeping the
// analysed part's bounds.
void ClearSegmentResults(SegmentProsody& p) {
    SegmentProsody fresh;
    fresh.segStart = p.segStart;
    fresh.segEnd = p.segEnd;
    fresh.trimStart = p.trimStart;
    fresh.trimEnd = p.trimEnd;
    p = std::move(fresh);
}

// One past the last label of a tier that its arrays hold.
int LabelCount(const LabelTier& t) {
    return std::clamp(t.nLabels, 0, t.capacity);
}

}  // namespace

std::string LastSyllableText(std::string_view text) {
    int L = static_cast<int>(text.size());
    if (L == 0) return {};
    auto byte = [&](int k) { return static_cast<unsigned char>(text[k]); };
    int q = L - 2;
    if (q >= 0 && byte(q) >= 1 && byte(q) <= 127) q = L - 1;
    // A trailing full-width question mark or right parenthesis stays with the syllable.
    if (q >= 0 && q + 1 < L && byte(q) == 0x81 && (byte(q + 1) == 0x48 || byte(q + 1) == 0x6A))
        q -= 2;
    int s = q - 4;
    if (s < 0) return {};
    return std::string(text.substr(s));
}

void ExtractSegmentFeatures(FeatExtr& rec, LabelTier& tier) {
    if (rec.options.f0candState == 0 || tier.nLabels <= 0 || rec.frameshift <= 0) return;
    SegmentProsody& p = rec.prosody;
    for (int i = 0; i < LabelCount(tier); ++i) {
        int st = FrameOfTime(tier.ti[i]);
        int en = FrameOfTime(tier.tf[i]);
        p.segStart = FrameOfTime(tier.lsti[i]);
        p.segEnd = FrameOfTime(tier.lstf[i]);
        p.tone_text.clear();
        rec.nframes = FrameCount(rec);
        // Only a label whose frames lie inside the signal is analysed; any
        // other (an unset time of -1, a label past the end) gets the missing
        // values, never values left from the label before.
        bool inside =
            st >= 0 && en > st && en <= rec.nframes && SegmentTracksHold(rec, rec.nframes);
        if (inside) {
            AnalyzeSegmentF0(rec, st, en, rec.options.estimateLastSyll);
        } else {
            ClearSegmentResults(p);
        }
        tier.lsti[i] = static_cast<float>(p.segStart / 100.0);
        tier.lstf[i] = static_cast<float>(p.segEnd / 100.0);
        auto& strings = tier.stringColumns[i];
        strings[kToneText] = p.tone_text;
        StoreShapeColumns(p, tier.f0Features[i]);
        if (inside) AnalyzeSegmentVoiceQuality(rec, st, en);
        StoreVoiceQualityColumns(rec, tier.f0Features[i], tier.vqFeatures[i]);
        p.pred_sa.clear();
        p.pred_vq.clear();
        p.pred_tone.clear();
        if (inside) LabelNonLexicalUtterance(rec);
        strings[kPredSa] = p.pred_sa;
        strings[kPredDur] = p.pred_dur;
        strings[kPredVq] = p.pred_vq;
        strings[kPredTone] = p.pred_tone;
    }
}

void ExtractSegmentFeatures(FeatExtr& rec) {
    if (nLabelTiers <= 0 || curLabelTier < 0 || curLabelTier >= kLabelTierCount) return;
    ExtractSegmentFeatures(rec, labelTiers[curLabelTier]);
}

void ProcessLastSyllableTones(FeatExtr& rec, const LabelTier& current, LabelTier& target) {
    int count = LabelCount(current);
    if (count == 0 || target.capacity < count) return;
    SegmentProsody& p = rec.prosody;
    for (int i = 0; i < count; ++i) {
        target.filebase[i] = current.filebase[i];
        target.orig_filebase[i] = current.orig_filebase[i];
        target.text1[i] = current.text1[i];
        for (int k = 1; k < kLabelColumnCount; ++k)
            target.labelColumns[i][k] = current.labelColumns[i][k];
        std::string syllable = LastSyllableText(current.text2[i]);
        if (syllable.empty()) syllable = LastSyllableText(current.text1[i]);
        if (!syllable.empty()) target.text2[i] = syllable;

        if (current.text1[i].empty()) continue;
        int st = FrameOfTime(current.ti[i]);
        int en = FrameOfTime(current.tf[i]) - 1;
        p.segStart = FrameOfTime(current.lsti[i]);
        p.segEnd = FrameOfTime(current.lstf[i]);
        if (rec.frameshift > 0) {
            rec.nframes = FrameCount(rec);
            if (st >= 0) AnalyzeSegmentF0(rec, st, en, kLastSyllableMode);
        }
        target.ti[i] = static_cast<float>(p.segStart * kFrameSeconds);
        target.tf[i] = static_cast<float>(p.segEnd * kFrameSeconds);
        if (current.orig_ti[i] != -1) {
            target.orig_ti[i] = current.orig_ti[i] + (target.ti[i] - current.ti[i]);
            target.orig_tf[i] = current.orig_ti[i] + (target.tf[i] - current.ti[i]);
        }
    }
}

void ProcessLastSyllableTones() {
    if (curLabelTier < 0 || curLabelTier + 1 >= kLabelTierCount) return;
    ProcessLastSyllableTones(myFeatExtr[0], labelTiers[curLabelTier], labelTiers[curLabelTier + 1]);
}

}  // namespace kelvora
