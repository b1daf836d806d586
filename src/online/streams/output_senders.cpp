// The live output senders: the threads that follow the ring frame by frame
// and send each new frame to the output and output2 peers
// (RecSound::RunOutputSender, RecSound::RunOutput2Sender), and the frame
// senders that build and send one packet (RecSound::SendAudioFrame,
// RecSound::SendOutput2Frame).
//
// A sender owns its send position. While its peer is not connected (or a
// network input is not), the position is kept on the newest audio, so that a
// (re)connected peer receives live audio and not a backlog. A send error is
// ignored: the connection thread notices a lost peer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "analysis/record/feat_extr.h"
#include "online/engine/output_packets.h"
#include "online/engine/output_stream_frames.h"
#include "online/engine/rec_sound.h"

namespace kelvora {

namespace {

constexpr auto kSenderPoll = std::chrono::microseconds(500);
constexpr int kSendDebugLevel = 4;
constexpr int kSendDebugLevel2 = 5;
constexpr size_t kRelayPacketBytes = 324;  // one queued text-and-wave packet

// The engine's two output streams, told apart by their members.
struct OutputRole {
    SocketEndpoint RecSound::*endpoint;
    std::atomic<int32_t> RecSound::*sendPos;
    int (RecSound::*sendFrame)(int);
    bool mainOutput;  // the output peer: textwav relay and the mute button apply
};

constexpr OutputRole kOutputRole = {&RecSound::output, &RecSound::outputReadPos,
                                    &RecSound::SendAudioFrame, true};
constexpr OutputRole kOutput2Role = {&RecSound::output2, &RecSound::output2ReadPos,
                                     &RecSound::SendOutput2Frame, false};

int32_t RoundToFrame(const RecSound& r, int32_t pos) {
    return r.frameSamples > 0 ? pos / r.frameSamples * r.frameSamples : 0;
}

// The newest audio a stream of `format` may send up to (exclusive).
int32_t SendTarget(const RecSound& r, int format) {
    const int32_t record = RoundToFrame(r, r.ringbuf_reccnt);
    if (format == kFormatArray) return record;
    int32_t target = record;
    if (r.echoCanceller == 1)
        target = r.echoPos;
    else if (format == kFormatWav16)
        target = r.speechFlagPos;
    if (r.outputActiveSegment != 0) target = RoundToFrame(r, r.speechFlagPos);
    return target;
}

// Where an idle sender keeps its position: on the newest data.
int32_t IdlePosition(const RecSound& r, int format) {
    int32_t pos = RoundToFrame(r, r.ringbuf_reccnt);
    if (r.echoCanceller == 1)
        pos = r.echoPos;
    else if (format == kFormatWav16)
        pos = r.speechFlagPos;
    if (r.outputActiveSegment != 0) pos = r.speechFlagPos;
    return pos;
}

bool NetworkInputDown(const RecSound& r) {
    return r.input.format != kFormatNone && r.input.format != kFormatMic && r.input.connected <= 0;
}

bool RingHoldsSamples(const RecSound& r) {
    return (!r.channelRings.empty() && !r.channelRings[0].empty()) || !r.frameNumbers.empty();
}

// Samples a stream sends per packet and moves on by: one frame, two for
// julius, whose packets hold 20 ms (as the audio packet timer paces them).
int32_t SendStep(const RecSound& r, int format) {
    return format == kFormatJulius ? 2 * r.frameSamples : r.frameSamples;
}

// Relays one queued text packet of the textwav input (a negative first
// int32; the input's audio packets are not relayed), or waits when none is
// queued.
void RelayTextPacket(RecSound& r) {
    const auto read = static_cast<size_t>(r.packetReadIndex.load());
    const auto write = static_cast<size_t>(r.packetWriteIndex.load());
    if (read / kRelayPacketBytes == write / kRelayPacketBytes) {
        std::this_thread::sleep_for(kSenderPoll);
        return;
    }
    uint8_t packet[kRelayPacketBytes];
    if (read + kRelayPacketBytes <= r.packetBuffer.size()) {
        std::copy_n(r.packetBuffer.begin() + static_cast<std::ptrdiff_t>(read), kRelayPacketBytes,
                    packet);
        const int32_t type = static_cast<int32_t>(packet[0] | packet[1] << 8 | packet[2] << 16 |
                                                  static_cast<uint32_t>(packet[3]) << 24);
        if (type < 0) SendToEndpoint(r.output, packet, sizeof packet);
    }
    size_t next = read + kRelayPacketBytes;
    const size_t end = r.frameSamples > 0 ? static_cast<size_t>(r.ringSamples) * kRelayPacketBytes /
                                                static_cast<size_t>(r.frameSamples)
                                          : 0;
    if (next >= end) next = 0;
    r.packetReadIndex = static_cast<int32_t>(next);
}

// The body of both sender threads.
int RunSender(RecSound& r, const OutputRole& role) {
    SocketEndpoint& peer = r.*role.endpoint;
    std::atomic<int32_t>& pos = r.*role.sendPos;
    const int format = peer.format;
    while (r.runFlag == 1 && !RingHoldsSamples(r)) std::this_thread::sleep_for(kSenderPoll * 20);
    while (r.runFlag == 1) {
        if (r.frameSamples <= 0 || r.ringSamples <= 0) break;
        if (NetworkInputDown(r) || peer.connected <= 0) {
            std::this_thread::sleep_for(kSenderPoll);
            pos = IdlePosition(r, format);
            continue;
        }
        if (role.mainOutput && format == kFormatTextWav) {
            RelayTextPacket(r);
            continue;
        }
        const int32_t target = SendTarget(r, format);
        const int32_t step = SendStep(r, format);
        const int32_t ahead = ((target - pos) % r.ringSamples + r.ringSamples) % r.ringSamples;
        if (ahead < step) {
            std::this_thread::sleep_for(kSenderPoll);
            continue;
        }
        if (peer.connected > 0 && (!role.mainOutput || r.outputMute == 0))
            (r.*role.sendFrame)(pos / r.frameSamples);
        pos = (pos + step) % r.ringSamples;
    }
    return 0;
}

// A "[debug]" file of the sender, opened for appending; closed by the owner.
struct SenderDebugFile {
    std::FILE* file = nullptr;
    SenderDebugFile(const std::string& name, bool header) {
        file = std::fopen(name.c_str(), "a");
        if (file != nullptr && header)
            std::fputs("prev_act\tcurr_act\tringbuf_act\tringbuf_cnt\n", file);
    }
    ~SenderDebugFile() {
        if (file != nullptr) std::fclose(file);
    }
    SenderDebugFile(const SenderDebugFile&) = delete;
    SenderDebugFile& operator=(const SenderDebugFile&) = delete;
};

int32_t DelayMs(const clock::WallTime& now, int32_t seconds, int millis) {
    return static_cast<int32_t>((now.seconds - seconds) * 1000 + (now.ms - millis));
}

// With "[output active segment]": whether the frame at the send position goes
// out. The first frame of a segment first steps the send position back over
// up to "[pre roll]" / 10 earlier frames, marking each 2, and the packet is
// built for the earliest; the stepping stops at a frame already marked, so
// that a pre-roll starts only at the beginning of a segment and never re-sends
// a frame of the previous one.
bool GateActiveSegment(RecSound& r, int32_t& frame) {
    const int frames = static_cast<int>(r.speechFlags.size());
    if (r.speechFlags[static_cast<size_t>(frame)] <= 0) return false;
    const int preRoll = myFeatExtr[std::clamp(r.channel, 0, kAnalysisRecords - 1)].options.preRoll;
    for (int k = 0; k < preRoll / 10 && r.runFlag == 1; ++k) {
        const int32_t before = (frame - 1 + frames) % frames;
        if (r.speechFlags[static_cast<size_t>(before)] > 0) break;
        r.outputReadPos = (r.outputReadPos - r.frameSamples + r.ringSamples) % r.ringSamples;
        frame = before;
        r.speechFlags[static_cast<size_t>(frame)] = 2;
    }
    return true;
}

}  // namespace

PacketFrame RingPacketFrame(const RecSound& r, int32_t frame, int32_t firstSample) {
    PacketFrame f;
    f.channelCount = std::clamp(r.outputChannels, 1, kMaxOutputChannels);
    for (int c = 0; c < f.channelCount; ++c)
        f.channels[static_cast<size_t>(c)] = OutputChannelRing(r, c);
    f.frameSamples = r.frameSamples;
    f.firstSample = firstSample;
    const auto i = static_cast<size_t>(frame);
    if (i < r.frameSeconds.size()) {
        f.seconds = r.frameSeconds[i];
        f.millis = static_cast<uint16_t>(r.frameMillis[i]);
        f.frameNumber = r.frameNumbers[i];
        f.speechFlag = r.speechFlags[i];
    }
    f.frameIndex = frame;
    f.processedFrames = r.processedFrames;
    f.sourceChannel = r.inputSourceChannel;
    return f;
}

const std::vector<int16_t>* OutputChannelRing(const RecSound& r, int c) {
    if (r.echoCanceller == 1 && c < 2) return c == 0 ? &r.echoRing1 : &r.echoRing2;
    if (r.channelRings.empty()) return nullptr;
    const int source = c < r.inputChannels && c < static_cast<int>(r.channelRings.size()) ? c : 0;
    return &r.channelRings[static_cast<size_t>(source)];
}

void SendWavControlPacket(const SocketEndpoint& e, int32_t type, int channels, int rate,
                          int frameBytes) {
    const size_t size = std::max<size_t>(
        4 + static_cast<size_t>(channels) * static_cast<size_t>(std::max(frameBytes, 0)),
        10 + kWaveFormatBytes);
    std::vector<uint8_t> packet(size);
    SendToEndpoint(e, packet.data(),
                   BuildWavControlPacket(type, clock::NowWall(), channels, rate, packet.data(),
                                         packet.size()));
}

int RecSound::SendAudioFrame(int frame) {
    if (frame < 0 || frame >= static_cast<int>(frameNumbers.size())) return -1;
    if (output.sock.load() < 0) return -2;
    int32_t sendFrame = frame;
    const bool send = outputActiveSegment == 0 || GateActiveSegment(*this, sendFrame);
    const clock::WallTime now = clock::NowWall();
    size_t bytes = 0;
    int32_t seconds = 0;
    int millis = 0;
    {
        std::lock_guard lock(analysisMutex);
        const PacketFrame f = RingPacketFrame(*this, sendFrame, sendFrame * frameSamples);
        seconds = f.seconds;
        millis = f.millis;
        bytes = BuildOutputPacket(output.format, f, outputPacket.data(), outputPacket.size());
    }
    if (send) SendToEndpoint(output, outputPacket.data(), bytes);
    outputDelayMs = DelayMs(now, seconds, millis);
    return 0;
}

int RecSound::SendOutput2Frame(int frame) {
    if (frame < 0 || frame >= static_cast<int>(frameNumbers.size())) return 0;
    const clock::WallTime now = clock::NowWall();
    const PacketFrame f = RingPacketFrame(*this, frame, frame * frameSamples);
    const size_t bytes =
        output2.format == kFormatRaw || output2.format == kFormatFsync
            ? 0  // the second output builds only the wav family, julius and array
            : BuildOutputPacket(output2.format, f, output2Packet.data(), output2Packet.size());
    SendToEndpoint(output2, output2Packet.data(), bytes);
    output2DelayMs = DelayMs(now, f.seconds, f.millis);
    return 0;
}

int RecSound::RunOutputSender() {
    if (playSelectionMode != 0) return -1;
    const std::string n = std::to_string(instanceNo);
    std::unique_ptr<SenderDebugFile> log, log2;
    if (debugLevel == kSendDebugLevel)
        log =
            std::make_unique<SenderDebugFile>("test-recsound-sendaudiodata-ch" + n + ".txt", true);
    if (debugLevel == kSendDebugLevel2)
        log2 = std::make_unique<SenderDebugFile>("test-recsound-sendaudiodata2-ch" + n + ".txt",
                                                 false);
    return RunSender(*this, kOutputRole);
}

int RecSound::RunOutput2Sender() {
    if (playSelectionMode != 0) return -1;
    std::unique_ptr<SenderDebugFile> log;
    if (debugLevel == kSendDebugLevel)
        log = std::make_unique<SenderDebugFile>("test-recsound-sendaudiodata2.txt", true);
    return RunSender(*this, kOutput2Role);
}

}  // namespace kelvora
