// Pieces of the improved-cepstrum envelope (FftTables::EnvByImpCep) as separate
// routines on its work arrays.
#pragma once

namespace kelvora {

// W[i] = max(1e-10, re^2 + im^2) / (2 pi n), then factor*log10 (mode 0),
// factor*ln (mode 1) or unchanged (mode 2); other modes leave W as re.
void ImpCepLogPower(double* W, const double* Z, int n, int mode, double factor);

// Zeroes the quefrencies order + 1 .. n/2 and their mirrors of a real cepstrum.
void ImpCepLifter(double* W, int n, int order);

// Zeroes the imaginary work array.
void ImpCepClearImag(double* Z, int n);

}  // namespace kelvora
