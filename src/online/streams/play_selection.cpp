// Play-selection sending: SendSelectionToPlayer and its thread.
#include "online/streams/play_selection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/worker_registry.h"
#include "online/engine/output_packets.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

std::atomic<int32_t> playerUtteranceId{0};

namespace {

constexpr size_t kTextWavPacketBytes = 324;
constexpr int32_t kUtteranceStart = -1;
constexpr int32_t kUtteranceTexts = -11;
constexpr int32_t kUtteranceEnd = -2;
constexpr int32_t kSelectionStart = -2;  // the wav players' start marker
// The player has the audio before the utterance's end packet arrives.
constexpr int kEndPacketDelayMs = 300;

// The last sender thread; the window's play commands and the sequence
// player both start one.
std::mutex playbackSendMutex;
WorkerId playbackSendThread = 0;

// The texts of the first label of tier `tierIndex` that lies inside samples
// [start, end] at `rate` Hz; null when none does.
struct LabelTexts {
    std::string text1, text2, column1;
};
bool LabelInside(int tierIndex, int start, int end, float rate, LabelTexts& out) {
    if (tierIndex < 0 || tierIndex >= std::min(nLabelTiers, kLabelTierCount)) return false;
    const LabelTier& t = labelTiers[tierIndex];
    const size_t n = std::min({static_cast<size_t>(std::max(t.nLabels, 0)), t.ti.size(),
                               t.tf.size(), t.text1.size(), t.text2.size(), t.labelColumns.size()});
    for (size_t i = 0; i < n; ++i) {
        const int from = static_cast<int>(t.ti[i] * rate);
        const int to = static_cast<int>(t.tf[i] * rate);
        if (from >= start && to <= end) {
            out = {t.text1[i], t.text2[i], t.labelColumns[i][1]};
            return true;
        }
    }
    return false;
}

// A text-and-wave packet: `type`, then `head` int32 values, then `text` cut to
// what the packet holds (its terminator kept), zero-filled.
void SendTextPacket(const SocketEndpoint& e, int32_t type, std::initializer_list<int32_t> head,
                    const std::string& text) {
    uint8_t packet[kTextWavPacketBytes] = {};
    PutInt32(packet, type);
    size_t at = 4;
    for (int32_t v : head) {
        PutInt32(packet + at, v);
        at += 4;
    }
    std::memcpy(packet + at, text.data(), std::min(text.size(), sizeof packet - at - 1));
    SendToEndpoint(e, packet, sizeof packet);
}

void SendTextWavSelection(RecSound& r, int start, int length) {
    const float rate = r.sampleRate;
    const int durationMs = rate > 0.0f ? static_cast<int>(length / rate * 1000.0f) : 0;
    LabelTexts label;
    const bool found = LabelInside(r.labelTierIndex, start, start + length, rate, label);
    const int32_t id = playerUtteranceId.load();
    SendTextPacket(r.output, kUtteranceStart, {id, durationMs}, label.text1 + "\n");
    char texts[kTextWavPacketBytes];
    if (found) {
        std::snprintf(texts, sizeof texts, "0\t%d\t%s\t%s\t%s\n", durationMs, label.text1.c_str(),
                      label.text2.c_str(), label.column1.c_str());
    } else {
        std::snprintf(texts, sizeof texts, "0\t%d\t\t\t\n", durationMs);
    }
    SendTextPacket(r.output, kUtteranceTexts, {}, texts);
    // The selection's audio at once, frame by frame up to its last whole frame.
    for (int f = r.selectionStartFrame; f < r.selectionEndFrame; ++f) {
        if (r.SendPacketToPlayer(f) != 0) break;
    }
    sys::SleepMs(kEndPacketDelayMs);
    SendTextPacket(r.output, kUtteranceEnd, {id}, "");
    playerUtteranceId += 1;
}

// The -2 start marker of a wav player: the current time, zeros.
bool SendStartMarker(const SocketEndpoint& e, size_t bytes) {
    std::vector<uint8_t> marker(std::max<size_t>(bytes, 10), 0);
    const clock::WallTime now = clock::NowWall();
    PutInt32(marker.data(), kSelectionStart);
    PutInt32(marker.data() + 4, static_cast<int32_t>(now.seconds));
    PutInt16(marker.data() + 8, static_cast<int16_t>(now.ms));
    return SendToEndpoint(e, marker.data(), marker.size()) == static_cast<long>(marker.size());
}

}  // namespace

int SendSelectionToPlayer(int startSample, int lengthSamples) {
    if (!recsound.Exists()) return -1;
    RecSound& r = *recsound;
    if (r.output.connected <= 0 || r.frameSamples <= 0) return -1;
    const FeatExtr& rec = myFeatExtr[std::clamp(r.channel, 0, kAnalysisRecords - 1)];
    const int length = std::min(lengthSamples, rec.nstotal - startSample);
    if (length <= 0 || startSample < 0) return -1;
    r.selectionStartFrame = startSample / r.frameSamples;
    r.selectionEndFrame = (startSample + length) / r.frameSamples;
    const int format = r.output.format;
    if (format == kFormatTextWav) {
        SendTextWavSelection(r, startSample, length);
        return 0;
    }
    if (format == kFormatWav || format == kFormatWav16 || format == kFormatWav80) {
        const size_t bytes =
            static_cast<size_t>(std::clamp(r.outputChannels, 1, kMaxOutputChannels)) *
                static_cast<size_t>(std::max(r.frameBytes, 0)) +
            4;
        if (!SendStartMarker(r.output, bytes)) return -2;
        if (r.output2.format == kFormatWav && r.output2.connected > 0)
            SendStartMarker(r.output2, static_cast<size_t>(std::max(r.frameBytes, 0)) + 4);
    }
    r.outputReadPos = r.selectionStartFrame * r.frameSamples;
    r.ringbuf_reccnt = r.selectionStartFrame * r.frameSamples;
    return r.StartAudioPacketTimer() == 0 ? 0 : -5;
}

void PlaybackSendThread(int playStart, int playEnd) {
    SendSelectionToPlayer(playStart, playEnd - playStart);
}

void StartPlaybackSendThread(int playStart, int playEnd) {
    std::lock_guard lock(playbackSendMutex);
    // One selection after the other: the player gets each one whole.
    JoinWorker(std::exchange(playbackSendThread, 0));
    playbackSendThread = StartWorker(
        "PlaybackSendThread", {}, [playStart, playEnd] { PlaybackSendThread(playStart, playEnd); });
}

void JoinPlaybackSendThread() {
    std::lock_guard lock(playbackSendMutex);
    JoinWorker(std::exchange(playbackSendThread, 0));
}

}  // namespace kelvora
