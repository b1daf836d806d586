/*
 * Counts an array's usable frequency bands, ranks them by bin and finds the view's pen for an
 * index.
 */
#include "paint/state/array_bands.h"

#include <algorithm>

#include "array/core/mic_array.h"

namespace kelvora {

int BandCount(const MicArray& a) {
    return std::clamp(a.numBands, 0, static_cast<int>(a.bandBins.size()));
}

std::vector<int> BandRanks(const MicArray& a, int bands) {
    std::vector<int> rank(bands, 0);
    for (int e = 0; e < bands; ++e) {
        for (int c = 0; c < bands; ++c) {
            // Counting smaller bins, with ties broken by index, keeps ranks distinct: bins 40, 10,
            // 40 give 1, 0, 2.
            if (a.bandBins[c] < a.bandBins[e] || (a.bandBins[c] == a.bandBins[e] && c < e))
                ++rank[e];
        }
    }
    return rank;
}

const gdi::Pen* BandPen(const ViewState& v, int i) {
    return i >= 0 && i < static_cast<int>(v.bandPens.size()) ? &v.bandPens[i] : nullptr;
}

}  // namespace kelvora
