#include "analysis/frame/track_values.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

int16_t StoreRounded(double v) {
    if (std::isnan(v)) return kUndefinedTrackValue;
    double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

int16_t StoreTruncated(double v) {
    if (std::isnan(v)) return kUndefinedTrackValue;
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

}  // namespace kelvora
