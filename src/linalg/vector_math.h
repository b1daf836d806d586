// Elementwise exp, atan and log10 of arrays of doubles, four values at a time
// through the C library's vector forms (libmvec) where the processor has AVX2
// and FMA, one at a time through the scalar functions elsewhere. The vector
// forms agree with the scalar ones to within a few units in the last place,
// not bit for bit: use these where such a difference changes no result that is
// kept (the deflation bumps and the dB rows of the localisation).
//
//   ExpEach(exponents, n, values);  // values[i] = exp(exponents[i])
#pragma once

#include <cstdint>

namespace kelvora::linalg {

// out[i] = exp(x[i]), i = 0..n-1 (out may be x).
void ExpEach(const double* x, int32_t n, double* out);
// out[i] = atan(x[i]).
void AtanEach(const double* x, int32_t n, double* out);
// out[i] = log10(x[i]) (-inf for 0, NaN below it).
void Log10Each(const double* x, int32_t n, double* out);

}  // namespace kelvora::linalg
