/*
 * Serialises audio frames and control messages into byte buffers owned by the caller. A live
 * packet is described by a row of the format table, which gives the header length, the channel
 * choice, the sample layout and the byte order; the header is zeroed, its fields are filled in,
 * and the samples follow through one shared copy loop. Selection packets use the same loop but
 * choose their layout in a switch of their own. The builders keep no state between calls, and they
 * check the size before writing, so a return of 0 means the buffer was not touched.
 */
#include "online/engine/output_packets.h"

#include <algorithm>
#include <cstring>

#include "online/engine/rec_sound.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

constexpr size_t kFormatChunkBody = 20;  // where a wave header's format fields begin

enum class Layout { kChannelMajor, kInterleaved };
enum class Order { kLittle, kBig };

// Writing byte by byte makes the result independent of the host's byte order and lets `at` be
// unaligned, which several header fields need.
void PutUint16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v & 0xff);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void PutUint32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutSample(uint8_t* at, int16_t v, Order order) {
    // Going through the unsigned type keeps the bit pattern of a negative sample: -2 is FF FE in
    // big-endian order and FE FF in little-endian order.
    const auto u = static_cast<uint16_t>(v);
    if (order == Order::kBig) {
        at[0] = static_cast<uint8_t>(u >> 8);
        at[1] = static_cast<uint8_t>(u & 0xff);
    } else {
        PutUint16(at, u);
    }
}

// Sample i of the frame's channel c (a channel without samples reads 0).
int16_t SampleOf(const PacketFrame& f, int c, int i) {
    // `c` is not checked here; the builders clamp the channel count to kMaxOutputChannels, which
    // keeps it inside the array.
    const std::vector<int16_t>* ring = f.channels[static_cast<size_t>(c)];
    if (ring == nullptr || ring->empty()) return 0;
    const int64_t n = static_cast<int64_t>(ring->size());
    int64_t at = static_cast<int64_t>(f.firstSample) + i;
    // In an array of 1000 samples, first sample 900 and i = 150 give 1050: a ring reads index 50,
    // while a plain array reads as silence.
    if (f.wrap) {
        at %= n;
        if (at < 0) at += n;
    } else if (at < 0 || at >= n) {
        return 0;
    }
    return (*ring)[static_cast<size_t>(at)];
}

// Writes `count` samples per channel of `channels` channels from `out`,
// stopping at `room` bytes.
void PutSamples(const PacketFrame& f, int channels, int count, Layout layout, Order order,
                uint8_t* out, size_t room) {
    // k counts samples in output order and is split into channel and sample index. With two
    // channels of 160 samples, k = 161 is channel 1, sample 80 when interleaved, and channel 1,
    // sample 1 when channel-major. A count of zero never enters the loop, so nothing is divided by
    // zero.
    const size_t total = static_cast<size_t>(channels) * static_cast<size_t>(count);
    for (size_t k = 0; k < total && 2 * k + 2 <= room; ++k) {
        const int c = layout == Layout::kInterleaved ? static_cast<int>(k % channels)
                                                     : static_cast<int>(k / count);
        const int i = layout == Layout::kInterleaved ? static_cast<int>(k / channels)
                                                     : static_cast<int>(k % count);
        PutSample(out + 2 * k, SampleOf(f, c, i), order);
    }
}

void PutTime(uint8_t* at, int32_t seconds, uint16_t millis) {
    PutInt32(at, seconds);
    PutUint16(at + 4, millis);
}

// Where the samples of each live packet begin and how they are laid out.
struct LiveFormat {
    int format;
    size_t offset;    // bytes before the samples
    bool oneChannel;  // output channel 0 only
    Layout layout;
    Order order;
};

// A format needs a row here to have a live packet. The offset serves three purposes in
// BuildOutputPacket: the number of header bytes cleared, the place of the first sample and a part
// of the packet size, so it must cover all the fields PutLiveHeader writes for that format.
constexpr LiveFormat kLiveFormats[] = {
    {kFormatRaw, 4, false, Layout::kChannelMajor, Order::kBig},
    {kFormatWav, 4, false, Layout::kInterleaved, Order::kLittle},
    {kFormatFsync, 4, true, Layout::kChannelMajor, Order::kBig},
    {kFormatJulius, 4, true, Layout::kChannelMajor, Order::kLittle},
    {kFormatWav38, 38, true, Layout::kChannelMajor, Order::kLittle},
    {kFormatWav16, 16, false, Layout::kChannelMajor, Order::kLittle},
    {kFormatArray, 12, false, Layout::kChannelMajor, Order::kLittle},
    {kFormatWav80, kWav80SampleOffset, false, Layout::kInterleaved, Order::kLittle},
};

// The header fields of a live packet (the rest of the header is zero).
void PutLiveHeader(int format, const PacketFrame& f, uint8_t* out) {
    // Only non-zero fields are written, so the caller must have cleared the header first. An fsync
    // audio packet relies on that completely.
    switch (format) {
        case kFormatRaw:
            PutInt32(out, f.processedFrames);
            break;
        case kFormatWav:
            PutInt32(out, f.frameNumber);
            break;
        case kFormatJulius:
            PutInt32(out, 2 * kJuliusSamples);
            break;
        case kFormatWav38:
            // Bytes 0-1, 12-17 and 26-37 are not written and stay zero. The source channel goes
            // out twice, as 16 bits at 18 and as 32 bits at 22.
            PutTime(out + 2, f.seconds, f.millis);
            PutInt32(out + 8, f.processedFrames);
            PutInt16(out + 18, static_cast<int16_t>(f.sourceChannel));
            PutInt16(out + 20, 1);
            PutInt32(out + 22, f.sourceChannel);
            break;
        case kFormatWav16:
        case kFormatWav80:
            // wav80 shares this 16-byte header; its bytes 16 to 79 keep the zeros from the
            // clearing.
            PutWav16Header(out, f.seconds, f.millis, f.frameIndex, -1, f.speechFlag);
            break;
        case kFormatArray:
            PutTime(out + 2, f.seconds, f.millis);
            PutInt32(out + 8, f.frameNumber);
            break;
        default:  // fsync: type 0, audio
            break;
    }
}

}  // namespace

void PutInt16(uint8_t* at, int16_t v) {
    PutUint16(at, static_cast<uint16_t>(v));
}

void PutInt32(uint8_t* at, int32_t v) {
    PutUint32(at, static_cast<uint32_t>(v));
}

void PutWav16Header(uint8_t* out, int32_t seconds, uint16_t millis, int32_t index, int32_t field,
                    int16_t flag) {
    PutTime(out, seconds, millis);
    PutInt32(out + 6, index);
    PutInt32(out + 10, field);
    PutInt16(out + 14, flag);
}

size_t OutputPacketCapacity(int channels, int frameBytes) {
    // Uses the same channel clamp as the builders, so that both count alike. Two channels of 320
    // bytes need 656, so the fixed 1024 wins; four channels need 1296.
    const size_t c = static_cast<size_t>(std::clamp(channels, 1, kMaxOutputChannels));
    const size_t f = static_cast<size_t>(std::max(frameBytes, 0));
    // The julius packet holds a fixed 320 samples, more than a frame below 16 kHz.
    return std::max({16 + c * f, kWav80Bytes, 4 + 2 * static_cast<size_t>(kJuliusSamples)});
}

size_t BuildOutputPacket(int format, const PacketFrame& f, uint8_t* out, size_t capacity) {
    const LiveFormat* live =
        std::find_if(std::begin(kLiveFormats), std::end(kLiveFormats),
                     [format](const LiveFormat& l) { return l.format == format; });
    if (live == std::end(kLiveFormats)) return 0;
    const int channels = live->oneChannel ? 1 : std::clamp(f.channelCount, 1, kMaxOutputChannels);
    // A julius packet has 320 samples whatever the frame length, so with 160 samples per frame it
    // reads on into the following frame's place in the ring.
    const int count = format == kFormatJulius ? kJuliusSamples : f.frameSamples;
    // For wav with two channels of 160 samples this is 4 + 640 = 644. A wav80 packet has room for
    // (1024 - 80) / 2 = 472 samples, so a stereo frame of 320 keeps the first 236 of each channel,
    // and a shorter frame ends in zeros. That is why wav80 is cleared as a whole and the others
    // only up to their samples.
    const size_t bytes = format == kFormatWav80 ? kWav80Bytes
                                                : live->offset + 2 * static_cast<size_t>(channels) *
                                                                     static_cast<size_t>(count);
    if (bytes > capacity) return 0;
    // Fields not written below (and the reserved bytes of wav80) are zero.
    std::memset(out, 0, format == kFormatWav80 ? kWav80Bytes : live->offset);
    PutLiveHeader(format, f, out);
    // A wav80 packet keeps only the samples that fit before byte 1024.
    PutSamples(f, channels, count, live->layout, live->order, out + live->offset,
               bytes - live->offset);
    return bytes;
}

size_t BuildSelectionPacket(int format, int32_t n, const clock::WallTime& now, const PacketFrame& f,
                            uint8_t* out, size_t capacity) {
    const int channels = std::clamp(f.channelCount, 1, kMaxOutputChannels);
    // The opened waveform has at most two channels; further output channels stay zero.
    const int filled = std::min(channels, 2);
    // Despite the name this is a byte count, and it includes the channels that stay silent: four
    // channels of 160 samples take 1280 bytes.
    const size_t samples = static_cast<size_t>(channels) * 2 * static_cast<size_t>(f.frameSamples);
    // Works on a copy so that the caller's frame keeps its channel pointers. A null pointer makes
    // SampleOf return 0, which is how the further channels become silent.
    PacketFrame two = f;
    for (int c = filled; c < kMaxOutputChannels; ++c)
        two.channels[static_cast<size_t>(c)] = nullptr;
    const auto seconds = static_cast<int32_t>(now.seconds);
    const auto millis = static_cast<uint16_t>(now.ms);
    size_t bytes = 0;
    size_t start = 0;
    switch (format) {
        case kFormatWav:
        case kFormatTextWav:
            bytes = 4 + samples;
            start = 4;
            if (bytes > capacity) return 0;
            PutInt32(out, n);
            break;
        case kFormatWav16:
            bytes = 16 + samples;
            start = 16;
            if (bytes > capacity) return 0;
            // The selection frame number takes the place of the ring index, and the speech flag is
            // fixed at -1 instead of coming from the frame.
            PutWav16Header(out, seconds, millis, n, -1, -1);
            break;
        case kFormatWav80:
            bytes = kWav80Bytes;
            start = kWav80SampleOffset;
            if (bytes > capacity) return 0;
            // The header fills only 16 of the 80 bytes before the samples, and the samples may end
            // early, so the whole packet is cleared. The wav and wav16 headers fill all their
            // bytes and need no clearing.
            std::memset(out, 0, kWav80Bytes);
            PutWav16Header(out, seconds, millis, n, -1, -1);
            break;
        default:
            return 0;
    }
    // Selection samples are interleaved for each format, so a wav16 packet differs here from its
    // live form, which is channel-major.
    PutSamples(two, channels, f.frameSamples, Layout::kInterleaved, Order::kLittle, out + start,
               bytes - start);
    return bytes;
}

size_t BuildJuliusSelection(const PacketFrame& f, uint8_t* out, size_t capacity) {
    // Two frames of 2-byte samples make 4 bytes per frame sample: 160 samples give 640 bytes, all
    // of them samples, as this packet has no header.
    const size_t bytes = 4 * static_cast<size_t>(f.frameSamples);
    if (bytes > capacity) return 0;
    PutSamples(f, 1, 2 * f.frameSamples, Layout::kChannelMajor, Order::kLittle, out, bytes);
    return bytes;
}

size_t BuildWavControlPacket(int32_t type, const clock::WallTime& now, int channels, int rate,
                             uint8_t* out, size_t size) {
    // The type takes bytes 0-3, the time 4-9 and the format block 10-27, so 28 bytes is the
    // smallest size accepted.
    if (size < 10 + kWaveFormatBytes) return 0;
    std::memset(out, 0, size);
    PutInt32(out, type);
    PutTime(out + 4, static_cast<int32_t>(now.seconds), static_cast<uint16_t>(now.ms));
    // The block is the body of a wave file's format chunk (16 bytes) and a
    // zero extra size.
    uint8_t header[kWaveHeaderBytes];
    EncodeWaveHeader(MakeWaveHeader(channels, rate, 0), header);
    // Copies 16 of the 18 bytes; the last two, the extra size, keep the zero from the memset
    // above. The return value is the full size, padding included.
    std::memcpy(out + 10, header + kFormatChunkBody, kWaveFormatBytes - 2);
    return size;
}

size_t BuildTypeOnlyPacket(int32_t type, uint8_t* out, size_t size) {
    // The type field needs four bytes. As in the other control packets, the caller's whole size is
    // cleared and returned, not just the bytes that carry data.
    if (size < 4) return 0;
    std::memset(out, 0, size);
    PutInt32(out, type);
    return size;
}

size_t BuildFsyncControlPacket(uint8_t kind, uint8_t* out, size_t size) {
    if (size < 4) return 0;
    std::memset(out, 0, size);
    // A live fsync audio packet leaves this byte zero, so a non-zero kind tells a control packet
    // of the same length apart.
    out[3] = kind;
    return size;
}

}  // namespace kelvora
