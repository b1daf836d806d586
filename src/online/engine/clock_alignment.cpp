// Alignment of the received streams to the wall clock. A stream's frame
// belongs at the ring position of its time modulo 20 s; when the write
// position has drifted from it (the sender's clock, a gap, a reconnection),
// the receiver moves the write position and every reader with it.
#include "online/engine/clock_alignment.h"

#include <atomic>
#include <cmath>

#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"

namespace kelvora {

namespace {

constexpr double kCycleSeconds = 20.0;
// A time built from whole milliseconds may land a hair below its
// millisecond in floating point; the slack keeps it on it.
constexpr double kMillisSlack = 1e-6;
constexpr double kSampleSlack = 1e-6;  // s, a time on a sample boundary keeps that sample

// The last 10 ms rounding decision, shared by every engine: 1 up, 0 down.
std::atomic<int> lastRoundedUp{0};

// When a drift resync is due, by format.
struct DriftRule {
    int format;
    double minDrift, maxDrift;  // s
    bool counterGated;          // only at the counter values below (wav16, wav80)
};

double Now() {
    const clock::WallTime now = clock::NowWall();
    return static_cast<double>(now.seconds) + now.ms / 1000.0;
}

// Seconds into the 20 s cycle, on the whole millisecond: every stream time is
// whole milliseconds, and epoch seconds in a double carry a rounding error
// that would otherwise put a frame boundary into the frame before it.
double CyclePhase(double seconds) {
    double p = std::round(std::fmod(seconds, kCycleSeconds) * 1000.0) / 1000.0;
    if (p < 0) p += kCycleSeconds;
    return p >= kCycleSeconds ? p - kCycleSeconds : p;
}

// Whether the counter lets this format check its drift on this packet.
bool CounterAllows(int format, int32_t counter) {
    switch (format) {
        case kFormatWav16:
            return counter == 200 || counter == 1500;
        case kFormatWav80:
            return counter > 50;
        default:
            return true;
    }
}

// Drift bounds (s) of the time-stamped formats: resync when min <= d < max.
bool DriftBounds(int format, double& lo, double& hi) {
    switch (format) {
        case kFormatWav:
            lo = 0.03, hi = 10.0;
            return true;
        case kFormatWav16:
        case kFormatWav80:
            lo = 0.05, hi = 18.0;
            return true;
        case kFormatWav48:
            lo = 0.02, hi = 10.0;
            return true;
        default:
            return false;
    }
}

// The reference time of a packet: now less the input delay, or for wav48 the
// capture time plus the smallest transfer delay seen (less the input delay).
double ReferenceTime(const RecSound& r, InputReceiverState& st, int format, double packetTime) {
    const double delay = r.inputDelayMs / 1000.0;
    const double now = Now();
    if (format != kFormatWav48) return now - delay;
    const double transfer = now - packetTime;
    if (!st.delayKnown || transfer < st.smallestDelay) st.smallestDelay = transfer;
    st.delayKnown = true;
    return packetTime + st.smallestDelay - delay;
}

bool FrameNumberJumped(int format, const InputReceiverState& st, int32_t frameNumber) {
    if (format != kFormatWav && format != kFormatWav16) return false;
    return st.lastFrameNumber > 0 && frameNumber - st.lastFrameNumber >= 2;
}

}  // namespace

void ResetRingRounding() {
    lastRoundedUp = 0;
}

int32_t RingPositionForTime(const RecSound& r, double seconds) {
    const double base = std::floor(seconds * 100.0) * 10.0;  // ms, a multiple of 10
    const double rest = std::floor(seconds * 1000.0 - base + kMillisSlack);
    double ms = base;
    if (rest >= 7) {
        ms = base + 10;
        lastRoundedUp = 1;
    } else if (rest <= 3) {
        lastRoundedUp = 0;
    } else if (lastRoundedUp == 1) {
        ms = base + 10;
    }
    const double dur = r.ringBufferDur > 0 ? r.ringBufferDur : kCycleSeconds;
    double phase = std::fmod(ms / 1000.0, dur);
    if (phase < 0) phase += dur;
    return static_cast<int32_t>((phase + kSampleSlack) * r.sampleRate);
}

bool AlignInputFrame(RecSound& r, InputReceiverState& st, int format, double packetTime,
                     int32_t frameNumber) {
    const bool jumped = FrameNumberJumped(format, st, frameNumber);
    if (format == kFormatWav || format == kFormatWav16 || format == kFormatWav80 ||
        format == kFormatArray)
        st.lastFrameNumber = frameNumber;
    bool moved = false;
    if (r.inputAsynchronous != 1 || format == kFormatWav48) {
        if (format == kFormatArray) {
            const int32_t pos = RingPositionForTime(r, packetTime);
            if (pos != r.ringbuf_reccnt) {
                r.ResyncReadPositions(pos);
                moved = true;
            }
        } else {
            double lo = 0.0, hi = 0.0;
            if (DriftBounds(format, lo, hi) && r.sampleRate > 0) {
                const double t = CyclePhase(ReferenceTime(r, st, format, packetTime));
                const double d = std::fabs(r.ringbuf_reccnt / r.sampleRate - t);
                const bool drifted = d >= lo && d < hi && CounterAllows(format, st.resyncCounter);
                if (drifted || jumped) {
                    r.ResyncToTime(t);
                    moved = true;
                }
            }
        }
    }
    if (moved)
        st.resyncCounter = -1;
    else if (st.resyncCounter >= 0)
        st.resyncCounter += 1;
    return moved;
}

}  // namespace kelvora
