// Storing a computed sample in 16 bits: values beyond the range are clipped to
// -32768..32767 instead of wrapping around (a wrapped sample is a loud click).
#pragma once

#include <cmath>
#include <cstdint>

namespace kelvora {

inline int16_t ClipSample(long long v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int16_t>(v);
}

inline int16_t ClipSample(int v) {
    return ClipSample(static_cast<long long>(v));
}

// Truncates toward zero, as a C cast does, after clipping; NaN gives 0.
inline int16_t ClipSample(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

inline int16_t ClipSample(float v) {
    return ClipSample(static_cast<double>(v));
}

}  // namespace kelvora
