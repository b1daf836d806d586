// Noise-excited resynthesis: a marked stretch of an analysed signal rebuilt as
// whispered speech. Random noise whose level follows each frame's power is
// high-passed and driven through the frame-by-frame LPC filter of the record,
// so the spectral envelope stays and the voicing is gone.
//
//   std::vector<int16_t> out;
//   ResynthesizeWithNoise(myFeatExtr[0], markStart, markEnd, out);   // seeded from the clock
//   ResynthesizeWithNoise(rec, 1600, 4799, out, 7);                   // reproducible
#pragma once

#include <cstdint>
#include <vector>

namespace kelvora {

struct FeatExtr;

// Rebuilds samples markStart..markEnd (inclusive) of `rec` from noise, using
// its whole-band power and PARCOR tracks; `out` gets one sample per sample of
// the interval. The interval is clipped to the signal (0 .. nstotal - 1); an
// interval that leaves nothing gives an empty `out`. `seed` restarts the
// 15-bit generator of this thread.
void ResynthesizeWithNoise(const FeatExtr& rec, int markStart, int markEnd,
                           std::vector<int16_t>& out, unsigned int seed);
// The same seeded from the current time.
void ResynthesizeWithNoise(const FeatExtr& rec, int markStart, int markEnd,
                           std::vector<int16_t>& out);

}  // namespace kelvora
