// Ring samples for the head socket tests.
#pragma once

#include <cstdint>

#include "analysis/tracker/audio_tracker.h"

namespace kelvora::testing {

// A sample at `seconds`.`ms` with angles 1, 2, 3; the sample number is 0 and
// the two trailing words -1, as the sampling timer leaves them.
inline HeadSample MakeHeadSample(uint32_t seconds, int ms, int a1, int a2, int a3) {
    return HeadSample{seconds,
                      static_cast<int16_t>(ms),
                      0,
                      0,
                      static_cast<int16_t>(a1),
                      static_cast<int16_t>(a2),
                      static_cast<int16_t>(a3),
                      -1,
                      -1};
}

}  // namespace kelvora::testing
