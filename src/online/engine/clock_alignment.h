// Keeping a received stream at the ring position of its time: the ring
// position of a wall-clock time, and the per-format check that moves the
// write position when a stream has drifted from that alignment.
#pragma once

#include <cstdint>

namespace kelvora {

struct RecSound;

// What the receiver thread keeps between packets.
struct InputReceiverState {
    int32_t resyncCounter = 0;        // 1 after connecting; -1 after a drift resync
    int32_t lastFrameNumber = 0;      // of the previous packet
    double smallestDelay = 100000.0;  // wav48: s from capture to arrival, the least seen
    bool delayKnown = false;
};

// The ring position (samples) of `seconds` (since the epoch): the time is
// quantised to 10 ms with a hysteresis shared by every engine (7 ms and more
// past a boundary go up, 3 ms and less go down, 4 to 6 ms follow the last
// decision), taken modulo "[ring buffer dur]", and scaled to "[input sampfreq]".
int32_t RingPositionForTime(const RecSound& r, double seconds);

// Forgets the shared rounding decision (a new program run starts rounding down).
void ResetRingRounding();

// Moves the write position of `r` before a frame of input `format` is written
// when the stream has drifted from the clock; `packetTime` is the packet's own
// time (seconds since the epoch; 0 for a format without one) and
// `frameNumber` its frame number. True when it moved the write position.
bool AlignInputFrame(RecSound& r, InputReceiverState& st, int format, double packetTime,
                     int32_t frameNumber);

}  // namespace kelvora
