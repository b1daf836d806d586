/*
 * Checks the centre frequencies and frequency responses of a gammatone filterbank. The centres are
 * compared with the ERB formula worked out by hand, and the responses are searched for their
 * highest bin, which must lie where the centre falls on a 512-point grid. Each case builds its own
 * FftTables and sets them up before the bank is built from them. The last case looks at the bank a
 * record already holds.
 */
#include "analysis/frame/gammatone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/frame_signals.h"

namespace kelvora {
namespace {

// The strict comparison keeps the lowest index when several bins tie.
int PeakBin(const std::vector<double>& r) {
    int peak = 0;
    for (int i = 1; i < static_cast<int>(r.size()); ++i) peak = r[i] > r[peak] ? i : peak;
    return peak;
}

TEST(Gammatone, CentresRunFromLowToHighOnTheErbScale) {
    EXPECT_NEAR(GammatoneCentre(0, 50, 100.0, 8000.0), 100.0, 1e-9);
    EXPECT_NEAR(GammatoneCentre(49, 50, 100.0, 8000.0), 8000.0, 1e-6);
    double e0 = 21.4 * std::log10(0.00437 * 100.0 + 1.0);
    double e1 = 21.4 * std::log10(0.00437 * 8000.0 + 1.0);
    // Index 24.5 is halfway between 0 and 49, so the mean of centres 24 and 25 must lie within
    // 2.5% of it.
    double mid = (std::pow(10.0, (e0 + 24.5 * (e1 - e0) / 49.0) / 21.4) - 1.0) / 0.00437;
    EXPECT_NEAR(GammatoneCentre(24, 50, 100.0, 8000.0) + GammatoneCentre(25, 50, 100.0, 8000.0),
                2.0 * mid, 0.05 * mid);
}

TEST(Gammatone, ResponsesPeakAtTheirCentres) {
    FftTables fft;
    ASSERT_EQ(fft.FFTof1Dim(), 0);
    std::vector<std::vector<double>> bands;
    ASSERT_EQ(BuildGammatoneFilterbank(fft, 50, 100.0, 8000.0, 16000.0, bands), 0);
    ASSERT_EQ(bands.size(), 50u);
    int previous = 0;
    for (int k = 0; k < 50; ++k) {
        ASSERT_EQ(bands[k].size(), 257u);
        int peak = PeakBin(bands[k]);
        EXPECT_GE(peak, previous) << k;
        previous = peak;
        double centre = GammatoneCentre(k, 50, 100.0, 8000.0);
        // Bins are 16000 / 512 = 31.25 Hz apart: 100 Hz gives 3.2, so bin 3, and 8000 Hz gives
        // 256, the last of 257.
        EXPECT_NEAR(peak, std::lround(centre * 512 / 16000.0), 1) << k;
    }
}

TEST(Gammatone, PeakGainIsNearUnity) {
    FftTables fft;
    fft.FFTof1Dim();
    std::vector<std::vector<double>> bands;
    BuildGammatoneFilterbank(fft, 10, 500.0, 4000.0, 16000.0, bands);
    for (const auto& r : bands) {
        double peak = r[PeakBin(r)];
        EXPECT_GT(peak, 0.5);
        EXPECT_LT(peak, 2.0);
    }
}

TEST(Gammatone, RefusesEmptyBanksAndRates) {
    FftTables fft;
    fft.FFTof1Dim();
    // The value 4.0 marks the old contents, which a refused build must leave in place.
    std::vector<std::vector<double>> bands(2, std::vector<double>(257, 4.0));
    EXPECT_EQ(BuildGammatoneFilterbank(fft, 0, 100.0, 8000.0, 16000.0, bands), 1);
    EXPECT_EQ(BuildGammatoneFilterbank(fft, 2, 100.0, 8000.0, 0.0, bands), 1);
    EXPECT_EQ(bands[1][100], 4.0);
}

TEST(Gammatone, EveryRecordBuildsItsFilterbankAtReset) {
    auto rec = testing::MakeRecord(16000.0f);
    ASSERT_NE(rec->analysis.bandResponse, nullptr);
    const BandResponses& bands = *rec->analysis.bandResponse;
    ASSERT_EQ(bands.size(), 50u);
    EXPECT_EQ(PeakBin(bands[0]), std::lround(100.0 * 512 / 16000.0));
    EXPECT_NEAR(PeakBin(bands[49]), 256, 1);
}

}  // namespace
}  // namespace kelvora
