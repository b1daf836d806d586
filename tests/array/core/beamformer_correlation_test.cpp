// The correlation sums kept between averages: a window moved on from the kept
// one averages what the same window summed from scratch averages, over long
// runs that wrap the ring, through loud, quiet and silent stretches, and after
// a slot inside the window has been analysed anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "array/beamformer_fixtures.h"
#include "array/core/beamformer.h"

namespace kelvora {
namespace {

using kelvora::testing::MakeBeamformer;
using kelvora::testing::RingPositions;
using kelvora::testing::TempFolder;
using cplx = std::complex<double>;

constexpr int kShift = 16;  // NFFT 64
constexpr int kWindowSlots = 62;

// corr of `kept` against corr of `fresh`: every element within `tolerance` of
// sqrt(R_ii R_jj) of the fresh one, and exactly zero where the fresh one is.
void ExpectSameCorrelation(const Beamformer& kept, const Beamformer& fresh, double tolerance,
                           int hop) {
    const int n = fresh.N_sensors;
    for (int k = 0; k < fresh.Bins(); ++k) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const cplx want = testing::MatrixElement(fresh.corr[k], i, j);
                const cplx got = testing::MatrixElement(kept.corr[k], i, j);
                const double scale = std::sqrt(testing::MatrixElement(fresh.corr[k], i, i).real() *
                                               testing::MatrixElement(fresh.corr[k], j, j).real());
                if (scale == 0.0)
                    ASSERT_EQ(got, want) << "hop " << hop << " bin " << k << " " << i << " " << j;
                else
                    ASSERT_LE(std::abs(got - want), tolerance * scale)
                        << "hop " << hop << " bin " << k << " " << i << " " << j;
            }
        }
    }
}

// Loudness of the spectra written at a hop: ordinary, loud, quiet, silent,
// ordinary again.
double Loudness(int hop) {
    if (hop < 300) return 1.0;
    if (hop < 600) return 1000.0;
    if (hop < 700) return 0.001;
    if (hop < 800) return 0.0;
    return 1.0;
}

struct RunCase {
    int sensors;
    int blockHops;  // hops between averages
};

class BeamformerRunningCorrelation : public ::testing::TestWithParam<RunCase> {};

TEST_P(BeamformerRunningCorrelation, MovedSumsAverageAsSumsFromScratchOverLongRuns) {
    const RunCase c = GetParam();
    TempFolder tmp;
    auto kept = MakeBeamformer(tmp, RingPositions(c.sensors, 0.05), {{"[NFFT]", "64"}}, 64000);
    auto fresh = MakeBeamformer(tmp, RingPositions(c.sensors, 0.05), {{"[NFFT]", "64"}}, 64000);
    for (Beamformer* b : {kept.get(), fresh.get()})
        for (int i = 0; i < c.sensors; ++i) b->inputEnabled[i] = 1;
    std::mt19937 rng(11);
    std::normal_distribution<double> value(0.0, 100.0);
    int averages = 0;
    // 1100 hops: the ring of 250 slots wraps four times.
    for (int hop = 0; hop < 1100; ++hop) {
        const int slot = kept->SlotOf(hop * kShift);
        const double loudness = Loudness(hop);
        for (int k = 0; k < kept->Bins(); ++k) {
            for (int i = 0; i < c.sensors; ++i) {
                const size_t e = kept->RingIndex(i, k, slot);
                kept->ringRe[e] = fresh->ringRe[e] = loudness * value(rng);
                kept->ringIm[e] = fresh->ringIm[e] = loudness * value(rng);
            }
        }
        kept->SlotWritten(slot);
        if (hop < kWindowSlots || hop % c.blockHops != 0) continue;
        const int p = (hop + 1) * kShift;
        ASSERT_EQ(kept->AverageCorrMatrices(p - kWindowSlots * kShift, p), 0);
        fresh->runningCorrelation = RunningCorrelation{};  // nothing kept: summed from scratch
        ASSERT_EQ(fresh->AverageCorrMatrices(p - kWindowSlots * kShift, p), 0);
        ExpectSameCorrelation(*kept, *fresh, 1e-9, hop);
        ++averages;
    }
    EXPECT_GT(averages, 1000 / c.blockHops);
}

INSTANTIATE_TEST_SUITE_P(Runs, BeamformerRunningCorrelation,
                         ::testing::Values(RunCase{16, 12}, RunCase{16, 13}, RunCase{8, 5},
                                           RunCase{4, 1}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             return std::to_string(info.param.sensors) + "Sensors" +
                                    std::to_string(info.param.blockHops) + "Hops";
                         });

TEST(BeamformerRunningCorrelation, SlotAnalysedAnewInsideTheWindowIsAveragedWithItsNewSpectra) {
    TempFolder tmp;
    const int sensors = 8, length = 64000;
    auto kept = MakeBeamformer(tmp, RingPositions(sensors, 0.05), {{"[NFFT]", "64"}}, length);
    auto fresh = MakeBeamformer(tmp, RingPositions(sensors, 0.05), {{"[NFFT]", "64"}}, length);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> value(-8000, 8000);
    std::vector<std::vector<int16_t>> first(sensors, std::vector<int16_t>(length)), second = first;
    for (auto* rings : {&first, &second})
        for (auto& r : *rings)
            for (int16_t& v : r) v = static_cast<int16_t>(value(rng));
    auto analyse = [&](Beamformer& b, const std::vector<std::vector<int16_t>>& rings, int p) {
        kelvora::testing::AttachInputs(b, rings);
        b.CutArrayFrames(p, sensors);
        b.AnalyzeArrayBlock(p, 0, 0);
    };
    for (int p = 0; p < 100 * kShift; p += kShift) {
        analyse(*kept, first, p);
        analyse(*fresh, first, p);
    }
    const int from = 20 * kShift, to = 90 * kShift;
    ASSERT_EQ(kept->AverageCorrMatrices(from, to), 0);
    // Slot 50 analysed from other input, then the same window again.
    analyse(*kept, second, 50 * kShift);
    analyse(*fresh, second, 50 * kShift);
    ASSERT_EQ(kept->AverageCorrMatrices(from, to), 0);
    ASSERT_EQ(fresh->AverageCorrMatrices(from, to), 0);
    ExpectSameCorrelation(*kept, *fresh, 0.0, 50);
}

}  // namespace
}  // namespace kelvora
