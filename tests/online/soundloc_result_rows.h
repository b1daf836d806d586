// Stand-in localisation results for the online sender's and saver's tests:
// an array record whose per-block result rows are sized and empty.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "array/core/mic_array.h"

namespace kelvora::testing {

// An array with `blocks` result rows of `slots` source slots, no source in any
// row and every slot value -10000 (none).
inline std::unique_ptr<MicArray> EmptyResultRows(int blocks, int slots) {
    auto array = std::make_unique<MicArray>();
    MicArray& a = *array;
    const auto rows = static_cast<size_t>(blocks);
    a.sourceCount.assign(rows, 0);
    a.azimuth.assign(rows, std::vector<int16_t>(static_cast<size_t>(slots), -10000));
    a.elevation = a.azimuth;
    a.range = a.azimuth;
    a.power = a.azimuth;
    return array;
}

}  // namespace kelvora::testing
