// The frame decoders of the network audio input: each packet's fields are
// read one at a time in the stream's byte order (nothing is copied as a
// struct), aligned to the clock and written as one ring frame.
#include "online/engine/input_decoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/sample_clip.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/clock_alignment.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"

namespace kelvora {

namespace {

// The top byte is cast to unsigned before the shift, because a value of 0x80 or more moved into
// bit 31 would not fit an int. The final cast restores the sign: bytes FE FF FF FF read as -2.
int32_t Int32Le(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The 16-bit cast gives the sign back: big-endian bytes FF 38 make 0xFF38, which is -200. The
// result is an int so that a caller can multiply it by a gain before narrowing it again.
int SampleAt(const uint8_t* p, bool bigEndian) {
    return static_cast<int16_t>(bigEndian ? (p[0] << 8 | p[1]) : (p[0] | p[1] << 8));
}

// The bits are assembled as an integer first, so the stream's byte order holds on any host, and
// then copied with memcpy, since reading the integer through a float pointer would break the
// aliasing rules.
float Float32Le(const uint8_t* p) {
    const uint32_t bits = static_cast<uint32_t>(Int32Le(p));
    float v = 0.0f;
    static_assert(sizeof v == sizeof bits);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double PacketTime(const uint8_t* p) {
    const int millis = p[4] | p[5] << 8;
    return Int32Le(p) + millis / 1000.0;
}

// The remainder takes the sign of `pos` in C++, so a negative position needs one ring length
// added: -1 in a ring of 1600 becomes 1599. The 64-bit argument lets callers add an offset without
// overflow. `ring` must not be zero.
int32_t Wrapped(int64_t pos, int32_t ring) {
    const int64_t w = pos % ring;
    return static_cast<int32_t>(w < 0 ? w + ring : w);
}

// Rounds to the nearest whole degree rather than cutting off: 0.5 rad is 28.65 degrees and is
// stored as 29.
int16_t RadiansToDegrees(float radians) {
    return static_cast<int16_t>(std::lround(radians * 180.0 / std::numbers::pi));
}

// The three head angles of a wav80 packet (bytes 56, 60, 64, radians) as the
// first sound-separation socket's head direction, in degrees; the third is
// the listener's angle and is taken relative to the socket's reference angle.
void StoreHeadAngles(const uint8_t* packet) {
    SoundSepSocket& s = mySoundSepSocket[0];
    s.headAngles[0] = RadiansToDegrees(Float32Le(packet + 56));
    s.headAngles[1] = RadiansToDegrees(Float32Le(packet + 60));
    s.headAngles[2] =
        static_cast<int16_t>(s.headAngleBias + RadiansToDegrees(Float32Le(packet + 64)));
}

}  // namespace

// The header length is added to the sample bytes. With two channels of 320 bytes, wav gives 644,
// wav16 656 and array 652, while fsync, julius and textwav count one channel whatever `channels`
// says and give 324.
int InputPacketBytes(int format, int channels, int frameBytes) {
    switch (format) {
        case kFormatWav:
            return channels * frameBytes + 4;
        case kFormatFsync:
        case kFormatJulius:
        case kFormatTextWav:
            return frameBytes + 4;
        case kFormatWav16:
            return channels * frameBytes + 16;
        case kFormatArray:
            return channels * frameBytes + 12;
        case kFormatWav48:
            return channels * frameBytes + 48;
        case kFormatWav80:
            return 1024;
        default:
            return 0;
    }
}

void WriteInputFrame(RecSound& r, const InputFrame& f) {
    const int S = r.frameSamples;
    // This must come before the division by S, the modulo by the ring length and the use of
    // channelRings[0] below. A frame rejected here moves neither the write position nor the
    // counter.
    if (S <= 0 || r.ringSamples <= 0 || r.channelRings.empty()) return;
    const int32_t pos = r.ringbuf_reccnt;
    const size_t frame = static_cast<size_t>(pos / S);
    // The tables hold one entry per frame, not per sample: with S = 160, position 480 is entry 3.
    // An index past their end skips the stamps, but the samples are still handled.
    if (frame < r.frameSeconds.size()) {
        if (f.stamped) {
            r.frameSeconds[frame] = static_cast<int32_t>(f.seconds);
            r.frameMillis[frame] = static_cast<int16_t>(f.millis);
        }
        if (f.numbered) r.frameNumbers[frame] = f.number;
    }
    const int stored = std::min(f.storedChannels, static_cast<int>(r.channelRings.size()));
    // A negative number or a null sample pointer leaves the old samples in this slot, yet the
    // position and the counter still advance below, so the ring keeps its pace.
    if (f.number >= 0 && f.samples != nullptr) {
        for (int i = 0; i < S; ++i) {
            const size_t at = static_cast<size_t>(Wrapped(int64_t{pos} + i, r.ringSamples));
            for (int c = 0; c < stored; ++c) {
                // For S = 160, two channels, i = 3 and c = 1, interleaved data gives k = 7 and
                // channel-major data k = 163.
                const size_t k = f.interleaved ? static_cast<size_t>(i * f.channels + c)
                                               : static_cast<size_t>(c * S + i);
                int v = SampleAt(f.samples + 2 * k, f.bigEndian);
                if (c == 0 && f.gainChannel0) v = ClipSample(v * r.inputGain[0]);
                r.channelRings[static_cast<size_t>(c)][at] = static_cast<int16_t>(v);
            }
            // Copied after the channel writes, so channel 0 arrives here with its gain already
            // applied. With one stored channel both echo rings receive channel 0.
            r.echoRing1[at] = r.channelRings[0][at];
            r.echoRing2[at] = r.channelRings[stored > 1 ? 1 : 0][at];
        }
    }
    r.ringbuf_reccnt = Wrapped(int64_t{pos} + S, r.ringSamples);
    r.frameCounter += 1;
}

// Wrapping to 0 also counts as a frame boundary, since 0 is a multiple of the frame length. With
// 160 samples per frame, the step from 159 to 160 counts one frame and the step from 160 to 161
// none.
void AdvanceWriteSample(RecSound& r) {
    int32_t next = r.ringbuf_reccnt + 1;
    if (next >= r.ringSamples) next = 0;
    r.ringbuf_reccnt = next;
    if (r.frameSamples > 0 && next % r.frameSamples == 0) r.frameCounter += 1;
}

bool DecodeFramePacket(RecSound& r, InputReceiverState& st, int format, const uint8_t* packet) {
    // K is at least 1 even when no channel count is set, and `two` caps it for the formats that
    // store at most a stereo pair: K = 4 gives two = 2.
    const int K = std::max(r.inputChannels, 1);
    const int two = std::min(K, 2);
    InputFrame f;
    double time = 0.0;
    switch (format) {
        case kFormatWav: {
            // A wav packet carries only a frame number, so the local clock stamps the frame and
            // `time` stays 0 for the alignment. This is the one format whose number is stored in
            // frameNumbers.
            const clock::WallTime now = clock::NowWall();
            f = {.samples = packet + 4,
                 .channels = two,
                 .storedChannels = two,
                 .stamped = true,
                 .seconds = now.seconds,
                 .millis = now.ms,
                 .numbered = true,
                 .number = Int32Le(packet)};
            break;
        }
        case kFormatWav16:
            time = PacketTime(packet);
            r.inputPacketId = Int32Le(packet + 10);  // the prosody line reports it
            f = {.samples = packet + 16,
                 .channels = two,
                 .interleaved = false,
                 .storedChannels = 1,
                 .gainChannel0 = true,
                 .stamped = true,
                 .seconds = Int32Le(packet),
                 .millis = packet[4] | packet[5] << 8,
                 .number = Int32Le(packet + 6)};
            break;
        case kFormatWav48:
            time = PacketTime(packet);
            // The number is an unsigned 16-bit field here, so it cannot be negative and
            // WriteInputFrame does not skip the samples on its account.
            f = {.samples = packet + 48,
                 .channels = 1,
                 .storedChannels = 1,
                 .stamped = true,
                 .seconds = Int32Le(packet),
                 .millis = packet[4] | packet[5] << 8,
                 .number = packet[6] | packet[7] << 8};
            break;
        case kFormatWav80:
            time = PacketTime(packet);
            if (r.inputIcsType == -2) StoreHeadAngles(packet);
            f = {.samples = packet + 80,
                 .channels = two,
                 .storedChannels = two,
                 .stamped = true,
                 .seconds = Int32Le(packet),
                 .millis = packet[4] | packet[5] << 8,
                 .number = Int32Le(packet + 6)};
            break;
        case kFormatArray:
            // The time starts at byte 2 in this format, hence the shifted pointer: seconds at 2,
            // milliseconds at 6, frame number at 8, samples from 12.
            time = PacketTime(packet + 2);
            f = {.samples = packet + 12,
                 .channels = K,
                 .interleaved = false,
                 .storedChannels = K,
                 .stamped = true,
                 .seconds = Int32Le(packet + 2),
                 .millis = packet[6] | packet[7] << 8,
                 .number = Int32Le(packet + 8)};
            break;
        default:
            return false;
    }
    // Alignment runs before the write because WriteInputFrame reads the write position when called
    // and then moves it past the frame.
    AlignInputFrame(r, st, format, time, f.number);
    WriteInputFrame(r, f);
    return true;
}

}  // namespace kelvora
