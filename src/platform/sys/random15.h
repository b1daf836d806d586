// The program's 15-bit pseudo-random generator: the linear congruential sequence
// of the classic C runtime rand(), so that noise and random matrices come out the
// same as on the system the program was designed on. Seed 1 (the default) gives
// 41, 18467, 6334, 26500, 19169, ... Each thread has its own state.
#pragma once

namespace kelvora::sys {

constexpr int kRand15Max = 32767;

// Restarts the sequence of the calling thread.
void Srand15(unsigned int seed);

// The next value, 0 .. 32767.
int Rand15();

}  // namespace kelvora::sys
