// The local player ("[input player]"): the main engine's input played back on
// the sound card through 4 buffers of 10 ms stereo, behind the capture by
// "[input player delay]", with gain, balance and channel mode.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "online/engine/peer_notices.h"
#include "online/engine/rec_sound.h"

namespace kelvora {

namespace {

constexpr int kPlayerBufferMs = 10;
constexpr int kPlayerClip = 32000;      // the player's sample limit
constexpr int kNoticeFramesLeft = 100;  // frames before the end at which the audio is reported

int16_t PlayerSample(int16_t v, double gain) {
    return static_cast<int16_t>(std::clamp(v * gain, -double{kPlayerClip}, double{kPlayerClip}));
}

// The textwav player's utterance table after one played frame: the audio-end
// notice 100 frames before the end, then the utterance's own end.
void StepPlayerUtterance(RecSound& r) {
    PlayerUtteranceTable& table = r.playerUtterances;
    const int index = table.playIndex;
    PlayerUtteranceSlot& slot = table.slots[index];
    const int32_t left = r.playerFramesLeft;
    const int playFrame = r.ringbuf_playcnt / r.frameSamples;
    if (left <= kNoticeFramesLeft && (slot.audioDone == 1 || slot.status == 2)) {
        SendIdNotice(r.input, kPlayerNotice, slot.id);
        slot.status += 2;
        slot.audioDone = 0;
        LogSocketNotice(r,
                        "-9 sent (player audio end): id <%d> status<%d> %d frames left. [%d %d "
                        "%d] (%d %d (%d))\n",
                        slot.id, slot.status, left, index, table.receivedCount.load(),
                        table.analysisIndex.load(), playFrame, slot.lastFrame,
                        r.utterances[index].startFrame);
    }
    r.playerFramesLeft = left - 1;
    if (left != 2 && playFrame != slot.lastFrame) return;
    if (slot.status == 1 || slot.status == 2 || slot.audioDone != 0) {
        SendIdNotice(r.input, kPlayerNotice, slot.id);
        slot.status += 2;
        LogSocketNotice(r,
                        "-9 sent (player motion end): id <%d> status<%d> %d frames left. [%d %d "
                        "(%d)] (%d) (%d %d (%d))\n",
                        slot.id, slot.status, left, index, table.receivedCount.load(),
                        table.analysisIndex.load(), slot.audioDone, playFrame, slot.lastFrame,
                        r.utterances[index].startFrame);
    } else {
        slot.status = 5;
    }
    r.playerFramesLeft = 0;
    table.playIndex = (index + 1) % kUtteranceSlots;
}

}  // namespace

int RecSound::OpenPlayer() {
    const int samples = 2 * frameSamples;
    for (int i = 0; i < kPlayerBuffers; ++i) {
        playerBlocks[i].assign(static_cast<size_t>(samples), 0);
        playerBusy[i] = 1;
    }
    playerNext = 0;
    playerClosing = 0;
    const int opened = playerStream.Open(
        outputDevice, static_cast<int>(sampleRate), 2, [this](const audio::DoneBlock& block) {
            if (block.user != 0 || playerClosing == 1) return;
            for (int i = 0; i < kPlayerBuffers; ++i) {
                if (block.data != playerBlocks[i].data()) continue;
                std::fill(playerBlocks[i].begin(), playerBlocks[i].end(), 0);
                playerBusy[i] = 1;
                playerNext = (i + 1) % kPlayerBuffers;
                FillPlayerBuffer(playerBlocks[i].data());
                WritePlayerBuffer(i);
                return;
            }
        });
    if (opened != audio::kAudioOk) {
        std::fprintf(stderr, "waveOutOpen error\n");
        return -1;
    }
    playerStream.SetVolume(playerStream.Volume());
    return 0;
}

void RecSound::WritePlayerBuffer(int i) {
    playerStream.Write(playerBlocks[i].data(), static_cast<int>(playerBlocks[i].size() * 2), 0);
    playerBusy[i] = 0;
}

void RecSound::ClosePlayer() {
    playerClosing = 1;
    playerStream.Close();
}

int RecSound::FillPlayerBuffer(int16_t* out) {
    const int n = frameSamples;
    std::fill(out, out + 2 * n, 0);
    if (n <= 0 || ringSamples <= 0 || channelRings.empty()) return 0;
    const double rate = sampleRate;
    const int delay = inputPlayerDelayMs;
    const int buffered = kPlayerBuffers * kPlayerBufferMs;
    const bool mono = channelRings.size() < 2;
    const bool echo = echoCanceller == 1;

    // 1. Sources and the lag behind the capture (or the canceller).
    const std::vector<int16_t>& left = echo ? echoRing1 : channelRings[0];
    const std::vector<int16_t>& right =
        echo ? (mono ? echoRing1 : echoRing2) : (mono ? channelRings[0] : channelRings[1]);
    int32_t lag = echo ? echoPos - ringbuf_playcnt
                       : ringbuf_reccnt - static_cast<int32_t>((delay - buffered) * rate / 1000) -
                             ringbuf_playcnt;
    if (lag < -ringSamples / 2) lag += ringSamples;

    // 2. Text-and-wave and asynchronous input play whatever has arrived;
    // otherwise a lag out of range restarts the play position.
    if (input.format == kFormatTextWav || inputAsynchronous == 1) {
        lag = ringbuf_reccnt != ringbuf_playcnt ? n : 0;
    } else if (lag > static_cast<int32_t>(((delay - buffered) / 1000.0 + 0.05) * rate) || lag < 0) {
        int32_t play =
            echo ? echoPos - static_cast<int32_t>(delay * rate / 1000)
                 : ringbuf_reccnt - static_cast<int32_t>((delay - buffered) * rate / 1000);
        if (play < 0) play += ringSamples;
        ringbuf_playcnt = play;
    }

    // 3. Silence while no player utterance is running.
    if (playerFramesLeft <= 0) return 0;

    // 4. One frame with gain, balance and channel mode.
    const int32_t play = ringbuf_playcnt;
    if (lag >= n && play >= 0 && play < ringSamples) {
        const double gain = inputPlayerGain;
        const int b = inputPlayerBalance;
        const double leftGain = b >= 0 ? gain * (100 - b) / 100 : gain;
        const double rightGain = b >= 0 ? gain : gain * (100 + b) / 100;
        // Mode 0 plays the left source on both sides, 1 the right source,
        // 2 each on its own side.
        const std::vector<int16_t>& l = inputPlayerMode == 1 ? right : left;
        const std::vector<int16_t>& r = inputPlayerMode == 0 ? left : right;
        for (int i = 0; i < n; ++i) {
            const size_t at = static_cast<size_t>((play + i) % ringSamples);
            out[2 * i] = PlayerSample(l[at], leftGain);
            out[2 * i + 1] = PlayerSample(r[at], rightGain);
        }
    }

    // 5. The text-and-wave player's utterances.
    if (input.format == kFormatTextWav) StepPlayerUtterance(*this);

    // 6.
    if (lag >= n) ringbuf_playcnt = (ringbuf_playcnt + n) % ringSamples;
    return 0;
}

}  // namespace kelvora
