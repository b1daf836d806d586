// Decoding the packets of the network audio input into the engine's rings:
// the packet size of each input format and the writing of one 10 ms frame.
#pragma once

#include <cstdint>

#include "online/engine/clock_alignment.h"

namespace kelvora {

struct RecSound;

// Bytes of one input packet of `format` with `channels` channels of
// `frameBytes` bytes each; 0 for a stream without packets of its own.
int InputPacketBytes(int format, int channels, int frameBytes);

// One frame of received audio, as the decoders hand it to WriteInputFrame.
struct InputFrame {
    const uint8_t* samples = nullptr;  // little-endian int16 unless bigEndian
    int channels = 1;                  // channels present in `samples`
    bool interleaved = true;           // else channel-major, one frame per channel
    bool bigEndian = false;
    int storedChannels = 1;     // channels written into the channel rings
    bool gainChannel0 = false;  // channel 0 multiplied by its input gain and clipped
    bool stamped = false;       // the frame time below is stored
    int64_t seconds = 0;
    int millis = 0;
    bool numbered = false;  // the frame number below is stored
    int32_t number = 0;     // below 0: no samples are written
};

// Writes one frame at the write position: time and number, samples into the
// channel rings, channel 0 and 1 (0 when mono) into the echo-cancelled rings,
// then advances the write position by one frame and counts it.
void WriteInputFrame(RecSound& r, const InputFrame& f);

// Advances the write position by one sample (to 0 at the ring's end) and
// counts a frame in frameCounter at every frame boundary: the streams that
// arrive sample by sample (fsync, julius, Speex).
void AdvanceWriteSample(RecSound& r);

// Decodes one whole packet of a fixed-size format (wav, wav16, wav48, wav80,
// array): alignment, then the frame. Other formats are left to their own
// handlers; false when `format` is not one of these.
bool DecodeFramePacket(RecSound& r, InputReceiverState& st, int format, const uint8_t* packet);

}  // namespace kelvora
