// The binary packets an engine sends to its output peers, built field by
// field into a caller's fixed buffer (integers little-endian, samples
// little-endian except in raw and fsync packets, which carry big-endian
// samples). No struct is copied onto the wire: several fields sit unaligned.
//
//   std::vector<uint8_t> buffer(OutputPacketCapacity(channels, frameBytes));
//   PacketFrame f;                       // where the samples are, the frame's stamps
//   f.channels[0] = &ring0; ...
//   size_t n = BuildOutputPacket(kFormatWav, f, buffer.data(), buffer.size());
//   SendToEndpoint(engine.output, buffer.data(), n);   // n = 0: nothing to send
//
// A frame is `frameSamples` samples per channel (10 ms); F = 2 x frameSamples
// bytes, C = the channel count. Layouts by format code:
//   raw 3      4 + C.F   processed-frame count, channel-major big-endian samples
//   wav 4      4 + C.F   frame number, interleaved samples
//   fsync 5    4 + F     bytes 0-2 zero, byte 3 type 0, channel 0 big-endian
//   julius 7   644       byte count 640, 320 samples of channel 0 (across the ring's end)
//   wav38 10   38 + F    time at 2 and 6, processed frames at 8, source channel at 18
//                        and 22, the value 1 at 20, channel 0 from byte 38
//   wav16 11   16 + C.F  time, ring frame index, -1, utterance flag, channel-major samples
//   array 12   12 + C.F  time at 2 and 6, frame number at 8, channel-major samples
//   wav80 16   1024      the wav16 header, bytes 16-79 zero, interleaved samples from 80
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/clock/clock.h"

namespace kelvora {

constexpr int kMaxOutputChannels = 16;  // "[output channels]" is 1..16
constexpr int kJuliusSamples = 320;     // samples of every julius packet (20 ms at 16 kHz)
constexpr size_t kWav80Bytes = 1024;    // every wav80 packet, whatever the channels
constexpr size_t kWav80SampleOffset = 80;

// Packet types in the first int32 of the wav control packets.
constexpr int32_t kOutputGreeting = -2;   // the output peer's greeting
constexpr int32_t kOutput2Greeting = -1;  // the output2 peer's greeting
constexpr int32_t kStopPacket = -6;       // the view stopped the engine
constexpr int32_t kEndPacket = -9;        // end of a stream or a played selection

// fsync control packets: byte 3 of a packet of 4 + F bytes, all else zero.
constexpr uint8_t kFsyncTof = 9;
constexpr uint8_t kFsyncStart = 1;

// Bytes of the PCM wave-format block of the wav control packets: format tag
// 1, channels, samples per second, average bytes per second, block align,
// bits per sample 16, extra size 0.
constexpr size_t kWaveFormatBytes = 18;

// Bytes of a buffer that holds every packet of C channels of F bytes:
// max(16 + C.F, 1024).
size_t OutputPacketCapacity(int channels, int frameBytes);

// One frame to send: per output channel the samples it is read from, where
// the frame starts, and the frame's stamps.
struct PacketFrame {
    std::array<const std::vector<int16_t>*, kMaxOutputChannels> channels{};
    int channelCount = 1;     // C
    int frameSamples = 0;     // S
    int32_t firstSample = 0;  // the frame's first sample in the channel arrays
    // true: the arrays are rings and reading wraps at their end; false:
    // samples past the end read as 0.
    bool wrap = true;
    int32_t seconds = 0;  // the frame's time stamp
    uint16_t millis = 0;
    int32_t frameNumber = 0;      // the frameNumbers entry (wav, array)
    int32_t frameIndex = 0;       // the frame's index in the ring (wav16, wav80)
    int16_t speechFlag = 0;       // the speechFlags entry (wav16, wav80)
    int32_t processedFrames = 0;  // raw, wav38
    int32_t sourceChannel = 0;    // "[input source channel]" (wav38)
};

// Builds the live packet of `format` into `out` (`capacity` bytes, see
// OutputPacketCapacity); the bytes to send, 0 for a format without a packet
// (txt, speex, textwav and unknown codes).
size_t BuildOutputPacket(int format, const PacketFrame& frame, uint8_t* out, size_t capacity);

// The play-selection packet of wav, textwav, wav16 or wav80 for selection
// frame `n`, stamped with `now`, samples interleaved; 0 for other formats.
// Julius is sent as a count packet and a sample packet (BuildJuliusSelection).
size_t BuildSelectionPacket(int format, int32_t n, const clock::WallTime& now,
                            const PacketFrame& frame, uint8_t* out, size_t capacity);

// The julius play-selection sample packet: `frame.frameSamples` x 2 samples
// of channel 0 from frame.firstSample (2.F bytes).
size_t BuildJuliusSelection(const PacketFrame& frame, uint8_t* out, size_t capacity);

// A wav control packet of `size` bytes: `type`, the current time and the
// wave-format block of 16-bit PCM with `channels` channels at `rate` Hz, the
// rest zero (greetings, end and stop packets).
size_t BuildWavControlPacket(int32_t type, const clock::WallTime& now, int channels, int rate,
                             uint8_t* out, size_t size);

// A packet of `size` bytes holding only `type` in its first int32 (the
// play-selection end packet, the textwav stop packet).
size_t BuildTypeOnlyPacket(int32_t type, uint8_t* out, size_t size);

// An fsync control packet of `size` bytes with `kind` in byte 3.
size_t BuildFsyncControlPacket(uint8_t kind, uint8_t* out, size_t size);

// Little-endian field writers.
void PutInt16(uint8_t* at, int16_t v);
void PutInt32(uint8_t* at, int32_t v);

// The 16-byte header of the wav16 and wav80 packets: seconds at 0,
// milliseconds at 4, `index` at 6, `field` at 10 (-1 in the engine's own
// packets), the speech flag at 14.
void PutWav16Header(uint8_t* out, int32_t seconds, uint16_t millis, int32_t index, int32_t field,
                    int16_t flag);

}  // namespace kelvora
