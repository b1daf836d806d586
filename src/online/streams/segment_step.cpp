// The online segment analysis: each finished utterance is measured (F0
// contour, voice quality, non-lexical label), and the results go into its
// slot, to an fsync peer and into its label.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/segment/segment_analysis.h"
#include "online/engine/peer_notices.h"
#include "online/engine/rec_sound.h"
#include "online/streams/segment_result.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

// Measures one finished utterance and publishes what was found. ProcessSegment takes the frame
// bounds from a slot, clears the old result texts and runs the F0, voice quality and labelling
// steps, which share the record's prosody block. PublishSegmentResult then fills the slot, sends a
// line to an fsync peer and completes the tier's last label. It runs even when the bounds allow no
// analysis, so the slot is updated either way.
constexpr float kMissing = -10000.0f;
// The intention label of an undecided segment: a full-width question mark.
constexpr char kUndecided[] = "\x81\x48";

FeatExtr& RecordOf(int channel) {
    return myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)];
}

LabelTier* TierOf(int index) {
    return index >= 0 && index < nLabelTiers && index < kLabelTierCount ? &labelTiers[index]
                                                                        : nullptr;
}

// Copies `text` into a fixed field, cut to fit and terminated.
template <size_t N>
void SetField(char (&field)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    // std::string::copy writes no terminator, hence the explicit one in the place kept free by N -
    // 1.
    text.copy(field, n);
    field[n] = '\0';
}

// The dash keeps the number of fields in the space-separated result line constant.
std::string OrDash(const std::string& s) {
    return s.empty() ? "-" : s;
}

// How far the analysis moved a bound inward, in frames around the ring.
int Moved(int delta, int frames) {
    // In a ring of 1000 frames, a start moved from 995 to 5 gives -990, which becomes 10.
    return delta < 0 ? delta + frames : delta;
}

}  // namespace

int16_t FeatureColumnValue(float measure) {
    // Tested before scaling, since -10000 * 100 would be limited to -32768 and no longer read as
    // missing. Other values are limited before the cast: 1.25 gives 125, while 400 gives 32767.
    if (measure == kMissing) return static_cast<int16_t>(kMissing);
    const double v = std::round(static_cast<double>(measure) * 100.0);  // half away from zero
    return static_cast<int16_t>(std::clamp(v, double{std::numeric_limits<int16_t>::min()},
                                           double{std::numeric_limits<int16_t>::max()}));
}

std::array<int16_t, kSegmentColumns> SegmentFeatureColumns(const SegmentProsody& p) {
    // The fifth column repeats the first part's slope where the label files
    // keep it.
    const float measures[kSegmentColumns] = {p.f0avg2a, p.f0tgt2a, p.f0slp2a, p.f0tgt3c, p.f0slp2a,
                                             p.f0avg2b, p.f0tgt2b, p.f0slp2b, p.f0prev};
    std::array<int16_t, kSegmentColumns> columns{};
    for (int k = 0; k < kSegmentColumns; ++k) columns[k] = FeatureColumnValue(measures[k]);
    return columns;
}

void PublishSegmentResult(RecSound& r, FeatExtr& rec, int slotIndex, int s, int e) {
    SegmentProsody& p = rec.prosody;
    const int frames = std::max(rec.nframes, 1);
    const std::string label = OrDash(p.pred_sa);
    const std::string results[3] = {OrDash(p.pred_dur), OrDash(p.pred_tone), OrDash(p.pred_vq)};
    std::fprintf(stderr, "[Process Segment] %d %d %s %s %s %s\n", p.segStart, p.segEnd,
                 label.c_str(), results[0].c_str(), results[1].c_str(), results[2].c_str());

    // For bounds 100 to 200 refined to 104 to 190, ds is 4 and de is 10. Both count inward, so
    // below one is added to the start time and the other subtracted from the end time.
    const int ds = Moved(p.segStart - s, frames);
    const int de = Moved(e - p.segEnd, frames);
    UtteranceSlot& slot = r.utterances[slotIndex];
    char line[UtteranceSlot::kTextWidth];
    std::snprintf(line, sizeof line, "%d %d %s %s %s %s\n", ds, de, label.c_str(),
                  results[0].c_str(), results[1].c_str(), results[2].c_str());
    SetField(slot.resultText, line);
    if (r.input.format == kFormatFsync) SendTextBlock(r.input, slot.resultText);

    const float frameSeconds = r.sampleRate > 0 ? r.frameSamples / r.sampleRate : 0.0f;
    slot.refinedStart = slot.startTime + ds * frameSeconds;
    slot.refinedEnd = slot.endTime - de * frameSeconds;
    SetField(slot.intention, label);
    for (int k = 0; k < 3; ++k) SetField(slot.results[k], results[k]);

    // An empty label has become "-" by now and so counts as decided. The peer's line has already
    // gone out with the mark; only the slot and the tier are blanked, and the slot keeps
    // results[0].
    const bool undecided = label == kUndecided;
    if (undecided) {
        slot.intention[0] = '\0';
        slot.results[1][0] = '\0';
        slot.results[2][0] = '\0';
    } else {
        r.resultTick = 0;
    }

    LabelTier* tier = TierOf(r.labelTierIndex);
    if (tier == nullptr || tier->nLabels <= 0) return;
    // The results go to the last label, so the utterance's label must be the newest in the tier
    // when this runs.
    const int i = tier->nLabels - 1;
    const float recFrame = rec.sampfreq > 0 ? r.frameSamples / rec.sampfreq : 0.0f;
    tier->ti[i] = s * recFrame;
    tier->tf[i] = e * recFrame;
    tier->lsti[i] = p.segStart * recFrame;
    tier->lstf[i] = p.segEnd * recFrame;
    tier->text2[i] = label;
    for (int k = 0; k < 3; ++k) tier->labelColumns[i][k + 1] = results[k];
    const auto columns = SegmentFeatureColumns(p);
    // Column 0 is left untouched; the nine values fill columns 1 to 9.
    std::copy(columns.begin(), columns.end(), tier->f0Features[i].begin() + 1);
    if (undecided) {
        tier->text1[i].clear();
        tier->text2[i].clear();
        for (int k = 1; k < kLabelColumnCount; ++k) tier->labelColumns[i][k].clear();
    }
}

int RecSound::ProcessSegment(int slotIndex) {
    FeatExtr& rec = RecordOf(channel);
    // The remainder of a negative number is negative in C++, so the size is added and the
    // remainder taken again: with 10 slots, -1 becomes 9.
    const int index = ((slotIndex % kUtteranceSlots) + kUtteranceSlots) % kUtteranceSlots;
    const UtteranceSlot& slot = utterances[index];
    const int frames = rec.frameshift > 0 ? rec.nstotal / rec.frameshift : 0;
    const int s = slot.startFrame;
    int e = slot.endFrame;
    if (s < 0 || e > frames || e - 1 < 0) {
        std::fprintf(stderr, "segment_nfi[%d]=%d; ti=%.3f; nff=%d; tf=%.3f\n", index, s,
                     slot.startTime, e, slot.endTime);
        // An end at or below 0 is moved up by one ring length: with 1000 frames, 0 becomes 1000
        // and -20 becomes 980.
        if (e - 1 < 0) e += frames;
    }
    e -= analysisLag;

    SegmentProsody& p = rec.prosody;
    // Preset to the unrefined bounds, so that without an analysis both movements come out as 0.
    p.segStart = s;
    p.segEnd = e;
    // The record is reused, so texts left from the previous segment would otherwise be published
    // for this one.
    for (std::string* text : {&p.pred_sa, &p.pred_dur, &p.pred_tone, &p.pred_vq, &p.tone_text})
        text->clear();
    if (s < e && s >= 0) {
        rec.nframes = frames;
        AnalyzeSegmentF0(rec, s, e, rec.options.estimateLastSyll);
        // Uses the bounds as they stand in the prosody block after the F0 step, not s and e, so
        // the F0 step has to run first.
        AnalyzeSegmentVoiceQuality(rec, p.segStart, p.segEnd);
        LabelNonLexicalUtterance(rec);
    } else {
        std::fprintf(stderr,
                     "[Process Segment] Error: utterance end time < utterance start time !!\n");
    }
    PublishSegmentResult(*this, rec, index, s, e);
    return 0;
}

}  // namespace kelvora
