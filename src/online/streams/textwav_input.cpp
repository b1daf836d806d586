// The text-and-wave player protocol: the player announces each utterance
// (id, duration, text), sends its audio, labels it, ends it, and reports
// which utterance it plays or stops. The engine keeps the player's
// utterances in the player table (the slot being written and the slot being
// played) and their frames in the utterance table's slot of the same index.
#include "online/streams/textwav_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/frame/track_values.h"
#include "analysis/record/feat_extr.h"
#include "online/engine/peer_notices.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int32_t kTextPacket = -1, kTextPacketAlt = -101, kLabelPacket = -11, kEndPacket = -9,
                  kStatusPacket = -2, kStopPacket = -6;
constexpr size_t kTextLineMax = 312;
constexpr int kEndAdvanceFrames = 100;
constexpr int kRobotEndBackFrames = 30;  // robots 13 and 14 end their utterances earlier
constexpr int kPlayTailFrames = 102;
constexpr int kStopFramesLeft = 160;
constexpr int kFadeStartFrames = 10, kFadeFrames = 10, kStopCutFrames = 50;
constexpr int kStatusPauseMs = 20;
constexpr int kStatusPlaying = 2, kStatusStopped = 6;
constexpr int kMotionRest = 127;  // the actuators' rest value

int32_t Int32At(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int Slot(int i) {
    return ((i % kUtteranceSlots) + kUtteranceSlots) % kUtteranceSlots;
}

int Frames(const RecSound& r) {
    return r.frameSamples > 0 ? r.ringSamples / r.frameSamples : 0;
}

int WriteFrame(const RecSound& r) {
    return r.frameSamples > 0 ? r.ringbuf_reccnt / r.frameSamples : 0;
}

// The time of the write position: frames counted since the period began.
float WriteTime(const RecSound& r) {
    return r.sampleRate > 0 ? r.frameCounter * r.frameSamples / r.sampleRate : 0.0f;
}

LabelTier* EngineTier(const RecSound& r) {
    return r.labelTierIndex >= 0 && r.labelTierIndex < nLabelTiers ? &labelTiers[r.labelTierIndex]
                                                                   : nullptr;
}

FeatExtr& EngineRecord(const RecSound& r) {
    return myFeatExtr[std::clamp(r.channel, 0, kAnalysisRecords - 1)];
}

// Scales the samples at ring position `at` by `gain`: every channel ring, the
// echo-cancelled rings and the analysis record's waveforms at the same place
// (the record keeps the ring's positions, offset by what lies between the
// copy and the record positions).
void ScaleSampleAt(RecSound& r, FeatExtr& rec, int at, double gain) {
    const auto scale = [gain](int16_t& v) { v = static_cast<int16_t>(v * gain); };
    const auto i = static_cast<size_t>(at);
    for (std::vector<int16_t>& ring : r.channelRings) scale(ring[i]);
    scale(r.echoRing1[i]);
    scale(r.echoRing2[i]);
    const int32_t offset = r.recordPos - r.copyPos;
    const auto d =
        static_cast<size_t>(((at + offset) % r.ringSamples + r.ringSamples) % r.ringSamples);
    if (d < rec.samples.size()) scale(rec.samples[d]);
    if (d < rec.samples2.size()) scale(rec.samples2[d]);
}

// Scales a whole ring frame (see ScaleSampleAt).
void ScaleFrame(RecSound& r, FeatExtr& rec, int frame, double gain) {
    for (int i = 0; i < r.frameSamples; ++i)
        ScaleSampleAt(r, rec, frame * r.frameSamples + i, gain);
}

// Brings the record's actuator tracks at ring frame `frame` towards their
// rest value: `gain` 1 keeps them, 0 puts them at rest. Missing values stay.
void FadeMotionFrame(const RecSound& r, FeatExtr& rec, int frame, double gain) {
    const int frames = r.ringSamples / r.frameSamples;
    const int32_t offset = (r.recordPos - r.copyPos) / r.frameSamples;
    const auto f = static_cast<size_t>(((frame + offset) % frames + frames) % frames);
    for (FrameTrack& track : rec.motion.motiontracks) {
        if (f >= track.size() || track[f] == kUndefinedTrackValue) continue;
        track[f] = static_cast<int16_t>(std::lround(kMotionRest + (track[f] - kMotionRest) * gain));
    }
}

// The "[debug]" 6 line of a -9, -2 or -6 packet: the player slot it concerns.
void LogPlayerSlot(const RecSound& r, int32_t type, int slot) {
    const PlayerUtteranceSlot& p = r.playerUtterances.slots[static_cast<size_t>(slot)];
    const UtteranceSlot& u = r.utterances[static_cast<size_t>(slot)];
    LogSocketNotice(r, "%d received : slot [%d] id [%d] status [%d] frames [%d %d]\n", type, slot,
                    p.id, p.status, u.startFrame, u.endFrame);
}

// A line of the packet from `from`: up to a line feed or NUL, at most `max`
// bytes; `next` is where the following line starts.
std::string LineAt(const uint8_t* packet, int bytes, size_t from, size_t max, size_t& next) {
    size_t end = from;
    while (end < static_cast<size_t>(bytes) && end - from < max && packet[end] != '\n' &&
           packet[end] != '\0')
        ++end;
    next = end < static_cast<size_t>(bytes) && packet[end] == '\n' ? end + 1 : end;
    return std::string(reinterpret_cast<const char*>(packet + from), end - from);
}

// Writes the label at the tier's count; `commit` counts it in.
void PutLabel(LabelTier& tier, float ti, float tf, bool commit,
              const std::function<void(int)>& fill) {
    const int at = tier.nLabels;
    tier.InsertLabel(ti, tf, at, tier.baseName);
    if (tier.nLabels <= at) return;
    fill(at);
    if (!commit) tier.nLabels = at;
}

void OnText(RecSound& r, const uint8_t* packet, int bytes) {
    const int w = Slot(r.playerUtterances.receivedCount);
    PlayerUtteranceSlot& p = r.playerUtterances.slots[static_cast<size_t>(w)];
    p.id = Int32At(packet + 4);
    const int32_t durationMs = Int32At(packet + 8);
    p.durationMs = durationMs;
    size_t next = 12;
    const std::string first = LineAt(packet, bytes, 12, kTextLineMax, next);
    const std::string second = LineAt(packet, bytes, next, kTextLineMax, next);
    UtteranceSlot& u = r.utterances[static_cast<size_t>(w)];
    const size_t n = std::min(first.size(), sizeof u.text - 1);
    std::memcpy(u.text, first.data(), n);
    u.text[n] = '\0';
    if (LabelTier* tier = EngineTier(r)) {
        const float start = WriteTime(r);
        PutLabel(*tier, start, start + durationMs / 1000.0f, false, [&](int at) {
            tier->text1[static_cast<size_t>(at)] = first;
            tier->stringColumns[static_cast<size_t>(at)][0] = std::to_string(p.id);
            tier->stringColumns[static_cast<size_t>(at)][1] = second;
        });
    }
    LogSocketNotice(r, "\n-1 received : id [%d] dur [%d] text [%s] ((%d) %d %d)\n", p.id,
                    durationMs, first.c_str(), w, WriteFrame(r), r.frameCounter.load());
}

struct LabelWordRule {
    const char* word;
    const char* label2;
    const char* label4;
    const char* label5;
};
constexpr LabelWordRule kWordRules[] = {
    {"surprise", "su", "2", "1"},   {"shock", "su", "1", "1"},    {"happiness", "wr", "1", "0"},
    {"admiration", "wr", "1", "0"}, {"serenity", "wr", "1", "0"},
};
// Laughter at the start of text1, longest first (UTF-8; compared in CP932).
constexpr LabelWordRule kLaughRules[] = {
    {"フフフフ", "wr", "2", "2"}, {"ハハハハ", "wr", "2", "2"}, {"フフフ", "wr", "2", "1"},
    {"ハハハ", "wr", "2", "1"},   {"フフ", "wr", "1", "0"},     {"ハハ", "wr", "1", "0"},
};

// The label columns label2, label4 and label5 that text1 and the label word give.
void ApplyLabelWord(std::array<std::string, kLabelColumnCount>& columns, const std::string& text1,
                    const std::string& word) {
    auto set = [&](const LabelWordRule& rule) {
        columns[2] = rule.label2;
        columns[4] = rule.label4;
        columns[5] = rule.label5;
    };
    for (const LabelWordRule& rule : kWordRules)
        if (word == rule.word) set(rule);
    static const std::vector<std::string> laughs = [] {
        std::vector<std::string> v;
        for (const LabelWordRule& rule : kLaughRules) v.push_back(text::Utf8ToCp932(rule.word));
        return v;
    }();
    for (size_t k = 0; k < laughs.size(); ++k)
        if (text1.starts_with(laughs[k])) {
            set(kLaughRules[k]);
            break;
        }
    static const std::string filler = text::Utf8ToCp932("えっと");
    if (text1 == filler) columns[2].clear();
}

void OnLabel(RecSound& r, const uint8_t* packet, int bytes) {
    LabelTier* tier = EngineTier(r);
    if (tier == nullptr) return;
    const std::string line(reinterpret_cast<const char*>(packet + 4),
                           strnlen(reinterpret_cast<const char*>(packet + 4),
                                   static_cast<size_t>(std::max(bytes - 4, 0))));
    std::vector<std::string> fields;
    size_t from = 0;
    while (fields.size() < 5) {
        const size_t tab = line.find('\t', from);
        fields.push_back(
            line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
    }
    fields.resize(5);
    for (std::string& f : fields)
        while (!f.empty() && (f.back() == '\n' || f.back() == '\r')) f.pop_back();
    const float t = WriteTime(r);
    const float ti = t + std::atoi(fields[0].c_str()) / 1000.0f;
    const float tf = t + std::atoi(fields[1].c_str()) / 1000.0f;
    PutLabel(*tier, ti, tf, true, [&](int at) {
        tier->text1[static_cast<size_t>(at)] = fields[2];
        tier->text2[static_cast<size_t>(at)] = fields[3];
        ApplyLabelWord(tier->labelColumns[static_cast<size_t>(at)], fields[2], fields[4]);
    });
    const PlayerUtteranceSlot& p =
        r.playerUtterances.slots[static_cast<size_t>(Slot(r.playerUtterances.receivedCount))];
    LogSocketNotice(r, "-11 received : id [%d] dur [%d] text [%s] kana [%s] label [%s]\n", p.id,
                    p.durationMs, fields[2].c_str(), fields[3].c_str(), fields[4].c_str());
}

void OnEnd(RecSound& r) {
    const int w = Slot(r.playerUtterances.receivedCount);
    const int frames = Frames(r);
    if (frames <= 0) return;
    int end = WriteFrame(r) - 1;
    if (r.robot.format == 13 || r.robot.format == 14) end -= kRobotEndBackFrames;
    r.utterances[static_cast<size_t>(w)].endFrame = (end % frames + frames) % frames;
    r.playerUtterances.slots[static_cast<size_t>(w)].lastFrame =
        r.utterances[static_cast<size_t>(w)].endFrame;
    r.playerUtterances.slots[static_cast<size_t>(w)].audioDone = 1;
    LogPlayerSlot(r, kEndPacket, w);
    // The pause after the utterance: silent frames with consecutive frame
    // numbers, in the rings and in the analysis record.
    FeatExtr& rec = EngineRecord(r);
    int frame = WriteFrame(r);
    int32_t number = r.frameNumbers[static_cast<size_t>(frame > 0 ? frame - 1 : frames - 1)];
    for (int k = 0; k < kEndAdvanceFrames; ++k) {
        r.frameNumbers[static_cast<size_t>(frame)] = ++number;
        if (!r.channelRings.empty()) ScaleFrame(r, rec, frame, 0.0);
        frame = frame + 1 >= frames ? 0 : frame + 1;
    }
    r.ringbuf_reccnt = frame * r.frameSamples;
    r.frameCounter += kEndAdvanceFrames;
    const int n = Slot(w + 1);
    PlayerUtteranceSlot& next = r.playerUtterances.slots[static_cast<size_t>(n)];
    next.id = next.status = next.lastFrame = -1;
    next.audioDone = 0;
    r.utterances[static_cast<size_t>(n)].startFrame = -1;
    r.utterances[static_cast<size_t>(n)].endFrame = -1;
    r.playerUtterances.receivedCount = n;
}

int SlotLength(const RecSound& r, int slot) {
    const UtteranceSlot& u = r.utterances[static_cast<size_t>(slot)];
    const int frames = Frames(r);
    if (u.startFrame < 0 || u.endFrame < 0 || frames <= 0) return 0;
    return ((u.endFrame - u.startFrame) % frames + frames) % frames;
}

void OnStatus(RecSound& r, const uint8_t* packet) {
    const int32_t target = Int32At(packet + 4);
    r.playerFramesLeft = 0;
    sys::SleepMs(kStatusPauseMs);
    PlayerUtteranceTable& t = r.playerUtterances;
    const int played = Slot(t.playIndex);
    const int written = Slot(t.receivedCount);
    int found = -1;
    if (target > t.slots[static_cast<size_t>(played)].id) {
        for (int k = played;; k = Slot(k + 1)) {
            if (t.slots[static_cast<size_t>(k)].id == target) found = k;
            if (found >= 0 || k == written) break;
        }
    } else {
        for (int step = 0; step < kUtteranceSlots && found < 0; ++step) {
            const int k = Slot(played - step);
            if (t.slots[static_cast<size_t>(k)].id == target) found = k;
        }
    }
    if (found < 0) {
        LogPlayerSlot(r, kStatusPacket, played);
        return;
    }
    t.playIndex = found;
    t.slots[static_cast<size_t>(found)].status = kStatusPlaying;
    r.playerFramesLeft = SlotLength(r, found) + kPlayTailFrames;
    const int start = r.utterances[static_cast<size_t>(found)].startFrame;
    if (start >= 0) r.ringbuf_playcnt = start * r.frameSamples;
    LogPlayerSlot(r, kStatusPacket, found);
}

void OnStop(RecSound& r) {
    if (r.playerFramesLeft > kStopFramesLeft) r.playerFramesLeft = kStopFramesLeft;
    const int p = Slot(r.playerUtterances.playIndex);
    r.playerUtterances.slots[static_cast<size_t>(p)].status = kStatusStopped;
    const int frames = Frames(r);
    const int S = r.frameSamples;
    if (frames <= 0 || r.channelRings.empty()) {
        LogPlayerSlot(r, kStopPacket, p);
        return;
    }
    UtteranceSlot& u = r.utterances[static_cast<size_t>(p)];
    const int play = r.ringbuf_playcnt / S;
    const int fadeFrom = play + kFadeStartFrames;
    int silentTo = fadeFrom + kFadeFrames;
    if (u.endFrame >= 0)
        silentTo = std::max(silentTo, play + ((u.endFrame - play) % frames + frames) % frames + 1);
    // The audio fades out linearly over 10 frames and is silent to the end of
    // the segment; the motion comes to rest a tenth per frame over the same frames.
    FeatExtr& rec = EngineRecord(r);
    for (int f = fadeFrom; f < silentTo; ++f) {
        const int k = f - fadeFrom;
        const int frame = f % frames;
        for (int i = 0; i < S; ++i) {
            const int n = k * S + i;
            const double gain =
                n < kFadeFrames * S ? 1.0 - static_cast<double>(n) / (kFadeFrames * S) : 0.0;
            ScaleSampleAt(r, rec, frame * S + i, gain);
        }
        FadeMotionFrame(r, rec, frame,
                        std::max(0.0, 1.0 - static_cast<double>(k + 1) / kFadeFrames));
    }
    u.endFrame = (play + kStopCutFrames) % frames;
    LogPlayerSlot(r, kStopPacket, p);
}

}  // namespace

void BeginPlayerAudio(RecSound& r) {
    const int w = Slot(r.playerUtterances.receivedCount);
    UtteranceSlot& u = r.utterances[static_cast<size_t>(w)];
    u.startFrame = WriteFrame(r);
    const clock::WallTime now = clock::NowWall();
    u.startStamp = static_cast<double>(now.seconds) + now.ms / 1000.0;
}

void HandleTextWavPacket(RecSound& r, const uint8_t* packet, int bytes) {
    if (bytes < 8) return;
    switch (Int32At(packet)) {
        case kTextPacket:
        case kTextPacketAlt:
            if (bytes > 12) OnText(r, packet, bytes);
            break;
        case kLabelPacket:
            OnLabel(r, packet, bytes);
            break;
        case kEndPacket:
            OnEnd(r);
            break;
        case kStatusPacket:
            OnStatus(r, packet);
            break;
        case kStopPacket:
            OnStop(r);
            break;
        default:
            break;
    }
}

}  // namespace kelvora
