// Linear prediction of an analysis frame: normalised autocorrelation, PARCOR
// (reflection) coefficients and prediction error by the Levinson-Durbin
// recursion, the predictor polynomial, the LPC cepstrum and its frequency-warped
// form. Plain functions on arrays of doubles; the recursions keep their
// intermediate polynomials in a work matrix that the caller owns.
//
//   LpcWorkMatrix& w = record.levinsonWork;
//   double meanPower = ComputeAutocorrelation(frame, n, p, r);
//   double normError = LevinsonDurbin(w, r, p, k);         // k[1..p]
//   ReflectionToLpc(w, k, p, a);                           // a[0] = 1, a[1..p]
//   LpcToCepstrum(a, p, c, p, meanPower, normError, 1.0);  // c[0..p]
//
// Sign convention: A(z) = sum a[j] z^-j with a[0] = 1, so a low-pass frame has a
// positive first reflection coefficient and a[1] = -k[1] for order 1.
#pragma once

#include <array>

namespace kelvora {

// Highest order the work matrices hold.
constexpr int kMaxLpcWorkOrder = 100;

// Rows of 102 doubles; row i holds the order-i polynomial in elements 0 .. i+1.
// Also the state matrix of the warping network of LpcToWarpedCepstrum.
using LpcWorkMatrix = std::array<std::array<double, kMaxLpcWorkOrder + 2>, kMaxLpcWorkOrder + 1>;

// r[0] = 1, r[j] = sum x[i] x[i+j] / E for j = 1 .. p, E = sum x[i]^2 over N
// samples. Returns E / N (the mean power). A silent frame is taken as an
// impulse (r = 1, 0, 0 ... and 1/N); x is left as it was.
double ComputeAutocorrelation(double* x, int N, int p, double* r);

// Levinson-Durbin recursion on r[0 .. p]: k[1 .. p] (k[0] = 0), row p of W is the
// predictor polynomial. Returns the prediction error (normalised when r[0] = 1).
// Orders above 100 are cut to 100.
double LevinsonDurbin(LpcWorkMatrix& W, const double* r, int p, double* k);

// Step-up recursion from reflection coefficients k[1 .. p] to a[0 .. p] (a[0] = 1).
// Returns prod (1 - k[i]^2).
double ReflectionToLpc(LpcWorkMatrix& W, const double* k, int p, double* a);

// LPC cepstrum c[0 .. n]: c[0] = log10(avgPower normError / gainDivisor), then the
// recursion from a[1 .. p]. 0, or 1 ("Error : AvgPower*NormError == 0.0" on
// standard error, c untouched) when avgPower * normError is 0.
int LpcToCepstrum(const double* a, int p, double* c, int n, double avgPower, double normError,
                  double gainDivisor);

// Cepstrum c[1 .. n] of the polynomial a[0 .. p] warped by the first-order all-pass
// factor alpha (0.45 for the "lpcmcep" features); c[0] is not written. W holds the
// network's states; alpha 0 gives the same c[1 .. n] as LpcToCepstrum.
void LpcToWarpedCepstrum(LpcWorkMatrix& W, const double* a, int p, int n, double* c, double alpha);

// For a buffer of M >= N samples: r over the centre N samples (from (M - N)/2) up
// to order p normalised by their energy, and r2 over all M samples up to order q
// normalised by the total energy. Returns the centre energy / N; 0 with r[0 .. p]
// and r2[0 .. q] zeroed when M < N, q < p or the centre is silent.
double DualAutocorrelation(const double* x, int N, int p, double* r, int M, int q, double* r2);

// out[j] = sum a[i] a[i+j] over i = 0 .. p - j, for j = 0 .. p.
void CoefficientAutocorrelation(const double* a, int p, double* out);

// Model power at bin k of an N-point grid from ra = CoefficientAutocorrelation:
// g1 g2 / (d (ra[0] + 2 sum ra[i] cos(2 pi i k / N))); as factor*log10 (mode 0),
// factor*ln (mode 1) or unchanged (other modes).
double LpcSpectrumAtBin(const double* ra, int p, int k, int N, double g1, double g2, double d,
                        int mode, double factor);

// out[i] = factor log10(max(P, 1e-9)) (mode 0), factor ln(max(P, 1e-9)) (mode 1)
// or P (mode 2), P = re[i]^2 + im[i]^2, for i < n. Other modes return 1.
int PowerSpectrumLog(const double* re, const double* im, int n, double* out, int mode,
                     double factor);

}  // namespace kelvora
