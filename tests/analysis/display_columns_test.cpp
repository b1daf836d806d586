/*
 * Checks the functions that turn one stretch of samples into a display column of 16-bit values,
 * from a windowed transform or from a stored cepstrum. Each test builds a fresh record at 16000
 * Hz, makes its own samples or tracks, calls the function under test and compares columns with
 * each other or with a formula worked out in the test. The functions return 0 when they wrote a
 * column and 1 when they refused. Refusal tests therefore fill the output with a marker value
 * first and expect to find it again.
 */
#include "analysis/frame/display_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/frame/auditory_scale.h"
#include "analysis/frame_signals.h"

namespace kelvora {
namespace {

using testing::MakeRecord;

// A fixed seed makes the samples repeatable within a build. The range of ±3000 fits 16 bits, so
// the cast loses nothing.
FrameTrack Samples(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-3000, 3000);
    FrameTrack t(n);
    for (auto& v : t) v = static_cast<int16_t>(d(rng));
    return t;
}

// The 512-point column at sample 1500.
std::vector<int16_t> Column(FrameAnalysis& a, const FrameTrack& t, int bark) {
    // A 512-point transform gives 256 values. The check below is an EXPECT because the ASSERT
    // macros need a function that returns void.
    std::vector<int16_t> out(256);
    EXPECT_EQ(ComputeFrameSpectrum(a, t, 1500, out.data(), bark, 512, 512), 0);
    return out;
}

// The reference track holds the same 2000 samples with 1000 zeros on both sides, so its window
// never reaches an end. Centre 2100 lies past the last sample, but a 512-point window around it
// still overlaps the track from about sample 1844.
TEST(DisplaySpectra, FrameNearEitherEndIsZeroPadded) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    FrameTrack t = Samples(2000, 1);
    FrameTrack padded(4000, 0);
    std::copy(t.begin(), t.end(), padded.begin() + 1000);
    for (int centre : {0, 100, 1990, 2100}) {
        for (int bark : {0, 1}) {
            // The two buffers start with different values, so a call that reported success without
            // writing could not make them equal.
            std::vector<int16_t> got(256, 1), want(256, 2);
            ASSERT_EQ(ComputeFrameSpectrum(a, t, centre, got.data(), bark, 512, 512), 0);
            ASSERT_EQ(ComputeFrameSpectrum(a, padded, centre + 1000, want.data(), bark, 512, 512),
                      0);
            EXPECT_EQ(got, want) << centre << " " << bark;
        }
    }
}

// Zero padding applies to a window that runs over an edge, not to a track shorter than the window:
// 300 samples against 512 are refused.
TEST(DisplaySpectra, TrackShorterThanTheWindowLeavesTheOutputUntouched) {
    auto rec = MakeRecord(16000.0f);
    FrameTrack t = Samples(300, 2);
    std::vector<int16_t> out(256, 77);
    EXPECT_EQ(ComputeFrameSpectrum(rec->analysis, t, 150, out.data(), 0, 512, 512), 1);
    // This variant takes a bare pointer, so the track length has to be passed as the last
    // argument.
    EXPECT_EQ(
        ComputeMaskedFrameSpectrum(rec->analysis, t.data(), 150, out.data(), 1, 0, 512, 512, 300),
        1);
    EXPECT_EQ(out, std::vector<int16_t>(256, 77));
}

TEST(DisplaySpectra, UnusableSizesWriteNothing) {
    auto rec = MakeRecord(16000.0f);
    FrameTrack t = Samples(3000, 3);
    // 4096 is half of 8192, the largest transform asked for below, so even that column would fit
    // the buffer if it were written.
    std::vector<int16_t> out(4096, 77);
    // The last two arguments are the window length and the transform length.
    EXPECT_EQ(ComputeFrameSpectrum(rec->analysis, t, 1500, out.data(), 0, 512, 256), 1);  // F < n
    EXPECT_EQ(ComputeFrameSpectrum(rec->analysis, t, 1500, out.data(), 0, 512, 600),
              1);  // not a power of two
    EXPECT_EQ(ComputeFrameSpectrum(rec->analysis, t, 1500, out.data(), 0, 512, 8192),
              1);  // beyond the buffers
    EXPECT_EQ(ComputeFrameSpectrum(rec->analysis, t, 1500, out.data(), 0, 0, 512), 1);
    EXPECT_EQ(out, std::vector<int16_t>(4096, 77));
}

// Zero power has no finite logarithm, so silence is held at a floor of -90 dB, stored in
// hundredths as -9000.
TEST(DisplaySpectra, SilentFrameGivesMinus9000Everywhere) {
    auto rec = MakeRecord(16000.0f);
    FrameTrack t(3000, 0);
    for (int bark : {0, 1}) {
        std::vector<int16_t> out(512, 0);
        ASSERT_EQ(ComputeFrameSpectrum(rec->analysis, t, 1500, out.data(), bark, 1024, 1024), 0);
        EXPECT_EQ(out, std::vector<int16_t>(512, -9000));
    }
}

TEST(DisplaySpectra, PlainSpectrumIsTheWindowedPowerOverTheWindowLength) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    FrameTrack t(3000);
    // The cosine makes 64 cycles in 512 samples, which is 2000 Hz at this rate, so its peak falls
    // exactly on bin 64.
    for (int i = 0; i < 3000; ++i)
        t[i] = static_cast<int16_t>(std::lround(5000.0 * std::cos(2.0 * M_PI * 64 * i / 512.0)));
    std::vector<int16_t> out(256);
    ASSERT_EQ(ComputeFrameSpectrum(a, t, 1500, out.data(), 0, 512, 512), 0);
    int peak = 0;
    for (int k = 0; k < 256; ++k) peak = out[k] > out[peak] ? k : peak;
    EXPECT_EQ(peak, 64);
    // |Y(64)| = 5000 x sum(w) / 2 for a bin-centred cosine under the Hann window (sum 255.5).
    double expected = 10.0 * std::log10(std::pow(5000.0 * 255.5 / 2.0, 2) / 512.0);
    // The amplitude 5000 x 255.5 / 2 is 638750. Its square over 512 is about 7.97e8, or 89.01 dB,
    // so the stored value is near 8901. The tolerance of 0.05 dB is 5 stored units.
    EXPECT_NEAR(out[64] / 100.0, expected, 0.05);
}

TEST(DisplaySpectra, PreEmphasisRaisesTheHighBins) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    FrameTrack t = Samples(3000, 4);
    std::vector<int16_t> plain = Column(a, t, 0);
    // The samples and the centre stay the same, so the difference between the two columns comes
    // from the filter alone.
    a.displayPreEmphasis = 0.97f;
    std::vector<int16_t> emphasised = Column(a, t, 0);
    // The sums cover 19 low and 20 high bins and are averaged below. The low bound of -10 dB
    // leaves room because the cut shrinks with frequency: at bin 19 it is only about -12.7 dB.
    double low = 0.0, high = 0.0;
    for (int k = 1; k < 20; ++k) low += emphasised[k] - plain[k];
    for (int k = 230; k < 250; ++k) high += emphasised[k] - plain[k];
    EXPECT_LT(low / 19, -1000);  // |1 - 0.97 e^-jw|^2 is about -25 dB near 0 Hz
    EXPECT_GT(high / 20, 500);   // and about +6 dB near the Nyquist frequency
}

TEST(DisplaySpectra, MaskSubtractsTheThresholdCurveAndStaysFiniteAtZeroHertz) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    FrameTrack t = Samples(3000, 5);
    std::vector<int16_t> plain(256), masked(256), barkPlain(256), barkMasked(256);
    ComputeMaskedFrameSpectrum(a, t.data(), 1500, plain.data(), 0, 0, 512, 512, 3000);
    ComputeMaskedFrameSpectrum(a, t.data(), 1500, masked.data(), 1, 0, 512, 512, 3000);
    // Bin k lies at k x 16 / 512 kHz, so bin 32 is 1 kHz. The tolerance of 1 covers rounding to
    // whole hundredths of a dB.
    for (int k = 1; k < 256; ++k) {
        EXPECT_NEAR(masked[k], plain[k] - 100.0 * MaskingCurveKhz(k * 16.0 / 512), 1.0) << k;
    }
    // Bin 0 uses the threshold at 0.03125 kHz, the frequency of bin 1, instead of the one at 0
    // kHz.
    EXPECT_NEAR(masked[0], plain[0] - 100.0 * MaskingCurveKhz(16.0 / 512), 1.0);
    EXPECT_GT(masked[0], -32768);
    ComputeMaskedFrameSpectrum(a, t.data(), 1500, barkMasked.data(), 1, 1, 512, 512, 3000);
    ComputeMaskedFrameSpectrum(a, t.data(), 1500, barkPlain.data(), 0, 1, 512, 512, 3000);
    for (int k = 0; k < 256; ++k) {
        EXPECT_GT(barkMasked[k], -32768);
        EXPECT_LT(barkMasked[k], 32767);
    }
    // Points above the Nyquist frequency repeat the Nyquist bin.
    EXPECT_EQ(barkPlain[255], barkPlain[254]);
}

TEST(DisplaySpectra, BarkAxisReadsTruncatedBins) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    FrameTrack t = Samples(3000, 6);
    std::vector<int16_t> plain = Column(a, t, 0), bark = Column(a, t, 1);
    for (int i = 0; i < 256; ++i) {
        // Point i stands for 20 x i / 256 Bark. Point 128 is 10 Bark, about 1532 Hz, which gives
        // 49.01 and so reads bin 49. At the low end several points share a bin: points 0 to 3 all
        // read bin 0.
        int bin = static_cast<int>(600.0 * std::sinh(20.0 * i / 256 / 6.0) / 16000.0 * 512);
        // Points 253 to 255 lie above 8000 Hz and give bin numbers past 255, which the plain
        // column does not have.
        if (bin < 256) {
            EXPECT_EQ(bark[i], plain[bin]) << i;
        }
    }
}

TEST(DisplaySpectra, CepstralSpectrumOfOrderZeroIsFlatZero) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    // The series starts at k = 1, so order 0 leaves no terms to add. The tracks hold 0.5
    // throughout, so a term added by mistake would show.
    SetAnalysisLpcOrder(*rec, 0);
    std::vector<FloatTrack> cep(130, FloatTrack(100, 0.5f));
    std::vector<int16_t> out(256, 5);
    ASSERT_EQ(ComputeCepstralFrameSpectrum(a, 1600, out.data(), cep, 512), 0);
    EXPECT_EQ(out, std::vector<int16_t>(256, 0));
}

TEST(DisplaySpectra, CepstralSpectrumIsTheCosineSeriesOfTheFrameCepstrum) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    SetAnalysisLpcOrder(*rec, 3);
    std::vector<FloatTrack> cep(130, FloatTrack(100, 0.0f));
    const float c[4] = {9.0f, 0.5f, -0.25f, 0.125f};  // c0 is left out of the spectrum
    // Only frame 10 is filled, so reading a neighbouring frame would give zeros.
    for (int k = 0; k < 4; ++k) cep[k][10] = c[k];
    std::vector<int16_t> out(256);
    // Sample 1607 is 7 samples into frame 10, so the frame number has to be rounded down.
    ASSERT_EQ(ComputeCepstralFrameSpectrum(a, 10 * 160 + 7, out.data(), cep, 512), 0);
    for (int i : {0, 1, 50, 128, 255}) {
        // The column is scaled by 1000 here. At point 0 the sum is 2 x (0.5 - 0.25 + 0.125) =
        // 0.75, stored as 750; including c0 = 9 would move it by thousands.
        double want = 0.0;
        for (int k = 1; k <= 3; ++k) want += 2.0 * c[k] * std::cos(2.0 * M_PI * k * i / 512);
        EXPECT_NEAR(out[i], std::round(want * 1000.0), 1.0) << i;
    }
    std::vector<int16_t> untouched(256, 3);
    // The tracks hold frames 0 to 99, so sample 16000 asks for frame 100, the first one past the
    // end.
    EXPECT_EQ(ComputeCepstralFrameSpectrum(a, 100 * 160, untouched.data(), cep, 512),
              1);  // beyond the tracks
    EXPECT_EQ(untouched, std::vector<int16_t>(256, 3));
}

TEST(DisplaySpectra, ColumnsLeaveTheFrameResultsAlone) {
    auto rec = MakeRecord(16000.0f);
    FrameAnalysis& a = rec->analysis;
    // These markers would be overwritten if a column used the frame's own work arrays at this
    // index. The values are exact in binary, so they can be compared with plain equality.
    a.workRe[5] = 1.5;
    a.specRe[5] = 2.5;
    a.workA[5] = 3.5;
    FrameTrack t = Samples(3000, 7);
    std::vector<int16_t> out(256);
    ComputeFrameSpectrum(a, t, 1500, out.data(), 0, 512, 512);
    EXPECT_EQ(a.workRe[5], 1.5);
    EXPECT_EQ(a.specRe[5], 2.5);
    EXPECT_EQ(a.workA[5], 3.5);
}

}  // namespace
}  // namespace kelvora
