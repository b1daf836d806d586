/*
 * Exercises the linear-prediction chain on synthetic frames. ComputeAutocorrelation yields
 * normalised lags and the mean power, LevinsonDurbin turns the lags into reflection coefficients
 * and an error, and ReflectionToLpc steps those up to a polynomial, from which cepstra are made.
 * The Lpc struct runs the first two steps for the tests that need them. Results are compared with
 * plain sums, closed forms or a second route to the same value.
 */
#include "dsp/lpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace kelvora {
namespace {

// An order-2 resonance driven by noise: a frame with a clear LPC structure.
std::vector<double> ResonantFrame(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> x(n);
    double y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i) {
        // The poles have radius sqrt(0.8), about 0.89, so the recursion is stable and its energy
        // sits at low frequencies.
        double y = noise(gen) + 1.6 * y1 - 0.8 * y2;
        x[i] = y;
        y2 = y1;
        y1 = y;
    }
    return x;
}

TEST(Lpc, AutocorrelationEqualsTheLagByLagSumsExactly) {
    // Lags are summed in blocks; each lag must still add its products in the
    // order of i, so the values equal a plain lag-by-lag sum to the last bit.
    for (int n : {1, 5, 9, 17, 100, 512}) {
        // Several orders lie at or beside a multiple of 8, where a blocked sum changes its path.
        // With n = 5 and p = 399 the lags from 5 on have no products, so they must come out as 0.
        for (int p : {0, 1, 7, 8, 9, 16, 23, 399}) {
            std::vector<double> x = ResonantFrame(n, 11u + n + p);
            std::vector<double> r(p + 1);
            ComputeAutocorrelation(x.data(), n, p, r.data());
            double energy = 0.0;
            for (double v : x) energy += v * v;
            for (int j = 1; j <= p; ++j) {
                double sum = 0.0;
                for (int i = 0; i + j < n; ++i) sum += x[i] * x[i + j];
                ASSERT_EQ(r[j], sum / energy) << "n " << n << " p " << p << " lag " << j;
            }
        }
    }
}

// Each array has p + 1 entries because index 0 is used, with r[0] being the normalised 1. The
// frame is taken by value, so the analysis works on a copy. The work matrix keeps the rows
// LevinsonDurbin filled, which a later test reads.
struct Lpc {
    std::unique_ptr<LpcWorkMatrix> w = std::make_unique<LpcWorkMatrix>();
    std::vector<double> r, k, a;
    double meanPower = 0, error = 0;
    Lpc(std::vector<double> x, int p) : r(p + 1), k(p + 1), a(p + 1) {
        meanPower = ComputeAutocorrelation(x.data(), static_cast<int>(x.size()), p, r.data());
        error = LevinsonDurbin(*w, r.data(), p, k.data());
    }
};

// Zero energy cannot be divided by, so the frame is analysed as if it held a single 1: mean power
// 1/64, r[0] = 1 and the other lags 0. Nothing can be predicted from that, so k is 0 and the error
// stays at 1.
TEST(Lpc, SilentFrameIsAnalysedAsAnImpulseAndLeftUnchanged) {
    int p = 10, n = 64;
    std::vector<double> x(n, 0.0);
    Lpc lpc(x, p);
    EXPECT_DOUBLE_EQ(lpc.meanPower, 1.0 / n);
    EXPECT_EQ(lpc.r[0], 1.0);
    for (int j = 1; j <= p; ++j) EXPECT_EQ(lpc.r[j], 0.0);
    for (int j = 0; j <= p; ++j) EXPECT_EQ(lpc.k[j], 0.0);
    EXPECT_EQ(lpc.error, 1.0);
    std::vector<double> a(p + 1);
    ReflectionToLpc(*lpc.w, lpc.k.data(), p, a.data());
    EXPECT_EQ(a[0], 1.0);
    for (int j = 1; j <= p; ++j) EXPECT_EQ(a[j], 0.0);
    // The struct analysed its own copy, so a separate buffer is needed to see whether the function
    // writes to its input.
    std::vector<double> frame(n, 0.0);
    std::vector<double> r(p + 1);
    ComputeAutocorrelation(frame.data(), n, p, r.data());
    EXPECT_EQ(frame, x);
}

TEST(Lpc, FirstOrderGivesTheFirstLagAsReflection) {
    std::vector<double> x = ResonantFrame(400, 5);
    Lpc lpc(x, 1);
    EXPECT_DOUBLE_EQ(lpc.k[1], lpc.r[1]);
    EXPECT_GT(lpc.k[1], 0.0);  // a low-pass frame
    EXPECT_DOUBLE_EQ(lpc.error, 1.0 - lpc.r[1] * lpc.r[1]);
    std::vector<double> a(2);
    ReflectionToLpc(*lpc.w, lpc.k.data(), 1, a.data());
    EXPECT_EQ(a[0], 1.0);
    // The polynomial coefficient has the opposite sign to the reflection coefficient.
    EXPECT_DOUBLE_EQ(a[1], -lpc.r[1]);
}

TEST(Lpc, StepUpReproducesTheRecursionsPolynomialAndError) {
    int p = 18;
    Lpc lpc(ResonantFrame(512, 9), p);
    // Row p of the work matrix holds the recursion's final polynomial.
    std::vector<double> row(lpc.w->at(p).begin(), lpc.w->at(p).begin() + p + 1);
    // With a fresh matrix the step-up has to rebuild the polynomial from k and cannot pick up rows
    // the recursion left behind.
    auto w2 = std::make_unique<LpcWorkMatrix>();
    std::vector<double> a(p + 1);
    double product = ReflectionToLpc(*w2, lpc.k.data(), p, a.data());
    EXPECT_NEAR(product, lpc.error, 1e-12);
    for (int j = 0; j <= p; ++j) EXPECT_NEAR(a[j], row[j], 1e-12) << j;
    // The polynomial whitens the frame's autocorrelation: sum a[j] r[i-j] = 0, i = 1..p.
    for (int i = 1; i <= p; ++i) {
        double sum = 0;
        for (int j = 0; j <= p; ++j) sum += a[j] * lpc.r[std::abs(i - j)];
        EXPECT_NEAR(sum, 0.0, 1e-9) << i;
    }
}

// A product of 0 has no logarithm, so the call returns 1 and leaves c as it was, which the 42s
// show.
TEST(Lpc, CepstrumRefusesZeroPower) {
    std::vector<double> a = {1, -0.5}, c(5, 42.0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LpcToCepstrum(a.data(), 1, c.data(), 4, 0.0, 0.5, 1.0), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error : AvgPower*NormError == 0.0\n");
    for (double v : c) EXPECT_EQ(v, 42.0);
}

TEST(Lpc, CepstrumOfFirstOrderPolynomialIsItsLogSeries) {
    // 1 / (1 - b z^-1) has cepstrum c[m] = b^m / m.
    double b = 0.6;
    std::vector<double> a = {1, -b}, c(8);
    ASSERT_EQ(LpcToCepstrum(a.data(), 1, c.data(), 7, 2.0, 0.5, 10.0), 0);
    // Power times error is 2.0 * 0.5 = 1, and the last argument of 10 brings c[0] to log10(0.1) =
    // -1. The higher terms do not carry that scale: c[2] is 0.36 / 2 = 0.18.
    EXPECT_DOUBLE_EQ(c[0], std::log10(0.1));
    for (int m = 1; m <= 7; ++m) EXPECT_NEAR(c[m], std::pow(b, m) / m, 1e-12) << m;
}

TEST(Lpc, WarpedCepstrumWithoutWarpingEqualsThePlainCepstrum) {
    // With n above p the series has to continue past the polynomial's last coefficient.
    int p = 12, n = 20;
    Lpc lpc(ResonantFrame(400, 11), p);
    std::vector<double> a(p + 1);
    ReflectionToLpc(*lpc.w, lpc.k.data(), p, a.data());
    std::vector<double> plain(n + 1), warped(n + 1, -99.0);
    LpcToCepstrum(a.data(), p, plain.data(), n, lpc.meanPower, lpc.error, 1.0);
    auto warp = std::make_unique<LpcWorkMatrix>();
    LpcToWarpedCepstrum(*warp, a.data(), p, n, warped.data(), 0.0);
    EXPECT_EQ(warped[0], -99.0);  // c[0] is not written
    for (int m = 1; m <= n; ++m) EXPECT_NEAR(warped[m], plain[m], 1e-12) << m;
    // Warping moves the cepstrum: with alpha 0.45 the values differ.
    LpcToWarpedCepstrum(*warp, a.data(), p, n, warped.data(), 0.45);
    EXPECT_GT(std::fabs(warped[1] - plain[1]), 1e-3);
}

// The centre of 100 samples starts at (300 - 100) / 2 = 100, and the value returned is the mean
// power of the centre, not of the whole buffer.
TEST(Lpc, DualAutocorrelationUsesTheCentreAndTheWholeBuffer) {
    std::vector<double> x = ResonantFrame(300, 2);
    std::vector<double> r(5), r2(9), rc(5), rw(9);
    double e = DualAutocorrelation(x.data(), 100, 4, r.data(), 300, 8, r2.data());
    std::vector<double> centre(x.begin() + 100, x.begin() + 200);
    double ec = ComputeAutocorrelation(centre.data(), 100, 4, rc.data());
    ComputeAutocorrelation(x.data(), 300, 8, rw.data());
    EXPECT_DOUBLE_EQ(e, ec);
    for (int j = 0; j <= 4; ++j) EXPECT_DOUBLE_EQ(r[j], rc[j]);
    for (int j = 0; j <= 8; ++j) EXPECT_DOUBLE_EQ(r2[j], rw[j]);
    // A buffer shorter than the centre gives zeros.
    EXPECT_EQ(DualAutocorrelation(x.data(), 100, 4, r.data(), 50, 8, r2.data()), 0.0);
    for (double v : r) EXPECT_EQ(v, 0.0);
}

TEST(Lpc, ModelSpectrumFromCoefficientAutocorrelation) {
    std::vector<double> a = {1, -0.9}, ra(2);
    CoefficientAutocorrelation(a.data(), 1, ra.data());
    EXPECT_DOUBLE_EQ(ra[0], 1.81);
    EXPECT_DOUBLE_EQ(ra[1], -0.9);
    // At bin 0: |A(1)|^2 = 0.01, so the power is 1/0.01 = 100 (20 dB).
    EXPECT_NEAR(LpcSpectrumAtBin(ra.data(), 1, 0, 64, 1, 1, 1, 2, 1), 100.0, 1e-9);
    EXPECT_NEAR(LpcSpectrumAtBin(ra.data(), 1, 0, 64, 1, 1, 1, 0, 10), 20.0, 1e-9);
    // Bin 32 of 64 is half the sampling rate, where |A|^2 = 1.81 + 2 * 0.9 = 3.61. Mode 1 gives
    // the natural logarithm, where mode 0 gave 10 log10 and mode 2 the plain power.
    EXPECT_NEAR(LpcSpectrumAtBin(ra.data(), 1, 32, 64, 2, 1, 1, 1, 1), std::log(2 / 3.61), 1e-9);
}

TEST(Lpc, PowerSpectrumLogByMode) {
    std::vector<double> re = {3, 0}, im = {4, 0}, out(2);
    ASSERT_EQ(PowerSpectrumLog(re.data(), im.data(), 2, out.data(), 0, 10), 0);
    EXPECT_NEAR(out[0], 10 * std::log10(25.0), 1e-12);
    // A bin without power gives -90 instead of minus infinity, which equals 10 log10 of 1e-9.
    EXPECT_NEAR(out[1], -90.0, 1e-9);
    PowerSpectrumLog(re.data(), im.data(), 2, out.data(), 2, 10);
    EXPECT_EQ(out[0], 25.0);
    EXPECT_EQ(PowerSpectrumLog(re.data(), im.data(), 2, out.data(), 3, 10), 1);
}

}  // namespace
}  // namespace kelvora
