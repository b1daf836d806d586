#include "dsp/fft_autocorrelation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "built_fft_tables.h"
#include "dsp/fft.h"
#include "dsp/lpc.h"

namespace kelvora {
namespace {

const FftTables& Tables() {
    return testing::BuiltFftTables();
}

// A voiced frame: a 130 Hz pulse train at 16 kHz through two resonances, as
// large as speech samples get.
std::vector<double> Vowel(int n) {
    std::vector<double> x(n);
    double y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (int i = 0; i < n; ++i) {
        double pulse = i % 123 == 0 ? 8000.0 : 0.0;
        double y = pulse + 1.6 * y1 - 0.9 * y2;
        double z = y + 0.3 * z1 - 0.8 * z2;
        y2 = y1, y1 = y, z2 = z1, z1 = z;
        x[i] = z;
    }
    return x;
}

std::vector<double> Noise(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, 300.0);
    std::vector<double> x(n);
    for (double& v : x) v = d(gen);
    return x;
}

struct Case {
    const char* what;
    int n;
    int lags;
};

// The frame lengths and lag counts of the analysis (residual 512/400, band
// signals 492/472, 480/256, 496/372, 384/256) and of longer windows.
const Case kCases[] = {{"residual", 512, 400}, {"100-500 Hz", 492, 472},  {"100-1500 Hz", 480, 256},
                       {"envelope", 496, 372}, {"500-4000 Hz", 384, 256}, {"long", 2048, 1500},
                       {"all lags", 300, 299}};

// Both methods on speech and on noise: every lag within 1e-12 of the
// lag-by-lag sum (the values are normalised to 1 at lag 0), the same mean
// power, and the frame left as it was.
TEST(FftAutocorrelation, MatchesTheLagByLagSumOnSpeechAndNoiseWithin1e12) {
    for (const Case& c : kCases) {
        for (int kind = 0; kind < 2; ++kind) {
            std::vector<double> x = kind == 0 ? Vowel(c.n) : Noise(c.n, 17u + c.n);
            const std::vector<double> original = x;
            std::vector<double> direct(c.lags + 1), byFft(c.lags + 1);
            double e1 = ComputeAutocorrelation(x.data(), c.n, c.lags, direct.data());
            double e2 = ComputeAutocorrelationByFft(Tables(), x.data(), c.n, c.lags, byFft.data());
            EXPECT_NEAR(e2, e1, 1e-12 * e1) << c.what;
            EXPECT_EQ(byFft[0], 1.0);
            double worst = 0.0;
            for (int j = 0; j <= c.lags; ++j)
                worst = std::max(worst, std::fabs(byFft[j] - direct[j]));
            EXPECT_LT(worst, 1e-12) << c.what << (kind == 0 ? " speech" : " noise");
            EXPECT_EQ(x, original);
        }
    }
}

TEST(FftAutocorrelation, LagsOfTheFrameLengthAndBeyondAreZero) {
    std::vector<double> x = Noise(100, 3);
    std::vector<double> r(151, 9.0);
    ComputeAutocorrelationByFft(Tables(), x.data(), 100, 150, r.data());
    for (int j = 100; j <= 150; ++j) EXPECT_EQ(r[j], 0.0) << j;
    EXPECT_NE(r[99], 0.0);
}

// Silent frames, short lag ranges and frames too long for the largest
// transform give exactly what the lag-by-lag sum gives.
TEST(FftAutocorrelation, SilentShortAndOversizedFramesTakeTheLagByLagSum) {
    struct Plain {
        std::vector<double> x;
        int lags;
    };
    const Plain cases[] = {{std::vector<double>(512, 0.0), 400},
                           {Noise(512, 5), kFftAutocorrelationMinLags - 1},
                           {Noise(6000, 6), 3000}};
    for (const Plain& c : cases) {
        std::vector<double> x = c.x, y = c.x;
        int n = static_cast<int>(x.size());
        std::vector<double> direct(c.lags + 1), byFft(c.lags + 1);
        double e1 = ComputeAutocorrelation(x.data(), n, c.lags, direct.data());
        double e2 = ComputeAutocorrelationByFft(Tables(), y.data(), n, c.lags, byFft.data());
        EXPECT_EQ(e2, e1);
        EXPECT_EQ(byFft, direct);
        EXPECT_EQ(y, c.x);
    }
}

// A frame of a few samples pads to the smallest transform; its lags still
// match the lag-by-lag sum.
TEST(FftAutocorrelation, FramesOfAFewSamplesMatchTheLagByLagSum) {
    for (int n : {1, 2, 5, 9}) {
        std::vector<double> x = Noise(n, 40u + n), y = x;
        const int lags = kFftAutocorrelationMinLags;
        std::vector<double> direct(lags + 1), byFft(lags + 1);
        ComputeAutocorrelation(x.data(), n, lags, direct.data());
        ComputeAutocorrelationByFft(Tables(), y.data(), n, lags, byFft.data());
        for (int j = 0; j <= lags; ++j) EXPECT_NEAR(byFft[j], direct[j], 1e-12) << n << " " << j;
    }
}

// The inverse transform of a real even spectrum equals the cosine sum
// (1/M) (P[0] + (-1)^j P[M/2] + 2 sum P[k] cos(pi j k / (M/2))) within 1e-12
// of the largest value, for every size from 4 to the largest transform, on
// random spectra and on one spectrum that is 0 outside a band.
TEST(FftAutocorrelation, InverseOfAnEvenSpectrumIsTheCosineSum) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> d(0.0, 1.0);
    for (int M = 4; M <= 1 << FftTables::kMaxLog2; M *= 2) {
        for (bool band : {false, true}) {
            const int H = M / 2;
            std::vector<double> P(H + 1);
            for (int k = 0; k <= H; ++k) P[k] = band && (k < H / 8 || k >= H / 3) ? 0.0 : d(gen);
            std::vector<double> c(H + 1, 7.0);
            ASSERT_EQ(InverseOfEvenSpectrum(Tables(), P.data(), M, H, c.data()), 0);
            double largest = 0.0, worst = 0.0;
            // Exact angles: pi j k / H from the remainder of j k modulo 2H.
            for (int j = 0; j <= H; ++j) {
                double sum = P[0] + (j % 2 == 0 ? P[H] : -P[H]);
                for (int k = 1; k < H; ++k)
                    sum += 2.0 * P[k] * std::cos(M_PI * static_cast<double>((j * k) % M) / H);
                double expected = sum / M;
                largest = std::max(largest, std::fabs(expected));
                worst = std::max(worst, std::fabs(c[j] - expected));
            }
            EXPECT_LE(worst, 1e-12 * largest) << "M " << M << (band ? " band" : " random");
        }
    }
}

// Tables never built (a record not yet set up), or a size beyond the largest
// transform: nothing is computed, the lags read 0 and the call says so.
TEST(FftAutocorrelation, InverseOfAnEvenSpectrumWithoutItsTablesGivesZerosAndReportsIt) {
    const FftTables unbuilt;
    for (auto [tables, M] :
         {std::pair{&unbuilt, 1024}, std::pair{&Tables(), 4 << FftTables::kMaxLog2}}) {
        std::vector<double> P(M / 2 + 1, 1.0), c(M / 2 + 1, 7.0);
        EXPECT_EQ(InverseOfEvenSpectrum(*tables, P.data(), M, M / 2, c.data()), 1) << M;
        EXPECT_EQ(std::count(c.begin(), c.end(), 0.0), M / 2 + 1) << M;
    }
}

}  // namespace
}  // namespace kelvora
