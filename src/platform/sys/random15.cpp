/*
 * Steps a per-thread state by wrapping uint32_t arithmetic.
 */
#include "platform/sys/random15.h"

#include <cstdint>

namespace kelvora::sys {

namespace {
thread_local uint32_t randState = 1;
}

void Srand15(unsigned int seed) {
    randState = seed;
}

int Rand15() {
    // Seed 1 gives 2745024; shifted right by 16 that is 41.
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7fff);
}

}  // namespace kelvora::sys
