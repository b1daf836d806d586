// Line spectral frequencies of a predictor polynomial and back.
//
//   double lsf[kMaxLsp + 1];
//   LpcToLsp(a, lsf, p, 128, 4, 15, 0.000001);   // lsf[0 .. p-1] ascending, lsf[p] = 0.5
//   LspToLpc(lsf, p, a);
//
// Frequencies are in cycles per sample (0 .. 0.5); multiply by the sampling rate
// for Hz. The orders are even. The work arrays of LpcToLsp are kept per thread:
// extraction threads and the painter call it at the same time.
#pragma once

#include <memory>

namespace kelvora {

// Line spectral frequencies of a[0 .. p] (a[0] = 1, p even) by a grid search of
// the sum function over 128 points with false-position refinement, then the
// difference function's roots by bisection between them. The three counts are
// always 128, 4 and 15 whatever is passed (every caller passes these); a
// tolerance below -1 becomes 0.00001. Positions that no root fills stay 0.
void LpcToLsp(const double* a, double* lsf, int p, int gridPoints, int firstLimit, int secondLimit,
              double tol);

// The inverse of LpcToLsp: a[0 .. p] (a[0] = 1) from lsf[0 .. p-1], p even.
void LspToLpc(const double* lsf, int p, double* a);

// n doubles, owned by the caller. On failure writes "Memory allocation error (lsp
// routine)!" to standard error and ends the process with code 3.
std::unique_ptr<double[]> LspAlloc(int n);

// Moves n doubles (the blocks may overlap).
void LspMoveBlock(const double* from, double* to, int n);

// Sets n doubles to 0.
void LspClearBlock(double* p, int n);

}  // namespace kelvora
