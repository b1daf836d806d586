// Sums of outer products x x^H of complex snapshots (a spatial correlation
// matrix), kept as the upper triangle: the lower triangle of a Hermitian matrix
// is the conjugate of the upper one.
#pragma once

namespace kelvora::linalg {

// Adds the upper triangle of x x^H (n x n, row-major, element (i, j) at i * n + j)
// to (ar, ai): (xr_i xr_j + xi_i xi_j) + i (xi_i xr_j - xr_i xi_j). The arrays do
// not overlap, which lets the compiler vectorise the rows.
inline void AddOuterProductUpper(int n, const double* __restrict__ xr,
                                 const double* __restrict__ xi, double* __restrict__ ar,
                                 double* __restrict__ ai) {
    for (int i = 0; i < n; ++i) {
        const double r = xr[i], m = xi[i];
        double* __restrict__ rowRe = ar + i * n;
        double* __restrict__ rowIm = ai + i * n;
        for (int j = i; j < n; ++j) {
            rowRe[j] += r * xr[j] + m * xi[j];
            rowIm[j] += m * xr[j] - r * xi[j];
        }
    }
}

}  // namespace kelvora::linalg
