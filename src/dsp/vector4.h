// Four doubles in one vector, for loops that run in vector code compiled
// twice: as one AVX2 register inside functions marked
// [[gnu::target("avx2,fma")]] (where a product and a sum may fuse into one
// rounding), as two SSE2 registers elsewhere.
//
//   V4 x = Load(p), y = Load(q);
//   Store(out, x * y + Broadcast(0.5));
//   Reverse(x);  // x[3], x[2], x[1], x[0]
//
// Lanes are rearranged with __builtin_shufflevector, which GCC (from 12) and
// clang both have.
//
// The helpers are always inlined, so no vector crosses a call and the
// compilers' note on the AVX calling convention (-Wpsabi; GCC reports it at the
// end of the file that includes this one) does not apply; it is turned off for
// that file.
#pragma once

#include <cstring>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace kelvora {

using V4 = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline V4 Load(const double* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void Store(double* p, V4 v) {
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline V4 Broadcast(double x) {
    return V4{x, x, x, x};
}

[[gnu::always_inline]] inline V4 Reverse(V4 v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// The sum of the four lanes, in pairs.
[[gnu::always_inline]] inline double LaneSum(V4 v) {
    return (v[0] + v[1]) + (v[2] + v[3]);
}

}  // namespace kelvora
