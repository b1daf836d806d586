// The engine thread's per-frame work: the ring frames are copied into the
// engine's analysis record, analysed one at a time, and utterances are marked
// by power, each becoming a slot of the utterance table and a label.
#include <algorithm>
#include <cstdint>
#include <string>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extract/power_thresholds.h"
#include "analysis/record/feat_extr.h"
#include "analysis/segment/segment_analysis.h"
#include "analysis/track/post_process.h"
#include "analysis/track/speech_rate.h"
#include "online/engine/peer_notices.h"
#include "online/engine/rec_sound.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kUnset = -10000;
constexpr int kThresholdFrames = 100;   // frames of a run before utterances are looked for
constexpr int kNoiseFirstFrame = 30;    // the noise estimate's frames of the run
constexpr int kPostProcessFrames = 20;  // F0 post-processing and motion trail the analysis
constexpr int kSpeechRateFrames = 128;
constexpr int kSettleFrames = 5;  // a run of frames that ends a burst or a pause count
constexpr int kMsPerFrame = 10;
// Textwav player utterances: analysed from 10 frames before their start, and
// at their end over 104 frames after it (the motion's trail).
constexpr int kPlayerLeadFrames = 10;
constexpr int kPlayerTailFrames = 104;
// A marked fall whose peak time goes to a textwav output.
constexpr float kPeakMinSemitones = 54.0f;
constexpr int kPeakMinFall = 300;  // hundredths of a semitone
constexpr double kPeakMinSeconds = 0.5;

// Codes of the record's voice-activity track.
constexpr int16_t kCodeSilence = 0;
constexpr int16_t kCodeLast = 4;
constexpr int16_t kCodeFirst = 6;
constexpr int16_t kCodePause = 7;
constexpr int16_t kCodeSpeech = 9;
constexpr int16_t kCodeInUtterance = 5;

FeatExtr& AnalysisRecord(int channel) {
    return myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)];
}

int32_t WrapRing(int32_t pos, int32_t length) {
    pos %= length;
    return pos < 0 ? pos + length : pos;
}

// The ring frame `offset` frames from `frame`: utterances run across the
// ring's end like anywhere else.
int RingFrame(const RecSound& r, int frame, int offset) {
    return WrapRing(frame + offset, r.ringSamples / r.frameSamples);
}

int16_t& CodeAt(FeatExtr& rec, int frame) {
    thread_local int16_t none = 0;  // frames outside the track
    if (frame < 0 || frame >= static_cast<int>(rec.voiceActivity.size())) return none = 0;
    return rec.voiceActivity[frame];
}

int TrackValue(const FrameTrack& track, int frame) {
    return frame >= 0 && frame < static_cast<int>(track.size()) ? track[frame] : kUnset;
}

// The tier that receives the engine's labels, or null while it does not exist.
LabelTier* EngineTier(int index) {
    return index >= 0 && index < nLabelTiers && index < kLabelTierCount ? &labelTiers[index]
                                                                        : nullptr;
}

// The seconds of ring frame `frame` in the record.
float FrameTime(const RecSound& r, const FeatExtr& rec, int frame) {
    return rec.sampfreq > 0 ? static_cast<float>(frame) * r.frameSamples / rec.sampfreq : 0.0f;
}

void SetLastLabelEnd(RecSound& r, float end) {
    LabelTier* tier = EngineTier(r.labelTierIndex);
    if (tier == nullptr || tier->nLabels <= 0) return;
    tier->tf[tier->nLabels - 1] = end;
}

double FrameStamp(const RecSound& r, int frame) {
    if (frame < 0 || frame >= static_cast<int>(r.frameSeconds.size())) return 0.0;
    return r.frameSeconds[frame] + r.frameMillis[frame] / 1000.0;
}

// Settles the power thresholds once the run has 100 frames: a configured
// sonorant threshold stays, an unset one is estimated from the run's frames
// 30 to 100.
void SettleThresholds(RecSound& r, FeatExtr& rec, int f) {
    if (rec.options.powerThreshold == kUnset) {
        const int frames = r.ringSamples / r.frameSamples;
        int first = f - (r.runAnalysedFrames - kNoiseFirstFrame);
        int last = f - (r.runAnalysedFrames - kThresholdFrames);
        if (first < 0) first += frames;
        if (last < 0) last += frames;
        EstimatePowerThresholds(rec, first > last ? 0 : first, last);
    }
    r.thresholdsKnown = 1;
    r.peakPower = rec.options.powerThreshold - 100;
}

void StartUtterance(RecSound& r, FeatExtr& rec, int f, int minFrames) {
    const int flagFrame = r.speechFlagPos / r.frameSamples;
    for (int j = 1; j <= minFrames; ++j) {
        const int k = RingFrame(r, flagFrame, -j);
        r.speechFlags[k] = 1;
        CodeAt(rec, k) = kCodeSpeech;
    }
    const int preFrames = rec.options.preRoll / kMsPerFrame;
    const int start = RingFrame(r, f, -minFrames - preFrames);
    CodeAt(rec, start) = kCodeFirst;
    for (int j = 1; j < preFrames; ++j) CodeAt(rec, RingFrame(r, start, j)) = kCodePause;
    r.inUtterance = 1;

    UtteranceSlot& slot = r.utterances[r.uttSlot];
    slot.startFrame = start;
    slot.endFrame = -1;
    slot.startTime = static_cast<float>(start + r.processedFrames - f - r.analysisLag) *
                     r.frameSamples / r.sampleRate;
    slot.startStamp = FrameStamp(r, start);

    if (LabelTier* tier = EngineTier(r.labelTierIndex))
        tier->InsertLabel(FrameTime(r, rec, start), FrameTime(r, rec, f), tier->nLabels,
                          tier->baseName);
}

void EndUtterance(RecSound& r, FeatExtr& rec, int f, int pauseFrames) {
    const int a = pauseFrames - rec.options.afterRoll / kMsPerFrame;
    UtteranceSlot& slot = r.utterances[r.uttSlot];
    // The slot's end frame is negative when the pause crossed the ring's end
    // (the segment analysis adds the ring); the label and the codes take the
    // ring frame.
    const int end = RingFrame(r, f, -a);
    slot.endFrame = f - a;
    slot.endTime =
        static_cast<float>(r.processedFrames - a - r.analysisLag) * r.frameSamples / r.sampleRate;
    slot.endStamp = FrameStamp(r, end);
    SetLastLabelEnd(r, FrameTime(r, rec, end));
    if (r.processSegment == 1) r.ProcessSegment(r.uttSlot);
    r.uttSlot = (r.uttSlot + 1) % kUtteranceSlots;
    r.uttCount += 1;
    for (int j = 0; j < a; ++j) CodeAt(rec, RingFrame(r, f, -j)) = kCodeSilence;
    CodeAt(rec, end) = kCodeLast;
    r.aboveCount = 0;
    r.belowCount = 0;
    r.peakPower = rec.options.powerAfThreshold - 100;
    r.inUtterance = 0;
}

// Marks frame f by its whole-band power against "[power af threshold]".
void DetectUtterance(RecSound& r, FeatExtr& rec, int f) {
    if (r.thresholdsKnown == 0 && r.runAnalysedFrames > kThresholdFrames)
        SettleThresholds(r, rec, f);
    if (r.thresholdsKnown == 0) {
        CodeAt(rec, f) = kCodeSilence;
        return;
    }
    const FeatExtrOptions& o = rec.options;
    const int minFrames = o.minUtteranceDur / kMsPerFrame;
    const int pauseFrames = o.pauseDur / kMsPerFrame;
    const int p = RingFrame(r, f, -1);
    const int power = TrackValue(rec.power, f);
    if (power > o.powerAfThreshold) {
        r.peakPower = std::max(r.peakPower, power);
        r.aboveCount += 1;
        if (r.aboveCount >= minFrames) {
            CodeAt(rec, f) = kCodeSpeech;
            if (CodeAt(rec, p) < 1) StartUtterance(r, rec, f, minFrames);
        }
        if (r.aboveCount > kSettleFrames) r.belowCount = 0;
    } else {
        if (r.inUtterance == 1 &&
            (CodeAt(rec, p) >= kCodeInUtterance || TrackValue(rec.power, p) == kUnset)) {
            SetLastLabelEnd(r, FrameTime(r, rec, RingFrame(r, f, -kPostProcessFrames)));
            if (r.belowCount < pauseFrames) {
                CodeAt(rec, f) = kCodePause;
                r.belowCount += 1;
            } else {
                EndUtterance(r, rec, f, pauseFrames);
            }
        } else {
            CodeAt(rec, f) = kCodeSilence;
            r.belowCount += 1;
        }
        if (r.belowCount > kSettleFrames && r.aboveCount < minFrames) r.aboveCount = 0;
    }
    if (r.aboveCount > kSettleFrames && r.inUtterance == 1)
        SetLastLabelEnd(r, FrameTime(r, rec, RingFrame(r, f, -kPostProcessFrames)));
    r.speechFlags[r.speechFlagPos / r.frameSamples] = static_cast<int16_t>(r.inUtterance.load());
    if (f > kSpeechRateFrames) EstimateSpeechRate(rec, f - kSpeechRateFrames, f);
}

bool DetectsByPower(const RecSound& r) {
    switch (r.input.format) {
        case kFormatWav:
        case kFormatMic:
        case kFormatSpeex:
        case kFormatArray:
        case kFormatWav48:
        case kFormatWav80:
            return true;
        case kFormatWav16:
            return r.inputAsynchronous != 1;
        default:
            return false;
    }
}

// Asynchronous wav16 input brings its utterance boundaries as frame flags.
void FollowReceivedFlags(RecSound& r, FeatExtr& rec) {
    const int e = r.analysisPos / r.frameSamples;
    if (e < 0 || e >= static_cast<int>(r.speechFlags.size())) return;
    const int g = r.speechFlags[e];
    LabelTier* tier = EngineTier(r.labelTierIndex);
    UtteranceSlot& slot = r.utterances[r.uttSlot];
    if (g > 0 && r.prevSpeechFlag <= 0) {
        r.inUtterance = 1;
        slot.startFrame = slot.endFrame = e;
        slot.startTime = static_cast<float>(r.processedFrames) * r.frameSamples / r.sampleRate;
        slot.startStamp = FrameStamp(r, e);
        if (tier != nullptr)
            tier->InsertLabel(FrameTime(r, rec, e), FrameTime(r, rec, e), tier->nLabels,
                              tier->baseName);
    } else if (g > 0) {
        SetLastLabelEnd(r, FrameTime(r, rec, e));
    } else if (r.prevSpeechFlag > 0) {
        slot.endFrame = e - 1;
        slot.endTime = static_cast<float>(r.processedFrames) * r.frameSamples / r.sampleRate;
        slot.endStamp = FrameStamp(r, e - 1);
        SetLastLabelEnd(r, FrameTime(r, rec, e));
        if (r.processSegment == 1) r.ProcessSegment(r.uttSlot);
        r.uttSlot = (r.uttSlot + 1) % kUtteranceSlots;
        r.uttCount += 1;
        r.inUtterance = 0;
    }
    r.prevSpeechFlag = g;
}

// The -2 notice of a textwav player utterance, once for status 1 and once for 3.
void NotifyAnalysed(RecSound& r, int f, int s, const char* when) {
    PlayerUtteranceTable& t = r.playerUtterances;
    const int i = t.analysisIndex;
    PlayerUtteranceSlot& player = t.slots[i];
    if (player.status != 1 && player.status != 3) return;
    SendIdNotice(r.input, kAnalysedNotice, player.id);
    player.status += 1;
    LogSocketNotice(r, "-2 sent (process frame: %s): id <%d> status <%d> [%d %d %d] (%d (%d) %d)\n",
                    when, player.id, player.status, i, t.receivedCount.load(), t.playIndex.load(),
                    f, s, r.utterances[i].endFrame);
}

// The time from a segment's start to its F0 peak ("%d" ms) when the segment
// ends in a marked fall: a high peak, a deep fall after it and more than
// half a second of speech; otherwise empty.
std::string PeakTimeText(const RecSound& r, const FeatExtr& rec, int s, int e) {
    const SegmentProsody& p = rec.prosody;
    const double frameSeconds = r.frameSamples / static_cast<double>(r.sampleRate);
    if (p.f0_max <= kPeakMinSemitones || p.f0_peakfall <= kPeakMinFall ||
        (e - s) * frameSeconds <= kPeakMinSeconds)
        return {};
    return std::to_string(static_cast<int>(p.f0_peakpos * frameSeconds * 1000.0));
}

// Textwav input: the player's utterance being analysed gets its F0 and
// motion every "[input player delay]" / 10 frames, the -2 notice once that
// much of it has been analysed, and at its last frame the whole range with
// the peak-time notice to a textwav output and the -2 notice.
void FollowPlayerUtterance(RecSound& r, FeatExtr& rec, int f) {
    const int i = r.playerUtterances.analysisIndex;
    const UtteranceSlot& utt = r.utterances[i];
    const int s = std::max(utt.startFrame - kPlayerLeadFrames, 0);
    const int step = r.inputPlayerDelayMs / kMsPerFrame;
    if (f > s && step > 0 && (f - s) % step == 0) {
        PostProcessF0(rec, s, f);
        rec.GenerateSpeechMotion(s, f);
    }
    if (f - s == step) NotifyAnalysed(r, f, s, "initial 200ms");
    if (f != utt.endFrame) return;
    const int frames = r.ringSamples / r.frameSamples;
    const int e = std::min(utt.endFrame + kPlayerTailFrames, frames - 1);
    PostProcessF0(rec, s, e);
    rec.GenerateSpeechMotion(s, e);
    if (r.output.format == kFormatTextWav) {
        AnalyzeSegmentVoiceQuality(rec, s, e);
        SendTextNotice(r.output, kPeakTimeNotice, PeakTimeText(r, rec, s, e));
    }
    NotifyAnalysed(r, f, s, "last frame");
}

// Textwav input: the analysis moves to the next player utterance where the
// received frame numbers start again.
void AdvancePlayerAnalysis(RecSound& r, int passedFrame, int nextFrame) {
    PlayerUtteranceTable& t = r.playerUtterances;
    const auto number = [&r](int k) {
        return k >= 0 && k < static_cast<int>(r.frameNumbers.size()) ? r.frameNumbers[k] : 0;
    };
    if (number(passedFrame) > 0 && number(nextFrame) == 0 && t.analysisIndex != t.receivedCount)
        t.analysisIndex = (t.analysisIndex + 1) % kUtteranceSlots;
}

}  // namespace

bool RecSound::CopyRingFrame() {
    if (frameSamples <= 0 || ringSamples <= 0 || channelRings.empty()) return false;
    const bool echo = echoCanceller == 1;
    int32_t ready = (echo ? echoPos.load() : ringbuf_reccnt.load()) - copyPos;
    if (ready < -ringSamples / 2) ready += ringSamples;
    if (ready < frameSamples) return false;
    FeatExtr& rec = AnalysisRecord(channel);
    FeatExtr& other = AnalysisRecord(channel == 0 ? 1 : 0);
    const bool stereo = inputChannels == 2 && channelRings.size() >= 2;
    const size_t need = static_cast<size_t>(ringSamples);
    if (rec.samples.size() < need || rec.samples2.size() < need) return false;
    const bool toOther = stereo && other.samples.size() >= need && (channel == 0 || channel == 1);
    const int32_t from = copyPos, to = recordPos;
    for (int i = 0; i < frameSamples; ++i) {
        const size_t s = static_cast<size_t>(WrapRing(from + i, ringSamples));
        const size_t d = static_cast<size_t>(WrapRing(to + i, ringSamples));
        rec.samples[d] = echo ? echoRing1[s] : channelRings[0][s];
        rec.samples2[d] = channelRings[0][s];
        if (stereo) {
            rec.samples2[d] = echo ? echoRing2[s] : channelRings[1][s];
            if (toOther) other.samples[d] = echo ? echoRing2[s] : channelRings[1][s];
        }
    }
    recordPos = WrapRing(to + frameSamples, ringSamples);
    copyPos = WrapRing(from + frameSamples, ringSamples);
    return true;
}

int32_t RecSound::ReadySpan() const {
    if (input.format == kFormatTextWav || inputAsynchronous == 1)
        return speechFlagPos != ringbuf_reccnt ? frameSamples : 0;
    const bool networkWave = (input.format == kFormatWav16 || input.format == kFormatWav48 ||
                              input.format == kFormatWav80) &&
                             input.connected == 1;
    const bool echoEnd = (echoCanceller == 1 || input.format == kFormatSsep) && !networkWave;
    int32_t span = (echoEnd ? echoPos.load() : ringbuf_reccnt - frameSamples) - speechFlagPos;
    if (span < -ringSamples / 2) span += ringSamples;
    return span;
}

void RecSound::CleanUpRingLabels() {
    // Labels go to labelTierIndex, so that is where they are taken back: a
    // numbered engine never deletes the labels of another tier.
    LabelTier* tier = EngineTier(labelTierIndex);
    if (tier == nullptr || frameSamples <= 0) return;
    const int frame = speechFlagPos / frameSamples;
    for (int i = 0; i < tier->nLabels; ++i) {
        if (static_cast<int>(tier->ti[i] * sampleRate) / frameSamples == frame) {
            tier->DeleteLabel(i);
            return;
        }
    }
}

int RecSound::ProcessFrame() {
    analysisLag = 1;
    if (frameSamples <= 0 || ringSamples <= 0) return 0;
    FeatExtr& rec = AnalysisRecord(channel);
    const int frames = ringSamples / frameSamples;
    if (input.format == kFormatWav16 && inputAsynchronous == 1) FollowReceivedFlags(*this, rec);
    bool analysed = false;
    if (saveParam > 0 && input.format != kFormatNone &&
        rec.samples.size() >= static_cast<size_t>(ringSamples)) {
        analysisFrame = WrapRing(analysisPos / frameSamples - analysisLag, frames);
        const int f = analysisFrame;
        AnalyzeOnlineFrame(rec, rec.samples.data(), ringSamples, f);
        if (input.format == kFormatTextWav) {
            FollowPlayerUtterance(*this, rec, f);
        } else if (f > kPostProcessFrames) {
            PostProcessF0(rec, f - kPostProcessFrames, f);
            rec.GenerateSpeechMotion(f - kPostProcessFrames, f);
        }
        ++runAnalysedFrames;
        if (DetectsByPower(*this)) DetectUtterance(*this, rec, f);
        analysed = true;
    }
    const int passedFrame = analysisPos / frameSamples;
    processedFrames += 1;
    speechFlagPos = WrapRing(speechFlagPos + frameSamples, ringSamples);
    analysisPos = WrapRing(analysisPos + frameSamples, ringSamples);
    if (analysed && input.format == kFormatTextWav)
        AdvancePlayerAnalysis(*this, passedFrame, analysisPos / frameSamples);
    return 0;
}

}  // namespace kelvora
