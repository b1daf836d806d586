// Sending a selection of the opened waveform to the output peer, frame by
// frame, and the stop packet of the view's stop command.
#include "online/streams/play_selection_packets.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "online/engine/output_packets.h"
#include "online/engine/output_stream_frames.h"
#include "online/engine/rec_sound.h"

namespace kelvora {

namespace {

// Turns stretches of the opened waveform into packets of the output peer's format and sends them
// without any pacing. SendSelectionFrames stores the selection's frame bounds in the engine and
// then calls SendPacketToPlayer frame by frame until it returns something other than 0.
// SendPacketToPlayer needs those bounds: it numbers packets from the start frame and, in
// play-selection mode, ends the wav family's stream at the end frame. ViewStillPlays lets the
// installed check end a wav selection early.
constexpr int kPlayDebugLevel = 4;
constexpr const char* kPlayLogName = "test-recsound-sendoneaudiopacket2player.txt";

std::atomic<PlaybackCheck> playbackCheck{nullptr};

// The "[debug]" 4 line of a wav or textwav packet: the frame number, then each sample.
void LogPacket(std::FILE* log, int32_t n, const uint8_t* samples, size_t bytes) {
    std::fprintf(log, "%d\t", n);
    // Samples are read low byte first; an odd last byte is left out.
    for (size_t i = 0; i + 1 < bytes; i += 2)
        std::fprintf(log, "%d\t", static_cast<int16_t>(samples[i] | samples[i + 1] << 8));
    std::fputs("\n", log);
}

struct PlayLog {
    std::FILE* file = nullptr;
    explicit PlayLog(bool open) : file(open ? std::fopen(kPlayLogName, "a") : nullptr) {}
    ~PlayLog() {
        if (file != nullptr) std::fclose(file);
    }
    // Not copyable, because two copies would close the same file twice.
    PlayLog(const PlayLog&) = delete;
    PlayLog& operator=(const PlayLog&) = delete;
};

// The opened waveform of the engine's channel as a packet source.
PacketFrame WaveformFrame(const RecSound& r, int32_t firstSample) {
    const FeatExtr& rec = myFeatExtr[std::clamp(r.channel, 0, kAnalysisRecords - 1)];
    PacketFrame f;
    f.channelCount = std::clamp(r.outputChannels, 1, kMaxOutputChannels);
    // The frame only points at the record's sample vectors, so it must be used before they are
    // replaced.
    f.channels[0] = &rec.samples;
    if (f.channelCount >= 2) f.channels[1] = &rec.samples2;
    f.frameSamples = r.frameSamples;
    f.firstSample = firstSample;
    // The waveform is linear, not a ring, so positions must not wrap round to its beginning.
    f.wrap = false;
    return f;
}

size_t FramePayloadBytes(const RecSound& r) {
    return static_cast<size_t>(std::max(r.frameBytes, 0)) *
           static_cast<size_t>(std::clamp(r.outputChannels, 1, kMaxOutputChannels));
}

}  // namespace

void InstallPlaybackCheck(PlaybackCheck check) {
    playbackCheck = check;
}

bool ViewStillPlays() {
    // Loaded once, so that the null test and the call see the same pointer.
    const PlaybackCheck check = playbackCheck.load();
    return check == nullptr || check();
}

// Gives -1 without a connected peer, 1 after an end packet and otherwise 0, even when a send
// fails, since send results are not looked at.
int RecSound::SendPacketToPlayer(int frame) {
    if (output.connected <= 0) return -1;
    PlayLog log(debugLevel == kPlayDebugLevel);
    std::vector<uint8_t>& buffer = selectionPacket;
    // The buffer is sized with the rings; a selection sent before any run sizes it here.
    const size_t capacity = OutputPacketCapacity(outputChannels, frameBytes);
    if (buffer.size() < capacity) buffer.assign(capacity, 0);
    const int format = output.format;
    const int32_t n = frame - selectionStartFrame;
    const bool wavFamily = format == kFormatWav || format == kFormatTextWav;
    if (playSelectionMode != 0 && wavFamily) {
        const bool past = frame >= selectionEndFrame;
        // Only wav asks the view; a textwav selection runs on to its end frame.
        if (past || (format == kFormatWav && !ViewStillPlays())) {
            const size_t bytes = BuildTypeOnlyPacket(
                kEndPacket, buffer.data(), std::min(4 + FramePayloadBytes(*this), buffer.size()));
            SendToEndpoint(output, buffer.data(), bytes);
            if (log.file != nullptr && bytes >= 4)
                LogPacket(log.file, kEndPacket, buffer.data() + 4, bytes - 4);
            return 1;
        }
    }
    if (format == kFormatJulius) {
        // A julius unit is two frames: with 320 frame bytes the count is 640, and unit 5 starts at
        // sample 5 * 320 = 1600.
        const auto count = static_cast<int32_t>(2 * std::max(frameBytes, 0));
        uint8_t head[4];
        PutInt32(head, count);
        SendToEndpoint(output, head, sizeof head);
        const PacketFrame f = WaveformFrame(*this, frame * std::max(frameBytes, 0));
        const size_t bytes = BuildJuliusSelection(f, buffer.data(), buffer.size());
        SendToEndpoint(output, buffer.data(), bytes);
        return 0;
    }
    const PacketFrame f = WaveformFrame(*this, frame * frameSamples);
    const size_t bytes =
        BuildSelectionPacket(format, n, clock::NowWall(), f, buffer.data(), buffer.size());
    // Nothing was built for this format; 0 lets the caller's loop go on.
    if (bytes == 0) return 0;
    SendToEndpoint(output, buffer.data(), bytes);
    if (log.file != nullptr && wavFamily) LogPacket(log.file, n, buffer.data() + 4, bytes - 4);
    return 0;
}

int SendSelectionFrames(RecSound& r, int startSample, int endSample) {
    const int unit = r.output.format == kFormatJulius ? 2 * r.frameSamples : r.frameSamples;
    if (unit <= 0) return 0;
    r.selectionStartFrame = startSample / r.frameSamples;
    r.selectionEndFrame = endSample / r.frameSamples;
    int result = 0;
    // With 160-sample frames, samples 1600 to 3200 give frames 10 to 20, or julius units 5 to 10.
    // In play-selection mode frame 20 becomes the wav end packet.
    for (int f = startSample / unit; f <= endSample / unit && result == 0; ++f)
        result = r.SendPacketToPlayer(f);
    return result;
}

void RecSound::SendStopPacket() {
    if (output.connected <= 0) return;
    if (output.format == kFormatWav) {
        SendWavControlPacket(output, kStopPacket, std::clamp(outputChannels, 1, kMaxOutputChannels),
                             static_cast<int>(sampleRate), frameBytes);
    } else if (output.format == kFormatTextWav) {
        // A buffer of its own, so a stop does not overwrite a packet being built in
        // selectionPacket.
        std::vector<uint8_t> packet(4 + FramePayloadBytes(*this));
        SendToEndpoint(output, packet.data(),
                       BuildTypeOnlyPacket(kStopPacket, packet.data(), packet.size()));
    }
}

}  // namespace kelvora
