#include "array/core/music_localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "array/array_fixtures.h"
#include "array/core/mic_array.h"
#include "array/music_test_signals.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::FarFieldRecording;
using kelvora::testing::FarFieldSource;
using kelvora::testing::RingPositions;
using kelvora::testing::TempFolder;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using Settings = std::vector<std::pair<std::string, std::string>>;

constexpr double kRadius = 0.1;  // m

// Azimuths are compared as reported, without wrapping: -900 is not 2700.
int AzimuthApart(int a, int b) {
    return std::abs(a - b);
}

// An array on a ring of kRadius with its settings, results and a recording of
// white-noise sources.
class MusicLocalization : public ::testing::Test {
  protected:
    void Open(int sensors, Settings settings, const std::vector<FarFieldSource>& sources,
              int blocks = 30) {
        tmp_.Write("rec/config/ring.txt",
                   kelvora::testing::RingGeometryText("ring8", sensors, kRadius));
        settings.insert(settings.begin(), {"[sensor geometry]", "ring.txt"});
        tmp_.Write("rec/config/config-soundlocalization.txt",
                   kelvora::testing::SettingsText(settings));
        a_ = std::make_unique<MicArray>();
        a_->fft.FFTof1Dim();
        CaptureStdout();
        CaptureStderr();
        a_->InitSoundLoc(tmp_ / "rec");
        GetCapturedStderr();
        GetCapturedStdout();
        a_->nstotal = blocks * a_->BLOCK_LENGTH;
        a_->N_arraysignals = sensors;
        ASSERT_EQ(a_->AllocSoundLocResults(), 0);
        a_->signals =
            FarFieldRecording::Make(RingPositions(sensors, kRadius), sources, a_->nstotal);
        for (int m = 0; m < sensors; ++m) a_->channelEnabled[m] = 1;
    }

    void AnalyzeBlockFrames(int b) {
        for (int k = 0; k < a_->framesPerBlock; ++k) {
            ASSERT_EQ(a_->CutFrame(k, b, a_->nstotal), 0);
            a_->AnalyzeFrame(a_->frameBuf);
        }
    }

    void Localize(int b) {
        AnalyzeBlockFrames(b);
        a_->LocalizeBlock(b);
    }

    // Blocks 0 .. n-1 in which some stored source lies within `azTol` and `elTol` of (az, el), all
    // in 0.1 degree.
    int BlocksWithSourceNear(int n, int az, int el, int azTol, int elTol) const {
        int hits = 0;
        for (int b = 0; b < n; ++b) {
            for (int c = 0; c < a_->sourceCount[b]; ++c) {
                if (AzimuthApart(a_->azimuth[b][c], az) <= azTol &&
                    std::abs(a_->elevation[b][c] - el) <= elTol) {
                    ++hits;
                    break;
                }
            }
        }
        return hits;
    }

    int GridDirectionNear(double azDeg, double elDeg) const {
        int best = 0;
        double bestDistance = 1e9;
        for (int d = 0; d < a_->arraysetup.Ndir; ++d) {
            const double da = std::remainder(
                a_->arraysetup.angles[0][d] * 180.0 / std::numbers::pi - azDeg, 360.0);
            const double de = a_->arraysetup.angles[1][d] * 180.0 / std::numbers::pi - elDeg;
            if (da * da + de * de < bestDistance) {
                bestDistance = da * da + de * de;
                best = d;
            }
        }
        return best;
    }

    TempFolder tmp_;
    std::unique_ptr<MicArray> a_;
};

TEST_F(MusicLocalization, FindsOneWhiteNoiseSourceInAlmostEveryBlock) {
    Open(8, {{"[max_nos]", "1"}}, {{60.0, 30.0}});
    for (int b = 0; b < 30; ++b) Localize(b);
    int close = 0;
    for (int b = 0; b < 30; ++b) {
        ASSERT_EQ(a_->sourceCount[b], 1) << "block " << b;
        if (AzimuthApart(a_->azimuth[b][0], 600) <= 30 && std::abs(a_->elevation[b][0] - 300) <= 60)
            ++close;
        EXPECT_GE(a_->range[b][0], 100) << "block " << b;
        EXPECT_LE(a_->range[b][0], 5000) << "block " << b;
        EXPECT_GT(a_->power[b][0], 180) << "block " << b;       // above the 1.8 dB threshold
        EXPECT_EQ(a_->azimuth[b][1], -10000) << "block " << b;  // nothing past the source
    }
    EXPECT_GE(close, 27);
}

struct DirectionCase {
    std::vector<FarFieldSource> sources;
    std::vector<std::pair<int, int>> expected;  // reported azimuth, elevation, 0.1 degree
};

class MusicDirections : public MusicLocalization,
                        public ::testing::WithParamInterface<DirectionCase> {};

// Azimuths are reported in -180 .. 180 degrees, whatever the grid's 0 .. 360.
TEST_P(MusicDirections, SourcesAreFoundAtTheirWrappedAzimuths) {
    Open(8, {{"[max_nos]", "2"}}, GetParam().sources, 20);
    for (int b = 0; b < 20; ++b) Localize(b);
    for (const auto& [az, el] : GetParam().expected)
        EXPECT_GE(BlocksWithSourceNear(20, az, el, 40, 80), 17) << az;
    for (int b = 0; b < 20; ++b)
        for (int c = 0; c < a_->sourceCount[b]; ++c) {
            EXPECT_GE(a_->azimuth[b][c], -1950);
            EXPECT_LE(a_->azimuth[b][c], 1950);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MusicDirections,
    ::testing::Values(DirectionCase{{{60.0, 30.0, 3000.0, 1}, {200.0, 30.0, 3000.0, 2}},
                                    {{600, 300}, {-1600, 300}}},
                      DirectionCase{{{270.0, 40.0, 3000.0, 3}}, {{-900, 400}}}));

TEST_F(MusicLocalization, ReferenceCountZeroLeavesTheBlockAsItWas) {
    Open(8, {{"[fix_nos]", "0"}}, {{60.0, 30.0}}, 4);
    a_->locRunState = 2;
    a_->sourceCount[1] = 5;
    a_->azimuth[1][0] = 123;
    std::fill(a_->musicRows[1].begin(), a_->musicRows[1].end(), int16_t{77});
    Localize(1);
    EXPECT_EQ(a_->nos, 0);
    EXPECT_EQ(a_->sourceCount[1], 5);
    EXPECT_EQ(a_->azimuth[1][0], 123);
    EXPECT_TRUE(std::all_of(a_->musicRows[1].begin(), a_->musicRows[1].end(),
                            [](int16_t v) { return v == 77; }));
    // With a reference count the same block is localised.
    a_->blockSourceCount[2] = 1;
    Localize(2);
    EXPECT_EQ(a_->nos, 1);
    EXPECT_GE(a_->sourceCount[2], 1);
}

// The whole-band response of grid direction d over the current block, from the
// signal eigenvectors: |a|^2 / (|a|^2 - sum over signal vectors of |e^H a|^2),
// which equals the noise-subspace form for orthonormal eigenvectors.
double SignalSubspaceResponse(const MicArray& a, int d) {
    double sum = 0.0;
    for (size_t j = 0; j < a.binIndex.size(); ++j) {
        const int k = a.binIndex[j];
        const linalg::Matrix& A = a.arraysetup.A[d];
        const linalg::Matrix& E = a.eigVectors[j];
        double norm = 0.0, signal = 0.0;
        for (int m = 1; m <= a.N_SENSORS; ++m)
            norm += std::norm(std::complex(A.re[m][k + 1], A.im[m][k + 1]));
        for (int c = 1; c <= a.nos; ++c) {
            std::complex<double> p = 0.0;
            for (int m = 1; m <= a.N_SENSORS; ++m)
                p += std::conj(std::complex(E.re[m][c], E.im[m][c])) *
                     std::complex(A.re[m][k + 1], A.im[m][k + 1]);
            signal += std::norm(p);
        }
        sum += norm / (norm - signal);
    }
    return sum / static_cast<double>(a.binIndex.size());
}

TEST_F(MusicLocalization, SpectrogramRowIsWrittenOnlyWhileARunIsActive) {
    Open(8, {}, {{60.0, 30.0}}, 4);
    std::fill(a_->musicRows[1].begin(), a_->musicRows[1].end(), int16_t{77});
    a_->locRunState = 0;
    Localize(1);
    EXPECT_TRUE(std::all_of(a_->musicRows[1].begin(), a_->musicRows[1].end(),
                            [](int16_t v) { return v == 77; }));

    a_->locRunState = 2;
    Localize(2);
    const int source = GridDirectionNear(60.0, 30.0);
    for (int d : {0, 1000, 2345, source, a_->arraysetup.Ndir - 1}) {
        const double db = 10.0 * std::log10(SignalSubspaceResponse(*a_, d));
        EXPECT_NEAR(a_->musicRows[2][d], db * 100.0, 1.01) << d;
    }
    EXPECT_GT(a_->musicRows[2][source], 1000);  // the source stands out by more than 10 dB
}

TEST_F(MusicLocalization, GridResponsesMatchTheDirectionByDirectionResponse) {
    Open(8, {}, {{60.0, 30.0}, {200.0, 50.0, 2000.0, 5}}, 4);
    // The per-bin rows in dB are worked out for the bins of the bands only.
    const int K = static_cast<int>(a_->binIndex.size());
    const std::vector<int> shown = {3, K - 2};
    a_->numBands = 2;
    a_->bandBins = {a_->binIndex[shown[0]], a_->binIndex[shown[1]], a_->binIndex[5]};
    for (std::vector<double>& row : a_->binSpectra) std::fill(row.begin(), row.end(), 123.0);
    Localize(1);
    // A grid made from sensor positions forms its bins' vectors by turns.
    EXPECT_TRUE(a_->gridTurned);
    const std::vector<std::vector<double>> bins = a_->binSpectra;
    std::vector<std::vector<double>> bandRows(4, std::vector<double>(a_->arraysetup.Ndir));
    std::vector<std::vector<double>> binRows(K + 4, std::vector<double>(a_->arraysetup.Ndir));
    for (int d = 0; d < a_->arraysetup.Ndir; d += 97) {
        a_->MusicResponse(a_->arraysetup, d, bandRows, binRows, SteeringNorm::kCached);
        for (int j = 0; j < K; ++j) {
            if (std::find(shown.begin(), shown.end(), j) != shown.end())
                EXPECT_NEAR(binRows[j][d], bins[j][d], 1e-9) << d << " " << j;
            else
                EXPECT_EQ(bins[j][d], 123.0) << d << " " << j;  // the third band is not shown
        }
        EXPECT_NEAR(10.0 * std::log10(bandRows[1][d]), bins[K + 1][d], 1e-9);
        EXPECT_NEAR(10.0 * std::log10(bandRows[2][d]), bins[K + 2][d], 1e-9);
    }
}

TEST_F(MusicLocalization, PeaksNeverRunPastTheBlocksResultRow) {
    // Six peaks asked of four sensors with a threshold that noise passes.
    Open(4, {{"[max_nos]", "6"}, {"[fix_nos]", "1"}, {"[th_response]", "-0.01"}}, {{60.0, 30.0}},
         10);
    int full = 0;
    for (int b = 0; b < 10; ++b) {
        Localize(b);
        ASSERT_LE(a_->sourceCount[b], 4);
        if (a_->sourceCount[b] == 4) ++full;
    }
    EXPECT_GT(full, 0);
}

TEST_F(MusicLocalization, NegativeThresholdNormalisesTheBandsAndAppliesItsMagnitude) {
    Open(8, {{"[max_nos]", "1"}}, {{60.0, 30.0}}, 4);
    Localize(1);
    ASSERT_EQ(a_->sourceCount[1], 1);
    const double powerDb = a_->power[1][0] / 100.0;

    a_->th_response = -(powerDb - 0.5);
    Localize(1);
    EXPECT_EQ(a_->sourceCount[1], 1);
    for (int band : {1, 2}) {
        double mean = 0.0;
        for (double v : a_->bandSpectra[band]) mean += v;
        EXPECT_NEAR(mean / a_->arraysetup.Ndir, 0.0, 1e-9);
    }
    a_->th_response = -(powerDb + 0.5);
    Localize(1);
    EXPECT_EQ(a_->sourceCount[1], 0);
}

TEST_F(MusicLocalization, APeakBesideAnEarlierOneIsNotStoredAndItsSlotIsReused) {
    Open(8, {{"[max_nos]", "2"}}, {{60.0, 30.0, 3000.0, 1}, {200.0, 30.0, 3000.0, 2}}, 4);
    Localize(1);
    // A whole-band spectrum with a second spike 5 degrees beside the first: it
    // survives the first deflation, refines onto the first source and is not
    // stored; the third spike then takes slot 1.
    std::vector<double>& spectrum = a_->bandSpectra[0];
    std::fill(spectrum.begin(), spectrum.end(), 0.0);
    spectrum[GridDirectionNear(60.0, 30.0)] = 100.0;
    spectrum[GridDirectionNear(65.0, 30.0)] = 99.0;
    spectrum[GridDirectionNear(200.0, 30.0)] = 2.0;
    a_->SearchPeaks(1);
    ASSERT_EQ(a_->sourceCount[1], 2);
    EXPECT_LE(AzimuthApart(a_->azimuth[1][0], 600), 40);
    EXPECT_LE(AzimuthApart(a_->azimuth[1][1], -1600), 40);
}

TEST_F(MusicLocalization, FramesAreCutCircularlyPreEmphasisedAndWindowed) {
    Open(2, {}, {}, 10);  // nstotal 16000
    for (int i = 0; i < a_->nstotal; ++i) a_->signals[0][i] = static_cast<int16_t>(i);
    const int L = a_->nstotal;
    auto hamming = [](int i) { return 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / 63.0); };
    struct Case {
        int k, b;
        int firstSample;  // of the frame, after the wrap
    };
    // Block 0 starts 832 samples before the signal, so it begins at its end;
    // frame 26 of block 0 starts at sample 0, whose previous sample is L - 1.
    for (const Case& c : {Case{0, 0, L - 832}, Case{26, 0, 0}, Case{3, 4, 4 * 1600 - 832 + 96},
                          Case{49, 10, 10 * 1600 - 832 + 49 * 32 - L}}) {
        ASSERT_EQ(a_->CutFrame(c.k, c.b, L), 0);
        for (int i = 0; i < 64; ++i) {
            const int d = (c.firstSample + i) % L;
            const int previous = d == 0 ? L - 1 : d - 1;
            const double expected = (d - 0.96 * previous) * hamming(i) / 32768.0;
            ASSERT_NEAR(a_->frameBuf[0][i], expected, 1e-12) << c.k << " " << c.b << " " << i;
        }
    }
}

TEST_F(MusicLocalization, SilentOrDisabledSensorKeepsItsRowOfTheFrameSpectra) {
    Open(4, {}, {{60.0, 30.0}}, 4);
    AnalyzeBlockFrames(1);
    a_->LocalizeBlock(1);  // frames count from 0 again
    const linalg::Matrix& S = a_->blockSpectra[0];
    auto row = [&](int m) {
        std::vector<double> v;
        for (int k = 1; k <= a_->NFFT; ++k) v.insert(v.end(), {S.re[m + 1][k], S.im[m + 1][k]});
        return v;
    };
    const std::vector<double> silent = row(1), disabled = row(2), live = row(0);
    ASSERT_EQ(a_->CutFrame(0, 2, a_->nstotal), 0);
    std::fill(a_->frameBuf[1].begin(), a_->frameBuf[1].end(), 0.0);
    a_->channelEnabled[2] = 0;
    a_->AnalyzeFrame(a_->frameBuf);
    EXPECT_EQ(row(1), silent);
    EXPECT_EQ(row(2), disabled);
    EXPECT_NE(row(0), live);
    EXPECT_EQ(a_->frameInBlock, 1);
}

TEST_F(MusicLocalization, RunNoticeIsPrintedOnceAndFramesBeyondTheBlockAreNotKept) {
    Open(2, {}, {{60.0, 30.0}}, 4);
    CaptureStdout();
    for (int k = 0; k < a_->framesPerBlock + 3; ++k) {
        a_->CutFrame(k % a_->framesPerBlock, 1, a_->nstotal);
        a_->AnalyzeFrame(a_->frameBuf);
    }
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "Sound localization running...\n");
    EXPECT_EQ(a_->frameInBlock, a_->framesPerBlock);
}

TEST_F(MusicLocalization, LocalizeBlockAtRunsOnlyInsideTheRecordingAndInModesOneAndThree) {
    Open(8, {}, {{60.0, 30.0}}, 4);  // blocks 0 .. 4
    struct Case {
        int mode, block;
        bool runs;
    };
    for (const Case& c : {Case{1, 4, true}, Case{3, 2, true}, Case{1, 5, false}, Case{0, 2, false},
                          Case{2, 2, false}}) {
        a_->locMode = c.mode;
        a_->sourceCount.assign(a_->sourceCount.size(), -1);
        AnalyzeBlockFrames(std::min(c.block, 4));
        a_->LocalizeBlockAt(c.block);
        if (c.runs)
            EXPECT_GE(a_->sourceCount[c.block], 0) << c.mode << " " << c.block;
        else
            EXPECT_TRUE(std::all_of(a_->sourceCount.begin(), a_->sourceCount.end(),
                                    [](int v) { return v == -1; }))
                << c.mode << " " << c.block;
        a_->LocalizeBlock(0);  // clears the frames of the next case
    }
}

// Frames analysed on one thread while blocks are localised on another: the busy
// word keeps the block spectra whole (ThreadSanitizer checks the build).
TEST_F(MusicLocalization, FramesAndBlocksOnTwoThreads) {
    constexpr int kBlocks = 50;
    Open(8, {{"[max_nos]", "1"}}, {{60.0, 30.0}}, kBlocks);
    std::atomic<int> analysed{-1}, started{-1};
    std::thread worker([&] {
        for (int b = 0; b < kBlocks; ++b) {
            for (int k = 0; k < a_->framesPerBlock; ++k) {
                a_->CutFrame(k, b, a_->nstotal);
                a_->AnalyzeFrame(a_->frameBuf);
            }
            analysed = b;
            while (started.load() < b) std::this_thread::yield();
        }
    });
    for (int b = 0; b < kBlocks; ++b) {
        while (analysed.load() < b) std::this_thread::yield();
        started = b;  // the worker goes on with the next block meanwhile
        a_->LocalizeBlock(b);
    }
    worker.join();
    // Frames of the next block that come before the block is taken find the block
    // full and are dropped, so some blocks are localised from fewer new frames.
    EXPECT_GE(BlocksWithSourceNear(kBlocks, 600, 300, 50, 100), kBlocks / 2);
}

// A grid read from a set-up file has no sensor positions for the meshes: the grid
// peak is stored with its whole-band response and no range.
TEST(MusicSetupFileGrid, GridPeakIsKeptWithoutRange) {
    TempFolder tmp;
    ArraySetup grid;
    const float azimuths[2] = {0.0f, 360.0f}, elevations[2] = {5.0f, 80.0f};
    MakeDirectionGrid(5.0f, grid, azimuths, elevations);
    SensorGeometry ring;
    ring.Nsensor = 8;
    for (const auto& p : RingPositions(8, kRadius)) {
        ring.x.push_back(static_cast<float>(p[0]));
        ring.y.push_back(static_cast<float>(p[1]));
        ring.z.push_back(static_cast<float>(p[2]));
    }
    SteeringVector(grid, 64, 340.0f, ring, 0.0f);
    kelvora::testing::SetupFileContent content;
    content.sensors = content.d2 = 8;
    content.directions = content.angleCols = content.d1 = static_cast<int16_t>(grid.Ndir);
    content.angle = [&](int r, int d) { return static_cast<float>(grid.angles[r][d]); };
    content.value = [&](int k, int m, int d, bool imaginary) {
        return static_cast<float>(imaginary ? grid.A[d].im[m + 1][k + 1]
                                            : grid.A[d].re[m + 1][k + 1]);
    };
    tmp.Write("rec/config/grid-5-5-80-FAR-ring8.bin", kelvora::testing::SetupFileBytes(content));
    tmp.Write("rec/config/config-soundlocalization.txt",
              kelvora::testing::SettingsText(
                  {{"[setup file]", "grid-5-5-80-FAR-ring8.bin"}, {"[max_nos]", "1"}}));

    auto a = std::make_unique<MicArray>();
    a->fft.FFTof1Dim();
    CaptureStdout();
    CaptureStderr();
    a->InitSoundLoc(tmp / "rec");
    GetCapturedStderr();
    GetCapturedStdout();
    ASSERT_EQ(a->arraysetup.Ndir, grid.Ndir);
    // Its single-precision vectors are no exact phase ramps: they are read as stored.
    EXPECT_FALSE(a->gridTurned);
    a->nstotal = 4 * a->BLOCK_LENGTH;
    a->N_arraysignals = 8;
    ASSERT_EQ(a->AllocSoundLocResults(), 0);
    // A source on a grid direction near azimuth 60, elevation 30 degrees.
    int source = 0;
    for (int d = 0; d < grid.Ndir; ++d)
        if (std::hypot(grid.angles[0][d] - std::numbers::pi / 3,
                       grid.angles[1][d] - std::numbers::pi / 6) <
            std::hypot(grid.angles[0][source] - std::numbers::pi / 3,
                       grid.angles[1][source] - std::numbers::pi / 6))
            source = d;
    const double sourceAz = a->arraysetup.angles[0][source],
                 sourceEl = a->arraysetup.angles[1][source];
    a->signals = FarFieldRecording::Make(
        RingPositions(8, kRadius),
        {{sourceAz * 180.0 / std::numbers::pi, sourceEl * 180.0 / std::numbers::pi}}, a->nstotal);
    for (int m = 0; m < 8; ++m) a->channelEnabled[m] = 1;
    for (int k = 0; k < a->framesPerBlock; ++k) {
        a->CutFrame(k, 1, a->nstotal);
        a->AnalyzeFrame(a->frameBuf);
    }
    a->LocalizeBlock(1);
    ASSERT_EQ(a->sourceCount[1], 1);
    EXPECT_EQ(a->azimuth[1][0], static_cast<int16_t>(sourceAz / std::numbers::pi * 1800.0));
    EXPECT_EQ(a->elevation[1][0], static_cast<int16_t>(sourceEl / std::numbers::pi * 1800.0));
    EXPECT_EQ(a->range[1][0], -10000);
    double peak = 0.0;
    for (double v : a->binSpectra[a->binIndex.size()]) peak = std::max(peak, v);
    EXPECT_NEAR(a->power[1][0], peak * 100.0, 1.0);
}

}  // namespace
}  // namespace kelvora
