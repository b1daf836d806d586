#include "array/jobs/direction_separation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/array_fixtures.h"
#include "array/array_signal_generator.h"
#include "array/beamformer_fixtures.h"
#include "array/core/beamformer.h"
#include "array/core/human_track.h"
#include "array/core/mic_array.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::ArrayChannels;
using kelvora::testing::BandNoise;
using kelvora::testing::RingPositions;
using kelvora::testing::SensorPosition;
using kelvora::testing::TempFolder;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr double kSeparationRadius = 0.1;  // m
constexpr int16_t kMarker = 7;             // what the record holds where nothing was written
constexpr int kSeparationSamples = 48000;  // 3 s

// Array 0 (current) on a ring of 8 sensors, beamformer 0 configured in the
// recording's config folder, and the first analysis record holding a signal
// of kMarker samples.
class DirectionSeparation : public ::testing::Test {
  protected:
    void SetUp() override {
        myMicArray.Construct();
        myBeamformer.Construct();
        numArrays = 0;
        curArray = 0;
        nSignal = 1;
        FeatExtr& rec = myFeatExtr[0];
        ResizeSignalBuffers(rec, kSeparationSamples);
        std::fill(rec.samples.begin(), rec.samples.end(), kMarker);
        rec.nstotal = kSeparationSamples;
        rec.nChannels = 1;
    }
    void TearDown() override {
        numArrays = 0;
        myFeatExtr[0].nChannels = 0;
        myFeatExtr[0].nstotal = 0;
        frameHumans.Reset(0);
        frameHumans.frames = 0;
        myBeamformer.Destroy();
        myMicArray.Destroy();
    }

    // Array i holding `channels`, at (x, y) mm, beamformer type `type`.
    MicArray& Load(int i, const std::vector<std::vector<int16_t>>& channels, int type = 0,
                   int x = 0, int y = 0) {
        const std::string folder = "arr " + std::to_string(i) + "/";
        tmp_.Write(folder + "config/ring.txt",
                   kelvora::testing::GeometryText("ring8", RingPositions(8, kSeparationRadius)));
        tmp_.Write(folder + "config/config-soundseparation.txt",
                   kelvora::testing::SettingsText({{"[sensor geometry]", "ring.txt"},
                                                   {"[beamformer type]", std::to_string(type)}}));
        MicArray& a = myMicArray[i];
        a.signals = channels;
        a.nstotal = static_cast<int>(channels[0].size());
        a.N_arraysignals = static_cast<int>(channels.size());
        for (int m = 0; m < a.N_arraysignals; ++m) a.channelEnabled[m] = 1;
        a.posX = x;
        a.posY = y;
        a.posZ = 0;
        myBeamformer[i].folder = tmp_ / folder;
        numArrays = std::max(numArrays, i + 1);
        return a;
    }

    static std::vector<std::vector<int16_t>> Band(double low, double high, double azimuthDeg,
                                                  unsigned seed) {
        const std::vector<SensorPosition> ring = RingPositions(8, kSeparationRadius);
        ArrayChannels x(ring.size(), std::vector<double>(kSeparationSamples, 0.0));
        kelvora::testing::AddPlaneWave(
            ring,
            {azimuthDeg / 180.0 * std::numbers::pi, 0.0, BandNoise(low, high, 200, 2000.0, seed)},
            x);
        return kelvora::testing::ToInt16(x);
    }

    static int Separate(int first, int last, int16_t az, int16_t el = 0, int beamformer = 0) {
        CaptureStdout();
        const int r = SeparateSoundByDirection(first, last, az, el, 0, beamformer);
        GetCapturedStdout();
        return r;
    }

    static double Energy(const std::vector<int16_t>& x, int from, int to) {
        double e = 0.0;
        for (int t = from; t < to; ++t) e += static_cast<double>(x[t]) * x[t];
        return e;
    }

    // Positions of the record that no longer hold the marker.
    static std::vector<int> Written() {
        std::vector<int> w;
        const FeatExtr& rec = myFeatExtr[0];
        for (int t = 0; t < kSeparationSamples; ++t)
            if (rec.samples[t] != kMarker) w.push_back(t);
        return w;
    }

    TempFolder tmp_;
};

TEST_F(DirectionSeparation, NothingIsSeparatedWithoutASignal) {
    Load(0, Band(1500, 3000, 0, 1));
    myFeatExtr[0].nChannels = 0;
    EXPECT_EQ(Separate(0, 16000, 0), -1);
    EXPECT_TRUE(Written().empty());
}

TEST_F(DirectionSeparation, ASelectionShorterThanThreeFrameShiftsWritesNothing) {
    Load(0, Band(1500, 3000, 0, 1));
    Beamformer& bf = myBeamformer[0];
    CaptureStdout();
    bf.InitSoundSeparation();
    GetCapturedStdout();
    const int shift = bf.frameShift;
    ASSERT_GT(shift, 0);
    EXPECT_EQ(Separate(8000, 8000 + 3 * shift - 1, 0), 0);
    EXPECT_TRUE(Written().empty());
    EXPECT_FALSE(bf.Allocated());
    EXPECT_EQ(bf.busy.load(), 0);
}

// Type 2 starts a second earlier (at 0 at the earliest) and spends that second
// on its pre-roll: a selection from 0.5 s gives output from about 1 s on.
TEST_F(DirectionSeparation, TheFollowingMvdrStartsEarlierAndWritesAfterItsPreRoll) {
    Load(0, Band(1500, 3000, 0, 1), kMvdrOnline);
    ASSERT_EQ(Separate(8000, 40000, 0), 0);
    const std::vector<int> w = Written();
    ASSERT_FALSE(w.empty());
    EXPECT_GE(w.front(), 16000 - 600);
    EXPECT_LE(w.front(), 16000 + 600);
    EXPECT_LE(w.back(), 40000);
    EXPECT_GE(w.back(), 40000 - 2000);
}

// The delay-and-sum output towards the front band keeps it and weakens the
// band from the side: the separation is linear, so each band is measured alone.
TEST_F(DirectionSeparation, TowardsTheTargetTheTargetToInterfererRatioRises) {
    const std::vector<std::vector<int16_t>> front = Band(1500, 3000, 0, 1);
    const std::vector<std::vector<int16_t>> side = Band(4000, 6000, 90, 2);
    const int from = 8000;
    const int to = 40000;
    double out[2] = {};
    double in[2] = {};
    int k = 0;
    for (const auto* band : {&front, &side}) {
        Load(0, *band);
        std::fill(myFeatExtr[0].samples.begin(), myFeatExtr[0].samples.end(), 0);
        ASSERT_EQ(Separate(0, kSeparationSamples, 0), 0);
        out[k] = Energy(myFeatExtr[0].samples, from, to);
        in[k] = Energy((*band)[0], from, to);
        ++k;
    }
    ASSERT_GT(out[1], 0.0);
    const double gainDb = 10.0 * std::log10(out[0] / out[1]) - 10.0 * std::log10(in[0] / in[1]);
    EXPECT_GE(gainDb, 3.0);
}

// frameHumans with person 5 at (x, y, z) mm in every frame of the recording.
void PlacePerson(int x, int y, int z) {
    const int frames = kSeparationSamples / myFeatExtr[0].frameshift + 1;
    frameHumans.Reset(frames);
    for (int f = 0; f < frames; ++f) {
        frameHumans.x[3][f] = x;
        frameHumans.y[3][f] = y;
        frameHumans.z[3][f] = z;
        frameHumans.id[3][f] = 5;
    }
}

// One source per block at `azimuth` (0.1 degree), elevation 0.
void OneSourcePerBlock(MicArray& a, int blockLength, int azimuth) {
    a.BLOCK_LENGTH = blockLength;
    const int blocks = a.nstotal / blockLength + 1;
    a.sourceCount.assign(blocks, 1);
    a.azimuth.assign(blocks, std::vector<int16_t>(8, -10000));
    a.elevation.assign(blocks, std::vector<int16_t>(8, -10000));
    a.power.assign(blocks, std::vector<int16_t>(8, 0));
    for (int b = 0; b < blocks; ++b) {
        a.azimuth[b][0] = static_cast<int16_t>(azimuth);
        a.elevation[b][0] = 0;
    }
}

double SeparateHuman(int first, int last) {
    CaptureStdout();
    SeparateHumanDirections(5, first, last);
    GetCapturedStdout();
    return 0.0;
}

// The person stands on the ray of the front source: the front band is kept
// and the side band weakened; 250 mm from every ray, no weights are ever
// computed (all-zero weights of a fresh beamformer): the output stays silent.
TEST_F(DirectionSeparation, APersonOnTheSourceRayGetsItsWeightsAndOneOffEveryRayNone) {
    std::vector<std::vector<int16_t>> mix = Band(1500, 3000, 0, 1);
    const std::vector<std::vector<int16_t>> side = Band(4000, 6000, 90, 2);
    for (size_t m = 0; m < mix.size(); ++m)
        for (int t = 0; t < kSeparationSamples; ++t)
            mix[m][t] = static_cast<int16_t>(mix[m][t] / 2 + side[m][t] / 2);
    struct Case {
        int y;  // mm beside the front ray (x axis)
        bool separated;
    };
    for (const Case c : {Case{0, true}, Case{250, false}}) {
        SCOPED_TRACE(c.y);
        MicArray& a = Load(0, mix);
        OneSourcePerBlock(a, 4000, 0);
        std::fill(myFeatExtr[0].samples.begin(), myFeatExtr[0].samples.end(), 0);
        PlacePerson(2000, c.y, 0);
        SeparateHuman(0, kSeparationSamples);
        const double e = Energy(myFeatExtr[0].samples, 8000, 40000);
        if (!c.separated) {
            EXPECT_EQ(e, 0.0);
            continue;
        }
        ASSERT_GT(e, 0.0);
        // The separated output is louder than the mixture's side half alone.
        EXPECT_GT(e, 0.25 * Energy(mix[0], 8000, 40000));
    }
}

// On the ray for the first second, then 250 mm beside it: the later blocks
// keep the weights of the last block the person was heard in.
TEST_F(DirectionSeparation, APersonLeavingEveryRayKeepsThePreviousWeights) {
    MicArray& a = Load(0, Band(1500, 3000, 0, 1));
    OneSourcePerBlock(a, 4000, 0);
    std::fill(myFeatExtr[0].samples.begin(), myFeatExtr[0].samples.end(), 0);
    PlacePerson(2000, 0, 0);
    const int shift = myFeatExtr[0].frameshift;
    for (int f = 16000 / shift; f < frameHumans.frames; ++f) frameHumans.y[3][f] = 250;
    SeparateHuman(0, kSeparationSamples);
    const std::vector<int16_t>& out = myFeatExtr[0].samples;
    const double heard = Energy(out, 8000, 16000);
    const double later = Energy(out, 32000, 40000);
    ASSERT_GT(heard, 0.0);
    EXPECT_NEAR(later / heard, 1.0, 0.5);
}

TEST_F(DirectionSeparation, TheNearestOfTwoArraysIsChosen) {
    // Array 0 far away holds silence, array 1 near the person holds the band.
    const std::vector<std::vector<int16_t>> silence(8, std::vector<int16_t>(kSeparationSamples, 0));
    const std::vector<std::vector<int16_t>> band = Band(1500, 3000, 0, 1);
    struct Case {
        int x0, x1;
        bool heard;
    };
    for (const Case c : {Case{50000, 0, true}, Case{0, 50000, false}}) {
        SCOPED_TRACE(c.x0);
        OneSourcePerBlock(Load(0, silence, 0, c.x0, 0), 4000, 0);
        OneSourcePerBlock(Load(1, band, 0, c.x1, 0), 4000, 0);
        std::fill(myFeatExtr[0].samples.begin(), myFeatExtr[0].samples.end(), 0);
        PlacePerson(2000, 0, 0);
        SeparateHuman(0, kSeparationSamples);
        EXPECT_EQ(Energy(myFeatExtr[0].samples, 8000, 40000) > 0.0, c.heard);
    }
}

}  // namespace
}  // namespace kelvora
