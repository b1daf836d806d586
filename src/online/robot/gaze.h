// The random source of the gaze operations. Each aversion seeds a fresh
// 32-bit Mersenne Twister from it; tests install a fixed seed:
//
//   gazeSeedSource = [] { return 7u; };
//   recsound.AvertGaze("u", 5, 500, 0, 1.0, 1.0, 0.0);
#pragma once

#include <atomic>
#include <cstdint>

namespace kelvora {

struct RecSound;

using GazeSeedSource = uint32_t (*)();

// The platform's non-deterministic source (std::random_device).
uint32_t RandomDeviceSeed();

// The seed source in use; RandomDeviceSeed unless a test replaced it.
extern GazeSeedSource gazeSeedSource;

// The current wall-clock time in seconds, with its milliseconds.
double GazeNowSeconds();

// Stores `t` as the next entry of the engine's blink ring (write index + 1,
// from the last entry back to the first); the caller holds gazeMutex.
void AppendBlinkTime(RecSound& r, double t);

// Asks for a gaze-shift blink: blinkRequest 1, blinkDuration record 0's
// gazeBlinkDur, the current time added to the blink ring; the time. The
// caller holds gazeMutex and logs afterwards.
double MarkGazeBlink(RecSound& r);

// The look-at's hold count, shared by all engines: the head moves on the
// calls that find it 0 (it alternates 0 and 1).
extern std::atomic<int> lookAtHoldCount;

// Appends "<t>\t<word>\n" (t with three decimals) to the engine's motion log
// while "[save motion command]" is 1 and the log is open.
void LogMotionEvent(RecSound& r, double t, const char* word);

}  // namespace kelvora
