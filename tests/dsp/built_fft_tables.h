// One FftTables with its tables built, shared by the tests of a process (the
// transforms only read it).
#pragma once

#include "dsp/fft.h"

namespace kelvora::testing {

inline const FftTables& BuiltFftTables() {
    static const FftTables tables = [] {
        FftTables t;
        t.FFTof1Dim();
        return t;
    }();
    return tables;
}

}  // namespace kelvora::testing
