// A store of spectrum columns: column x belongs to pixel column x of its
// panel and holds `bins` signed 16-bit levels (dB x 100). Sized by use: a
// pass resizes it to the panel's width + 1 columns of N/2 values.
//
//   store.Resize(width + 1, fftSize / 2);
//   int16_t* column = store.Column(x);   // column[0 .. bins - 1]
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvora {

struct SpectrumColumns {
    int columns = 0;
    int bins = 0;
    std::vector<int16_t> values;  // columns x bins, column after column

    // Gives the store `columns` columns of `bins` values; what it held is kept
    // as it lies in memory, so it is valid only while the sizes stay the same.
    void Resize(int newColumns, int newBins) {
        columns = newColumns > 0 ? newColumns : 0;
        bins = newBins > 0 ? newBins : 0;
        values.resize(static_cast<size_t>(columns) * static_cast<size_t>(bins));
    }
    int16_t* Column(int x) { return values.data() + static_cast<size_t>(x) * bins; }
    const int16_t* Column(int x) const { return values.data() + static_cast<size_t>(x) * bins; }
};

}  // namespace kelvora
