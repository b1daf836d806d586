// MVDR and delay-and-sum beamforming against results recorded once
// (recorded_beamformer_results.h): weights at sampled bins and the output
// ring at sampled positions stay what they were, within one unit of their
// last digit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array/beamformer_fixtures.h"
#include "array/core/beamformer.h"
#include "array/recorded_beamformer_results.h"
#include "array/recorded_results.h"

namespace kelvora {
namespace {

using kelvora::testing::AddPlaneWave;
using kelvora::testing::AddWhiteNoise;
using kelvora::testing::ArrayChannels;
using kelvora::testing::AttachInputs;
using kelvora::testing::BandNoise;
using kelvora::testing::MakeBeamformer;
using kelvora::testing::ResultText;
using kelvora::testing::RingPositions;
using kelvora::testing::RunFrames;
using kelvora::testing::TempFolder;

constexpr int kSamples = 16000;

struct BeamCase {
    const char* name;
    int sensors;
    int nfft;
    int type;            // BeamformerType
    double sensorNoise;  // RMS; 0 leaves each bin's correlation of rank one
    const char* recorded;
};

void PrintTo(const BeamCase& c, std::ostream* os) {
    *os << c.name;
}

// A target at azimuth 0.5 rad and an interferer at 2.0 rad, 10 degrees up.
std::vector<std::vector<int16_t>> CaseRings(const BeamCase& c) {
    const auto sensors = RingPositions(c.sensors, 0.1);
    ArrayChannels x(sensors.size(), std::vector<double>(kSamples, 0.0));
    AddPlaneWave(sensors, {0.5, 0.0, BandNoise(200, 7000, 60, 3000.0, 1)}, x);
    AddPlaneWave(sensors, {2.0, 0.17, BandNoise(300, 6000, 40, 2000.0, 2)}, x);
    if (c.sensorNoise > 0.0) AddWhiteNoise(x, c.sensorNoise, 3);
    return kelvora::testing::ToInt16(x);
}

void WriteWeights(ResultText& text, const linalg::Matrix& w, int sensors, int nfft) {
    for (int k : {0, 1, 3, nfft / 8, nfft / 4 + 1, nfft / 2 - 1, nfft / 2, nfft - 2}) {
        text.Label("bin");
        text.Int(k);
        for (int m = 1; m <= sensors; ++m) {
            text.Real(w.re[m][k + 1]);
            text.Real(w.im[m][k + 1]);
        }
    }
}

std::string Beamform(const BeamCase& c) {
    TempFolder tmp;
    ::testing::internal::CaptureStdout();
    auto b = MakeBeamformer(
        tmp, RingPositions(c.sensors, 0.1),
        {{"[NFFT]", std::to_string(c.nfft)}, {"[beamformer type]", std::to_string(c.type)}},
        kSamples);
    const auto rings = CaseRings(c);
    AttachInputs(*b, rings);
    ResultText text;
    // The spectral ring filled over the first half second, the correlation
    // of its middle, the weights for the target, and the second half
    // beamformed into the output ring.
    RunFrames(*b, 0, kSamples / 2);
    if (c.type == kDelayAndSum) {
        b->ComputeDsWeights(0.5f, 0.0f, 1000.0f);
        text.Label("ds");
        WriteWeights(text, b->dsWeights, c.sensors, c.nfft);
    } else {
        b->AverageCorrMatrices(kSamples / 8, kSamples / 2 - b->frameShift);
        text.Label("corrinv");
        for (int k : {1, c.nfft / 4}) {
            for (int m = 1; m <= c.sensors; m += 3) {
                text.Real(b->corrInv[k].re[m][1]);
                // A diagonal element's imaginary part is zero but for rounding.
                if (m != c.sensors) text.Real(b->corrInv[k].im[m][c.sensors]);
            }
        }
        b->ComputeMvdrWeights(0.5f, 0.0f, 1000.0f);
        text.Label("mvdr");
        WriteWeights(text, b->mvdrWeights, c.sensors, c.nfft);
    }
    RunFrames(*b, kSamples / 2, kSamples);
    ::testing::internal::GetCapturedStdout();
    text.Label("out");
    for (int t = kSamples / 2 + c.nfft; t < kSamples; t += 97) text.Int(b->outRing[t]);
    return text.Text();
}

class BeamformerRecordedResults : public ::testing::TestWithParam<BeamCase> {};

TEST_P(BeamformerRecordedResults, WeightsAndOutputAreThoseRecorded) {
    const BeamCase& c = GetParam();
    EXPECT_TRUE(kelvora::testing::MatchesRecording(Beamform(c), c.recorded));
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, BeamformerRecordedResults,
    ::testing::Values(BeamCase{"Mvdr8", 8, 512, kMvdr, 30.0, kRecordedMvdr8},
                      BeamCase{"Mvdr16", 16, 256, kMvdrOnline, 30.0, kRecordedMvdr16},
                      // Rank-one correlations: the pseudo-inverse.
                      BeamCase{"Mvdr8RankOne", 8, 128, kMvdr, 0.0, kRecordedMvdr8RankOne},
                      BeamCase{"DelayAndSum16", 16, 512, kDelayAndSum, 30.0,
                               kRecordedDelayAndSum16}),
    [](const ::testing::TestParamInfo<BeamCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvora
