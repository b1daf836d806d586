// Sample positions and counts computed from times read from lists: a time far
// beyond any recording (or not a number) must not overflow the cast to int.
#pragma once

#include <climits>
#include <cmath>

namespace kelvora {

// `v` truncated toward zero as a C cast does, held within the int range;
// NaN gives 0.
inline int TruncateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace kelvora
