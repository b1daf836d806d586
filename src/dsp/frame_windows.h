// Windows and small vector routines of the framing code.
//
//   double w[192];
//   MakeHannWindow(192, w);   // symmetric, 0 at both ends
#pragma once

namespace kelvora {

// out[i] = 0.5 (1 - cos(2 pi i / (n - 1))) for i < n; n >= 2.
void MakeHannWindow(int n, double* out);

// out[i] = a[i] * b[i] for i < n (out may be a or b).
void MultiplyWindow(const double* a, const double* b, int n, double* out);

// y[0] = x[0], y[i] = x[i] - coef x[i-1]; x and y may be the same array.
void PreEmphasis(const double* x, int n, double* y, double coef);

// y[0] = x[0], y[i] = x[i] + coef y[i-1]: the inverse of PreEmphasis; x and y may
// be the same array.
void DeEmphasis(const double* x, int n, double* y, double coef);

}  // namespace kelvora
