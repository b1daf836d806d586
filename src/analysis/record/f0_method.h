// The F0 methods of the post-processing: which per-frame candidate the F0
// best path follows. The records keep the method as a 16-bit number
// (FeatExtrOptions::f0Method); every reader of a setting or a file passes the
// number it read through ValidF0Method, and the post-processing asks
// F0CandidatePair where the method's candidates lie.
//
//   rec.options.f0Method = ValidF0Method(valueRead);  // unknown values become 0
//   int pair = F0CandidatePair(rec.options.f0Method);  // f0cand pair, or -1
#pragma once

namespace kelvora {

enum class F0Method : short {
    kLpcResidual = 0,  // autocorrelation of the LPC residual (candidate pair 0)
    kF1Band = 1,       // autocorrelation of the 100-1500 Hz band (pair 2)
    kF3Band = 3,       // autocorrelation of the 500-4000 Hz band (pair 3)
    kPeriodicity = 5,  // the frame's own F0 lag and periodicity tracks (no pair)
    kSummaryAcf = 6,   // summary autocorrelation (pair 1)
};

constexpr short F0MethodValue(F0Method m) {
    return static_cast<short>(m);
}

// True for the values 0, 1, 3, 5 and 6.
constexpr bool IsF0Method(int value) {
    switch (value) {
        case F0MethodValue(F0Method::kLpcResidual):
        case F0MethodValue(F0Method::kF1Band):
        case F0MethodValue(F0Method::kF3Band):
        case F0MethodValue(F0Method::kPeriodicity):
        case F0MethodValue(F0Method::kSummaryAcf):
            return true;
        default:
            return false;
    }
}

// The method a setting or a file names; anything unknown is the LPC-residual
// method 0.
constexpr short ValidF0Method(int value) {
    return IsF0Method(value) ? static_cast<short>(value) : F0MethodValue(F0Method::kLpcResidual);
}

// The f0cand pair (lag track 2 x pair, score track 2 x pair + 1) that a
// method reads; -1 for kPeriodicity, which reads f0Lag and periodicity, and
// for values that name no method.
constexpr int F0CandidatePair(int value) {
    switch (value) {
        case F0MethodValue(F0Method::kLpcResidual):
            return 0;
        case F0MethodValue(F0Method::kSummaryAcf):
            return 1;
        case F0MethodValue(F0Method::kF1Band):
            return 2;
        case F0MethodValue(F0Method::kF3Band):
            return 3;
        default:
            return -1;
    }
}

}  // namespace kelvora
