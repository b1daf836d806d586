// Complex FFT on split arrays (real parts and imaginary parts in two arrays of
// doubles): the self-sorting (Stockham) form of decimation in frequency,
// radix-4 stages with one radix-2 stage last for odd powers of two, each
// stage reading one array and writing another, so the output comes in natural
// order with no bit-reversal pass. The twiddle factors of every stage come
// from read-only tables made once per process from the quarter-wave sine
// tables (no sin per transform). A real input (imaginary parts all 0) is
// transformed through a complex transform of half its size. The butterflies
// run four points per vector (AVX2 with fused multiply-add where the
// processor has both, else SSE2; the two differ only by rounding).
//
// Every record that computes spectra embeds an FftTables and builds it once,
// before its first transform; a transform refuses a size whose table was not
// built. The sine tables themselves are made once per process and shared by
// every FftTables (they only read them):
//
//   FftTables fft;
//   fft.FFTof1Dim();                                  // tables for 16 .. 8192 points
//   fft.ComputeFft(re, im, 512, 0, re, im);           // forward, in place
//   fft.ComputeFft(re, im, 512, 1, outRe, outIm);     // inverse (scaled by 1/n), out of place
//
// The forward transform is X[f] = sum x[m] e^(-2 pi i f m / n); the inverse
// includes the 1/n scaling. Transforms only read the tables (and a per-thread
// scratch copy for in-place calls), so several threads may transform on one
// object at once as long as their arrays differ.
#pragma once

#include <array>
#include <memory>

namespace kelvora {

class FftTables {
  public:
    // Smallest and largest transform sizes, as log2.
    static constexpr int kMinLog2 = 4;   // 16 points
    static constexpr int kMaxLog2 = 13;  // 8192 points
    // Distance in doubles to add between the real and the imaginary half of
    // a work array: halves a power of two apart put the same index of both
    // on the same offset in a 4 KB page, and the processor then holds back
    // each load from one half behind the stores to the other (4K aliasing).
    static constexpr int kSplitPad = 256;

    // Takes the sine tables for 16 .. 8192 points (the process's, made on the
    // first call of any FftTables). 0, or 1 when they could not be allocated
    // ("Memory Allocation Error in FFTof1Dim()." on standard error).
    int FFTof1Dim();

    // Complex FFT of n points (a power of two from 16 to 8192): forward when
    // `inverse` is 0, else inverse. In place when reIn == reOut and imIn == imOut;
    // otherwise the inputs are copied to the outputs first and stay unchanged.
    // Returns 0; 1 (nothing computed) when n is not a built size.
    int ComputeFft(const double* reIn, const double* imIn, int n, int inverse, double* reOut,
                   double* imOut) const;

    // ComputeFft of n real values x (imaginary parts all 0), which the caller
    // knows, so that no array of zeros is filled and scanned: the same
    // transform and the same bits. x may be reOut, not imOut.
    int RealFft(const double* x, int n, int inverse, double* reOut, double* imOut) const;

    // The forward RealFft of n real values x into bins 0 .. n/2 only (reOut
    // and imOut hold n/2 + 1 values; the upper bins are their conjugates):
    // the bits of those bins of RealFft, with half the stores. x may be reOut.
    int RealFftHalf(const double* x, int n, double* reOut, double* imOut) const;

    // Spectral envelope of a frame by the improved cepstrum (five liftered
    // passes that follow the peaks of the log spectrum). re, im: n input
    // values; order: cepstral order kept by the lifter; mode: 0 factor*log10,
    // 1 factor*ln, 2 linear power, other: the real part of the transform;
    // out: n values. Work arrays are per thread. 0, or 1 after a failed
    // allocation.
    int EnvByImpCep(const double* re, const double* im, int n, int order, int mode, double factor,
                    double* out) const;

    // The table for n = 2^k points: n/4 + 1 values sin(2 pi m / n), or null when
    // not built.
    const double* Table(int log2Size) const {
        return log2Size >= 0 && log2Size < 16 ? sineTables[log2Size].get() : nullptr;
    }

    // Indexed by log2 of the transform size; entries 4 .. 13 are built. A
    // copy shares them.
    std::array<std::shared_ptr<const double[]>, 16> sineTables;

  private:
    // Whether n is a transform size whose table is built.
    bool Built(int n) const;
};

// Fills table[0 .. n/4] with sin(2 pi m / n) by a trigonometric recurrence
// (no sin per entry); n a power of two of at least 16.
void MakeSineTable(double* table, int n);

// Bit-reversal permutation of re and im together (n a power of two).
void BitReversePermute(double* re, double* im, int n);

// Divides every element of re and im by n (the inverse transform's scaling).
void ScaleByInverseSize(double* re, double* im, int n);

}  // namespace kelvora
