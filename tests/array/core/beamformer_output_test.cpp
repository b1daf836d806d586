/*
 * Runs a beamformer on synthetic plane waves and compares its weights and output samples with
 * values worked out from the array geometry. Frames are cut and analysed into the spectral ring,
 * weights are computed for a steering direction, and ApplyBeamformer turns the ring's spectra into
 * output samples that overlap from call to call. The inputEnabled flags are read when the weights
 * are computed, so a sensor has to be switched on or off before that to change the shares. The
 * separation cases first average a correlation from the ring, then pass target and interferer one
 * after the other through the same fixed weights.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "array/beamformer_fixtures.h"
#include "array/core/beamformer.h"

namespace kelvora {
namespace {

using kelvora::testing::AddPlaneWave;
using kelvora::testing::AddWhiteNoise;
using kelvora::testing::ArrayChannels;
using kelvora::testing::AttachInputs;
using kelvora::testing::BandNoise;
using kelvora::testing::MakeBeamformer;
using kelvora::testing::RingPositions;
using kelvora::testing::RunFrames;
using kelvora::testing::SensorPosition;
using kelvora::testing::Sine;
using kelvora::testing::TempFolder;
using kelvora::testing::ToInt16;
using cplx = std::complex<double>;
using Rings = std::vector<std::vector<int16_t>>;

// Matrix rows and columns count from 1, while sensors and bins in these tests count from 0: sensor
// 0 at bin 0 is re[1][1].
cplx Weight(const linalg::Matrix& w, int sensor, int column) {
    return {w.re[sensor + 1][column + 1], w.im[sensor + 1][column + 1]};
}

// Noise is added before the conversion to 16 bits, and with the default RMS of 0 the sensors
// differ by their delays and rounding alone.
Rings PlaneWaveRings(const std::vector<SensorPosition>& sensors, double azimuth,
                     const std::vector<kelvora::testing::Partial>& partials, int samples,
                     double noiseRms = 0.0, unsigned seed = 1) {
    ArrayChannels x(sensors.size(), std::vector<double>(samples, 0.0));
    AddPlaneWave(sensors, {azimuth, 0.0, partials}, x);
    if (noiseRms > 0.0) AddWhiteNoise(x, noiseRms, seed);
    return ToInt16(x);
}

// Mean over the half-open range from first to last; last must be greater than first, or the
// division is by zero.
double MeanSquare(const std::vector<int16_t>& x, int first, int last) {
    double sum = 0.0;
    for (int t = first; t < last; ++t) sum += static_cast<double>(x[t]) * x[t];
    return sum / (last - first);
}

// The error power must stay below a ten-thousandth of the signal power. For a sine of amplitude
// 10000, whose RMS is about 7071, that is an RMS error of about 71.
TEST(BeamformerOutput, OneSensorAtTheOriginReproducesItsInputAfterTheFirstTwoShifts) {
    TempFolder tmp;
    const std::vector<SensorPosition> sensors = {{0.0, 0.0, 0.0}, {0.1, 0.0, 0.0}, {0.0, 0.1, 0.0}};
    const int length = 8192;  // a whole number of periods of 2 kHz: the ring wraps smoothly
    auto b = MakeBeamformer(tmp, sensors, {}, length);
    Rings rings = PlaneWaveRings(sensors, 0.7, Sine(2000.0, 10000.0, 0.3), length);
    AttachInputs(*b, rings);
    // Switched off before the weights are computed, so that sensor 0 gets the whole weight instead
    // of a third. Being at the origin it also has no delay, which leaves the output comparable
    // with the input sample by sample.
    b->inputEnabled[1] = b->inputEnabled[2] = 0;
    b->ComputeDsWeights(0.7f, 0.0f, 1000.0f);
    RunFrames(*b, 0, length);
    double error = 0.0, signal = 0.0;
    // The start is skipped because its samples have not yet received both overlapping frames, and
    // the last shift because the frame that would complete it is not run.
    for (int t = 2 * b->frameShift; t < length - b->frameShift; ++t) {
        error += std::pow(b->outRing[t] - rings[0][t], 2.0);
        signal += std::pow(static_cast<double>(rings[0][t]), 2.0);
    }
    EXPECT_LT(10.0 * std::log10(error / signal), -40.0);
}

TEST(BeamformerOutput, FarTargetOnTheAxisOfTwoSensorsGivesHalfWeightsOfOppositePhase) {
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, {{0.05, 0.0, 0.0}, {-0.05, 0.0, 0.0}}, {}, 4000);
    b->inputEnabled[0] = b->inputEnabled[1] = 1;
    b->ComputeDsWeights(0.0f, 0.0f, 1000.0f);
    for (int k = 0; k <= 256; ++k) {
        // A sensor 5 cm towards the target hears the wave 0.05 / 340 s before the origin. At bin
        // 32, which is 1000 Hz, that is a phase of about 0.924 rad; the other sensor lags by the
        // same amount, hence the conjugate.
        const double omega = 2.0 * std::numbers::pi * 16000.0 * k / 512.0;
        const cplx expected = std::polar(0.5, omega * 0.05 / 340.0);
        EXPECT_NEAR(std::abs(Weight(b->dsWeights, 0, k) - expected), 0.0, 1e-5) << k;
        EXPECT_NEAR(std::abs(Weight(b->dsWeights, 1, k) - std::conj(expected)), 0.0, 1e-5) << k;
        // The upper half of the spectrum has to mirror the lower half conjugated for the output to
        // be real. Bins 0 and 256 are their own mirror images and have no partner to compare with.
        if (k >= 1 && k < 256) {
            EXPECT_EQ(Weight(b->dsWeights, 0, 512 - k), std::conj(Weight(b->dsWeights, 0, k)));
        }
    }
}

TEST(BeamformerOutput, DisabledSensorsGetNoDelayAndSumWeight) {
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, RingPositions(4, 0.05), {}, 4000);
    // Sensor 1 is left off, so three of the four sensors share the weight.
    for (int c : {0, 2, 3}) b->inputEnabled[c] = 1;
    b->ComputeDsWeights(0.3f, 0.2f, 0.0f);
    for (int k : {0, 40, 256}) {
        EXPECT_EQ(Weight(b->dsWeights, 1, k), cplx(0.0, 0.0));
        // Just the magnitude is compared, since the phase depends on the steering direction: three
        // enabled sensors give 1/3 each, not 1/4.
        EXPECT_NEAR(std::abs(Weight(b->dsWeights, 0, k)), 1.0 / 3.0, 1e-6);
    }
}

// The factor bin k of the weighted spectrum gets before the inverse transform:
// a single bin of value 1000 in the ring comes out as a cosine of amplitude
// 2 x 1000 x factor / NFFT (1000 x factor / NFFT for bin 0).
double BinFactor(Beamformer& b, int k) {
    std::fill(b.ringRe.begin(), b.ringRe.end(), 0.0);
    std::fill(b.ringIm.begin(), b.ringIm.end(), 0.0);
    // The value goes into sensor 0 at the slot belonging to sample 1000, the same position
    // ApplyBeamformer is called with below; in another slot it would not be picked up.
    b.ringRe[b.RingIndex(0, k, b.SlotOf(1000))] = 1000.0;
    std::vector<int16_t> out(4000, 0);
    b.ApplyBeamformer(1000, out.data(), 1.0f);
    // At sample 0 the cosine is at its peak, so this sample is the amplitude itself. It is read
    // from outRe because the 16-bit output would lose the fraction: bin 1 at NFFT 64 gives 2000 x
    // 0.625 / 64 = 19.53.
    return b.outRe[0] * b.NFFT / (k == 0 ? 1000.0 : 2000.0);
}

TEST(BeamformerOutput, BinsBelowOneKilohertzRiseLinearlyAndBinZeroIsUntouched) {
    struct Case {
        const char* nfft;
        std::vector<std::pair<int, double>> factors;
    };
    // Below 1000 Hz the factor is 0.5 + 0.5 x f / 1000. At NFFT 64 bins are 250 Hz apart, so bin 1
    // gets 0.625 and bin 4 reaches 1; at 512 they are 31.25 Hz apart, so bin 1 gets 0.515625 and
    // bin 32 reaches 1. Bin 0 would get 0.5 by this formula but keeps 1.
    const Case cases[] = {
        {"64", {{0, 1.0}, {1, 0.625}, {2, 0.75}, {3, 0.875}, {4, 1.0}, {10, 1.0}}},
        {"512", {{0, 1.0}, {1, 0.515625}, {16, 0.75}, {31, 0.984375}, {32, 1.0}}},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        auto b = MakeBeamformer(tmp, {{0.0, 0.0, 0.0}}, {{"[NFFT]", c.nfft}}, 4000);
        // A single enabled sensor at the origin has a weight of exactly 1 in every bin, so what
        // BinFactor measures is the factor alone.
        b->inputEnabled[0] = 1;
        b->ComputeDsWeights(0.0f, 0.0f, 0.0f);
        for (auto [k, factor] : c.factors)
            EXPECT_NEAR(BinFactor(*b, k), factor, 1e-12) << c.nfft << " " << k;
    }
}

TEST(BeamformerOutput, AllInputsDisabledWriteZerosAndKeepTheHalfAddedTo) {
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, RingPositions(3, 0.05), {}, 4000);
    Rings rings = PlaneWaveRings(RingPositions(3, 0.05), 0.0, Sine(1500.0, 8000.0), 4000);
    AttachInputs(*b, rings);
    b->ComputeDsWeights(0.0f, 0.0f, 1000.0f);
    // Cleared after the weights were computed, so the weights are still non-zero and the silence
    // has to come from the flags being read when the beamformer is applied.
    for (int c = 0; c < 3; ++c) b->inputEnabled[c] = 0;
    std::vector<int16_t> out(4000);
    // The pattern runs from -1000 to -873 over the samples that must become zero, so a zero there
    // shows that the old value was overwritten, not added to.
    for (int t = 0; t < 4000; ++t) out[t] = static_cast<int16_t>(t % 2000 - 1000);
    const std::vector<int16_t> before = out;
    b->CutArrayFrames(2000, 3);
    b->AnalyzeArrayBlock(2000, 0, 0);
    b->ApplyBeamformer(2000, out.data(), 1.0f);
    for (int t = 0; t < 4000; ++t) {
        // A call at 2000 overwrites one shift, 128 samples, from 2000 on. The 128 samples before
        // 2000 are the half it adds to, and adding silence leaves them as they were.
        if (t >= 2000 && t < 2128)
            EXPECT_EQ(out[t], 0) << t;
        else
            EXPECT_EQ(out[t], before[t]) << t;
    }
}

TEST(BeamformerOutput, GainScalesTheOutputAndSamplesBeyond32000AreClipped) {
    const std::vector<SensorPosition> sensors = RingPositions(4, 0.05);
    Rings rings = PlaneWaveRings(sensors, 0.5, Sine(1500.0, 9000.0), 8000);
    // A new beamformer for each gain, so no samples or spectra of one run reach the next.
    auto run = [&](float gain) {
        TempFolder tmp;
        auto b = MakeBeamformer(tmp, sensors, {}, 8000);
        AttachInputs(*b, rings);
        b->ComputeDsWeights(0.5f, 0.0f, 1000.0f);
        RunFrames(*b, 0, 8000, 0, gain);
        return b->outRing;
    };
    const std::vector<int16_t> once = run(1.0f), twice = run(2.0f), fourfold = run(4.0f);
    int peak = 0;
    for (int t = 0; t < 8000; ++t) {
        // At gain 2 the sine peaks near 18000, well under the limit, so doubling holds. The
        // tolerance of 3 covers the rounding of `once`, which is doubled here, and that of
        // `twice`.
        EXPECT_NEAR(twice[t], 2 * once[t], 3) << t;
        peak = std::max(peak, std::abs(static_cast<int>(once[t])));
    }
    EXPECT_GT(peak, 8500);  // about 36000 at gain 4
    EXPECT_EQ(*std::max_element(fourfold.begin(), fourfold.end()), 32000);
    EXPECT_EQ(*std::min_element(fourfold.begin(), fourfold.end()), -32000);
}

TEST(BeamformerOutput, SuccessiveCallsCompleteTheSamplesBetweenThemFromBothFrames) {
    const std::vector<SensorPosition> sensors = RingPositions(2, 0.05);
    Rings rings = PlaneWaveRings(sensors, 0.0, BandNoise(300.0, 7000.0, 40, 3000.0, 3), 4000, 30.0);
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, sensors, {}, 4000);
    AttachInputs(*b, rings);
    b->ComputeDsWeights(0.0f, 0.0f, 1000.0f);
    const int p = 1280, shift = b->frameShift;
    // Both frames are analysed up front; applying the beamformer reads the spectra without using
    // them up, so the calls can be repeated on different output buffers.
    for (int q : {p, p + shift}) {
        b->CutArrayFrames(q, 2);
        b->AnalyzeArrayBlock(q, 0, 0);
    }
    std::vector<int16_t> first(4000, 0), second(4000, 0), both(4000, 0);
    b->ApplyBeamformer(p, first.data(), 1.0f);
    b->ApplyBeamformer(p + shift, second.data(), 1.0f);
    b->ApplyBeamformer(p, both.data(), 1.0f);
    b->ApplyBeamformer(p + shift, both.data(), 1.0f);
    int nonZeroFirst = 0, nonZeroSecond = 0;
    // The call at p writes these samples and the call at p + shift adds its own first half to
    // them. Rounding each part separately can differ by 1 from rounding along the way in `both`.
    for (int t = p; t < p + shift; ++t) {
        EXPECT_NEAR(both[t], first[t] + second[t], 1) << t;
        nonZeroFirst += first[t] != 0;
        nonZeroSecond += second[t] != 0;
    }
    // Without these two checks the sum above would also hold if one of the frames contributed
    // nothing.
    EXPECT_GT(nonZeroFirst, shift / 2);
    EXPECT_GT(nonZeroSecond, shift / 2);
}

// Output power over the measured stretch when the beamformer's weights are
// applied to `rings`.
double OutputPower(Beamformer& b, const Rings& rings, int length) {
    AttachInputs(b, rings);
    // Output left from an earlier run would otherwise be added to or measured with this one.
    std::fill(b.outRing.begin(), b.outRing.end(), 0);
    RunFrames(b, 0, length);
    return MeanSquare(b.outRing, 2000, length - 2000);
}

// Gain in target-to-interferer ratio (dB) of a beamformer of `type` steered at
// a target at 0 degrees with an interferer at `interfererAzimuth` (radians) on a
// ring of eight sensors. MVDR takes its correlation from an interferer-only
// stretch.
double SeparationGain(int type, double interfererAzimuth = std::numbers::pi / 2.0) {
    // The weights are fixed while the signals pass, so the beamformer is linear apart from
    // rounding and clipping, and target and interferer can be measured one at a time instead of
    // being separated out of a mixture.
    const int length = 24000;
    const std::vector<SensorPosition> sensors = RingPositions(8, 0.1);
    const Rings target =
        PlaneWaveRings(sensors, 0.0, BandNoise(1000.0, 6000.0, 60, 2000.0, 11), length);
    const Rings interferer = PlaneWaveRings(
        sensors, interfererAzimuth, BandNoise(1500.0, 6000.0, 60, 2000.0, 12), length, 5.0, 13);
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, sensors, {{"[beamformer type]", std::to_string(type)}}, length);
    AttachInputs(*b, interferer);
    RunFrames(*b, 0, length);  // fills the spectral ring
    // The window ends at sample 17408, inside the 24000 already analysed. It has to be averaged
    // before OutputPower runs, which refills the ring with other spectra. EXPECT is used because
    // ASSERT needs a function returning void.
    EXPECT_EQ(b->AverageCorrMatrices(2048, 2048 + 120 * b->frameShift), 0);
    if (type == kDelayAndSum)
        b->ComputeDsWeights(0.0f, 0.0f, 1000.0f);
    else
        b->ComputeMvdrWeights(0.0f, 0.0f, 1000.0f);
    // Sensor 0 stands for the unprocessed input, and both ratios leave out 2000 samples at either
    // end.
    const double inputRatio =
        MeanSquare(target[0], 2000, length - 2000) / MeanSquare(interferer[0], 2000, length - 2000);
    const double outputRatio =
        OutputPower(*b, target, length) / OutputPower(*b, interferer, length);
    return 10.0 * std::log10(outputRatio / inputRatio);
}

TEST(BeamformerSeparation, DelayAndSumRaisesTheTargetToInterfererRatio) {
    const double gain = SeparationGain(kDelayAndSum);
    std::printf("delay-and-sum target-to-interferer gain: %.1f dB\n", gain);
    EXPECT_GE(gain, 3.0);
}

TEST(BeamformerSeparation, MvdrWithTheInterfererCorrelationSuppressesItByTenDecibelsOrMore) {
    const double gain = SeparationGain(kMvdr);
    std::printf("MVDR target-to-interferer gain: %.1f dB\n", gain);
    EXPECT_GE(gain, 10.0);
}

// The steering vectors of opposite directions are complex conjugates, so an
// inverse of the correlation's real part alone treats the target like the
// interferer there (about 19 dB instead of above 60 dB).
TEST(BeamformerSeparation, MvdrSeparatesAnInterfererOppositeTheTargetAsWellAsAnyOther) {
    const double gain = SeparationGain(kMvdr, std::numbers::pi);
    std::printf("MVDR target-to-interferer gain, interferer opposite: %.1f dB\n", gain);
    // 40 dB means the interferer's power falls by a factor of 10000 relative to the target's.
    EXPECT_GE(gain, 40.0);
}

TEST(BeamformerSeparation, MvdrWeightsPassTheTargetUndistorted) {
    const std::vector<SensorPosition> sensors = RingPositions(6, 0.08);
    const Rings interferer =
        PlaneWaveRings(sensors, 2.0, BandNoise(500.0, 7000.0, 80, 2000.0, 5), 16000, 10.0, 6);
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, sensors, {{"[beamformer type]", "1"}}, 16000);
    AttachInputs(*b, interferer);
    RunFrames(*b, 0, 16000);
    // The samples averaged, 1024 to 13824, lie within the 16000 analysed above.
    ASSERT_EQ(b->AverageCorrMatrices(1024, 1024 + 100 * 128), 0);
    b->ComputeMvdrWeights(0.4f, 0.1f, 0.0f);
    b->ComputeDsWeights(0.4f, 0.1f, 0.0f);  // dsWeights = a / |a|^2: a = |a|^2 w_ds
    for (int k = 1; k < 256; k += 17) {
        cplx response = 0.0;
        // Sums conj(w) x a over the sensors, with a recovered as 6 w_ds because six elements of
        // magnitude 1 give |a|^2 = 6. The result has to be 1 as a complex number, so a phase shift
        // of the target fails as well as a change of level.
        for (int i = 0; i < 6; ++i)
            response += std::conj(Weight(b->mvdrWeights, i, k)) * Weight(b->dsWeights, i, k) * 6.0;
        EXPECT_NEAR(std::abs(response - 1.0), 0.0, 1e-6) << k;
    }
}

}  // namespace
}  // namespace kelvora
