#include "analysis/extract/residual_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extraction_fixtures.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/record_edits.h"
#include "analysis/signal/signal_buffers.h"
#include "dsp/frame_windows.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::LoadForExtraction;
using testing::MakeNoiseThenSawtooth;
using testing::TempFolder;

constexpr int kShift = 160;  // frame shift at 16 kHz

// The residual as the frame loop of a mode-2 extraction builds it, one frame
// after another in a work area of its own: both analysis stages of frame i,
// then the residual of its spectral window weighted by the Hann window of two
// frame shifts and added into samples (i-1) x S .. (i+1) x S - 1, each term
// rounded and each sum rounded and clamped to 16 bits.
FrameTrack LoopResidual(const FeatExtr& rec) {
    auto a = std::make_unique<FrameAnalysis>(rec.analysis);
    a->mode = 2;
    const int S = rec.frameshift, N = a->f0Window, L = rec.framelength, n = rec.nstotal;
    FrameTrack out(static_cast<size_t>(ResidualLength(rec)), 0);
    const long long limit = std::min<long long>(n, static_cast<long long>(out.size()));
    std::vector<double> hann(2 * S), x(std::max(N, L));
    MakeHannWindow(2 * S, hann.data());
    auto fill = [&](long long start, int count) {
        for (int j = 0; j < count; ++j)
            x[j] = start + j >= 0 && start + j < n ? rec.samples[start + j] : 0;
        return x.data();
    };
    for (int i = 0; i < n / S; ++i) {
        const long long f0Start = static_cast<long long>(i) * S - N / 2;
        AnalyzeFrameF0Candidates(*a, fill(f0Start, N));
        a->specWindow = static_cast<short>(L);
        AnalyzeFrameSpectralFeatures(*a, fill(f0Start + (N - L) / 2, L));
        for (int j = 0; j < 2 * S; ++j) {
            const long long s = static_cast<long long>(i - 1) * S + j;
            if (s < 0 || s >= limit) continue;
            out[s] = StoreRounded(out[s] + std::round(a->residualCopy[L / 2 - S + j] * hann[j]));
        }
    }
    return out;
}

// Samples from .. to-1 of a whole-signal residual, 0 outside it.
FrameTrack Slice(const FrameTrack& whole, long long from, long long to) {
    FrameTrack out;
    for (long long s = from; s < to; ++s)
        out.push_back(s >= 0 && s < static_cast<long long>(whole.size()) ? whole[s] : 0);
    return out;
}

// 1.5 s of quiet noise and 2 s of a sawtooth, its last second at nearly full
// scale (whose steps clamp the residual), extracted from the view.
class ResidualSignal : public ::testing::Test {
  protected:
    void SetUp() override {
        path = MakeNoiseThenSawtooth(tmp.Path());
        ASSERT_FALSE(path.empty());
        Extract(*rec, 1);
    }
    void TearDown() override { SetFrameLoopThreads(0); }
    void Extract(FeatExtr& r, int threads, short mode = 2) {
        LoadForExtraction(r, path, mode);
        for (int i = r.nstotal * 5 / 7; i < r.nstotal; ++i)
            r.samples[i] = static_cast<int16_t>(r.samples[i] * 1.9);
        SetFrameLoopThreads(threads);
        ExtractFrameFeatures(r, r.samples, r.nstotal);
        SetFrameLoopThreads(0);
    }
    TempFolder tmp;
    std::string path;
    std::unique_ptr<FeatExtr> rec = std::make_unique<FeatExtr>();
};

// Stretches at the start, at the end and past it, across frame, loop-block
// (32 frames) and piece (256 frames) boundaries, and the whole signal, of the
// extraction on one thread and on several, at 16 and at 22.05 kHz (other
// frame shift, window and order): the values of the frame loop, computed on
// one thread or several.
TEST_F(ResidualSignal, IsTheFrameLoopsOverlapAddOverAnyStretch) {
    const std::string resampled = tmp.Path() + "qs22.wav";
    ASSERT_EQ(testing::Sox({path, "-r", "22050", resampled}), 0);
    for (const std::string& wave : {path, resampled}) {
        path = wave;
        auto one = std::make_unique<FeatExtr>(), several = std::make_unique<FeatExtr>();
        Extract(*one, 1);
        Extract(*several, 3);
        const long long n = one->nstotal, length = ResidualLength(*one), S = one->frameshift;
        ASSERT_EQ(length, n + 100);
        const FrameTrack reference = LoopResidual(*one);
        ASSERT_TRUE(std::any_of(reference.begin(), reference.end(),
                                [](int16_t v) { return v == 32767 || v == -32768; }));
        const struct {
            long long from, to;
        } stretches[] = {
            {0, length},
            {0, 1},
            {0, 1000},
            {-500, 300},
            {S - 1, S + 2},
            {33 * S - 1, 33 * S + 1},
            {32 * S - 7, 32 * S + 5},
            {256 * S - 200, 257 * S + 3},
            {20000, 40000},
            {n - 700, n + 50},
            {n - 1, length + 300},
            {length, length + 10},
            {700, 700},
        };
        for (const FeatExtr* extracted : {one.get(), several.get()}) {
            for (int threads : {1, 3, 16}) {
                for (auto [from, to] : stretches) {
                    SCOPED_TRACE(::testing::Message() << wave << " " << from << " .. " << to << ", "
                                                      << threads << " threads");
                    EXPECT_EQ(ComputeResidualSignal(*extracted, from, to, threads),
                              Slice(reference, from, to));
                }
            }
        }
    }
}

// Without an extraction from the view, every sample reads 0: an extraction in
// another mode, a cleared residual, a new signal size.
TEST_F(ResidualSignal, ReadsZeroWithoutAnExtractionFromTheView) {
    const long long length = ResidualLength(*rec);
    const FrameTrack zeros(static_cast<size_t>(length), 0);
    ASSERT_NE(ComputeResidualSignal(*rec, 0, length), zeros);

    auto other = std::make_unique<FeatExtr>();
    Extract(*other, 1, 0);
    EXPECT_EQ(ComputeResidualSignal(*other, 0, length), zeros);

    ClearResidual(*rec);
    EXPECT_EQ(ComputeResidualSignal(*rec, 0, length), zeros);

    Extract(*rec, 1);
    ResizeSignalBuffers(*rec, 1000);
    EXPECT_EQ(ResidualLength(*rec), 1100);
    EXPECT_EQ(ComputeResidualSignal(*rec, 0, 1100), FrameTrack(1100, 0));
}

// A stop after the first frames keeps the residual of the frames analysed.
TEST_F(ResidualSignal, AStoppedExtractionKeepsTheResidualOfItsFrames) {
    const FrameTrack whole = ComputeResidualSignal(*rec, 0, ResidualLength(*rec));
    KeepResidualSource(*rec, rec->nstotal, 100);
    const FrameTrack part = ComputeResidualSignal(*rec, 0, ResidualLength(*rec));
    // Frame 99 adds to samples up to 100 x 160 - 1, alone from 99 x 160 on.
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 99 * kShift, whole.begin()));
    EXPECT_NE(part[99 * kShift], 0);
    EXPECT_TRUE(
        std::all_of(part.begin() + 100 * kShift, part.end(), [](int16_t v) { return v == 0; }));
}

// The residual follows the samples: an edit changes it only within a frame's
// reach of the edited samples, and samples that move take their residual
// along.
TEST_F(ResidualSignal, FollowsEditsAndMovesOfTheSamples) {
    const long long length = ResidualLength(*rec);
    const FrameTrack before = ComputeResidualSignal(*rec, 0, length);
    const int reach = 512 + 2 * kShift;  // window and overlap-add span
    rec->samples[30000] += 5000;
    const FrameTrack edited = ComputeResidualSignal(*rec, 0, length);
    EXPECT_NE(edited[30000], before[30000]);
    EXPECT_EQ(Slice(edited, 0, 30000 - reach), Slice(before, 0, 30000 - reach));
    EXPECT_EQ(Slice(edited, 30000 + reach, length), Slice(before, 30000 + reach, length));
    rec->samples[30000] -= 5000;

    // Moved toward the start by 28000 samples, the second half's residual
    // comes along; the freed end reads 0.
    const int n = rec->nstotal, half = n / 2;
    ShiftSignalBuffers(*rec, n);
    const FrameTrack moved = ComputeResidualSignal(*rec, 0, length);
    EXPECT_EQ(Slice(moved, reach, half - reach), Slice(before, half + reach, n - reach));
    EXPECT_EQ(Slice(moved, n - half, length), FrameTrack(length - (n - half), 0));

    // A time shift toward the end by 1000 samples moves it too.
    ShiftSignal(*rec, 1000);
    const FrameTrack later = ComputeResidualSignal(*rec, 0, length);
    EXPECT_EQ(Slice(later, 1000 + reach, half - reach), Slice(moved, reach, half - 1000 - reach));
}

}  // namespace
}  // namespace kelvora
