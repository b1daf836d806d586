// The background-noise estimate, fed through the engine's rings hop by hop,
// with "noisespectrum.txt" in a temporary working folder.
#include "online/arraysocket/array_noise_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_audio_client.h"
#include "online/arraysocket/array_socket.h"
#include "support/split_text.h"
#include "support/temp_folder.h"
#include "support/temp_program_folder.h"

namespace kelvora {
namespace {

// Feeds synthetic signals into the engine's rings and checks the mean noise spectra, in the text
// file and in the suppressor's table, against means computed separately from the same samples.
// Prepare builds the signals and begins a connection; Feed then copies one hop at a time, moves
// the write counter and steps the estimate until it has nothing left to take. bgmsState shows the
// progress: 1 while collecting, 2 when an end is requested, 3 once ready and 0 when idle. The last
// test lets the real thread do the stepping.
constexpr int kBins = NoiseSuppressor::kBins;

std::string Fixed3(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

std::vector<std::string> Lines(const std::string& path) {
    return std::filesystem::exists(path) ? testing::SplitText(testing::TempFolder::Read(path), '\n')
                                         : std::vector<std::string>{};
}

std::vector<std::string> Fields(const std::string& line) {
    return testing::SplitText(line, '\t');
}

class ArrayNoiseEstimate : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old folder is kept before the change, since "noisespectrum.txt" is opened relative
        // to the working folder and each test needs its own.
        savedFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(program_.Path());
        myArraySocket.Construct();
        arrayNoiseSuppressor.Construct();
    }
    void TearDown() override {
        myArraySocket.Destroy();
        arrayNoiseSuppressor.Destroy();
        // Members are destroyed after TearDown, so the working folder is moved back before
        // program_ goes away.
        std::filesystem::current_path(savedFolder_);
    }
    // `channels` channels of white noise of rising levels; channel 2 (index
    // 1) also holds a 1000 Hz sine. `hops` hops long.
    void Prepare(int channels, int hops) {
        ArraySocket& s = *myArraySocket;
        s.Sock_NChannels = channels;
        s.AllocBuffers();
        ResetAudioStream(s);
        // At most 32 is passed here, though the table must also be filled for higher channels, as
        // the 40-channel test checks.
        arrayNoiseSuppressor->Reset(std::min(channels, 32));
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0, 1.0);
        signal_.assign(static_cast<size_t>(channels), {});
        for (int c = 0; c < channels; ++c)
            for (int t = 0; t < hops * 160; ++t) {
                double v = 100.0 * (c + 1) * noise(rng);
                if (c == 1) v += 5000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t / 16000.0);
                signal_[static_cast<size_t>(c)].push_back(static_cast<int16_t>(std::lround(v)));
            }
        fed_ = 0;
        BeginNoiseConnection(s, estimate_);
    }
    // Writes `hops` more hops into the rings as the audio client does, and
    // lets the estimate take every hop it can.
    void Feed(int hops) {
        ArraySocket& s = *myArraySocket;
        for (int h = 0; h < hops; ++h, ++fed_) {
            const int write = s.ringWriteCounter;
            for (size_t c = 0; c < s.rings.size(); ++c)
                std::copy_n(signal_[c].begin() + fed_ * 160, 160, s.rings[c].begin() + write);
            // The counter moves after all channels are copied, so a step finds the whole hop in
            // place. A hop is copied in one piece, which needs a ring length that is a multiple of
            // 160.
            s.ringWriteCounter = (write + 160) % s.ringLength;
            // One hop may allow no step at all: the first frame needs 320 samples beyond its
            // centre, so nothing is taken until the second hop.
            while (NoiseEstimateStep(s, estimate_)) {
            }
        }
    }
    // The mean power spectrum of channel c over frames 0 .. frames-1, computed
    // on a suppressor of its own.
    std::vector<double> ExpectedMean(int c, int frames) const {
        auto ns = std::make_unique<NoiseSuppressor>();
        ns->Reset(1);
        std::vector<double> sum(kBins, 0.0);
        std::vector<double> frame(kBins);
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < 512; ++i) {
                // Frame f is centred on sample f * 160, so frame 0 covers -256 to 255 and frame 1
                // covers -96 to 415. Both begin in the zeros at the end of the ring.
                const int t = f * 160 - 256 + i;  // before 0: the zeroed ring end
                frame[static_cast<size_t>(i)] =
                    t < 0 ? 0.0 : signal_[static_cast<size_t>(c)][static_cast<size_t>(t)];
            }
            ns->AccumulateNoiseSpectrum(frame.data(), sum.data());
        }
        for (double& v : sum) v /= frames;
        return sum;
    }
    void ExpectTable(int channels, int frames) const {
        for (int c = 0; c < channels; ++c) {
            const std::vector<double> mean = ExpectedMean(c, frames);
            for (int b = 0; b < kBins; ++b)
                ASSERT_EQ(Fixed3(arrayNoiseSuppressor->noiseTable[c][b]),
                          Fixed3(mean[static_cast<size_t>(b)]))
                    << "channel " << c << " bin " << b;
        }
    }

    testing::TempProgramFolder program_;
    std::filesystem::path savedFolder_;
    std::vector<std::vector<int16_t>> signal_;
    // Counts hops and indexes signal_, which does not wrap: a test must not feed more hops than it
    // gave to Prepare.
    int fed_ = 0;
    NoiseEstimate estimate_;
};

TEST_F(ArrayNoiseEstimate, ThreeHundredOneHopsGiveTheFileAndTheTable) {
    Prepare(3, 310);
    EXPECT_EQ(myArraySocket->bgmsState, 1);
    Feed(302);  // frame 301 needs 320 samples beyond its centre
    EXPECT_EQ(myArraySocket->bgmsState, 3);
    EXPECT_EQ(myArraySocket->processedCounter, 300 * 160);  // not moved by the first hop

    const std::vector<std::string> lines = Lines("noisespectrum.txt");
    ASSERT_EQ(lines.size(), 513u);
    EXPECT_EQ(lines[0], "\t1\t2\t3\t");
    std::vector<std::vector<double>> expected;
    for (int c = 0; c < 3; ++c) expected.push_back(ExpectedMean(c, 301));
    int peak = 1;
    for (int b = 0; b < kBins; ++b) {
        const std::vector<std::string> f = Fields(lines[static_cast<size_t>(b + 1)]);
        ASSERT_EQ(f.size(), 4u) << b;
        EXPECT_EQ(f[0], Fixed3(b / 512.0 * 16000.0));
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(f[static_cast<size_t>(c + 1)],
                      Fixed3(expected[static_cast<size_t>(c)][static_cast<size_t>(b)]))
                << b << " " << c;
        // Bin 0 and the upper half are left out, because the spectrum of a real signal mirrors
        // itself: the 1000 Hz peak at bin 1000 * 512 / 16000 = 32 appears again at bin 480.
        if (b > 0 && b < 256 &&
            expected[1][static_cast<size_t>(b)] > expected[1][static_cast<size_t>(peak)])
            peak = b;
    }
    EXPECT_EQ(peak, 32);
    ExpectTable(3, 301);

    // The file read back through "[bns file]" gives the same table.
    std::vector<double> stored(arrayNoiseSuppressor->noiseTable[0],
                               arrayNoiseSuppressor->noiseTable[0] + 3 * kBins);
    const std::string config = program_.Write("bns.txt", "[bns file]\nnoisespectrum.txt\n");
    // The sine's bin is spoiled first, so the comparison below passes just when ReadBnsConfig has
    // really filled the table from the file.
    arrayNoiseSuppressor->noiseTable[1][32] = 0.0;
    arrayNoiseSuppressor->ReadBnsConfig(config, 3);
    EXPECT_EQ(arrayNoiseSuppressor->noiseTableLoaded, 1);
    ExpectTable(3, 301);

    // A loaded table starts the next connection ready and keeps its values.
    ResetAudioStream(*myArraySocket);
    fed_ = 0;
    BeginNoiseConnection(*myArraySocket, estimate_);
    EXPECT_EQ(myArraySocket->bgmsState, 3);
    Feed(20);
    EXPECT_EQ(myArraySocket->bgmsState, 3);
    // 20 hops are 3200 samples, enough for centres 0 to 2880. That is 19 frames, and the first
    // does not move the position, which leaves 18 * 160.
    EXPECT_EQ(myArraySocket->processedCounter, 18 * 160);
    ExpectTable(3, 301);
}

TEST_F(ArrayNoiseEstimate, BgmsOffAfterOneHundredHopsWritesTheMeanOverOneHundred) {
    Prepare(3, 120);
    Feed(101);                                                   // 100 frames
    myArraySocket->bgmsState = 2;                                // "BGMS OFF"
    EXPECT_FALSE(NoiseEstimateStep(*myArraySocket, estimate_));  // takes the state
    // This hop completes a further frame, yet the mean below still covers 100: a frame that
    // arrives after the request is not added.
    Feed(1);
    EXPECT_EQ(myArraySocket->bgmsState, 3);
    EXPECT_EQ(Lines("noisespectrum.txt").size(), 513u);
    ExpectTable(3, 100);
}

TEST_F(ArrayNoiseEstimate, BgmsOffBeforeAnyHopGoesIdleAndWritesNothing) {
    Prepare(2, 10);
    // With no frame collected there is no mean to write, so the request leads to state 0 rather
    // than 3, and the later hops do not start a new estimate.
    myArraySocket->bgmsState = 2;
    EXPECT_FALSE(NoiseEstimateStep(*myArraySocket, estimate_));
    Feed(5);
    EXPECT_EQ(myArraySocket->bgmsState, 0);
    EXPECT_FALSE(std::filesystem::exists("noisespectrum.txt"));
}

TEST_F(ArrayNoiseEstimate, AFileThatCannotBeCreatedStoresNothingAndStillEndsReady) {
    std::filesystem::create_directory("noisespectrum.txt");  // fopen fails on it
    Prepare(2, 310);
    Feed(302);
    EXPECT_EQ(myArraySocket->bgmsState, 3);
    // White noise has power in its bins, so zeros here show that the means were dropped and not
    // stored without the file.
    for (int b = 0; b < kBins; ++b) ASSERT_EQ(arrayNoiseSuppressor->noiseTable[1][b], 0.0);
}

TEST_F(ArrayNoiseEstimate, FortyChannelsAreAllEstimated) {
    Prepare(40, 305);
    Feed(302);
    EXPECT_EQ(myArraySocket->bgmsState, 3);
    // Index 39 lies past the 32 channels given to Reset in Prepare, so it shows that the estimate
    // is not cut off there.
    const std::vector<double> last = ExpectedMean(39, 301);
    for (int b = 0; b < kBins; ++b)
        ASSERT_EQ(Fixed3(arrayNoiseSuppressor->noiseTable[39][b]),
                  Fixed3(last[static_cast<size_t>(b)]));
    EXPECT_EQ(Fields(Lines("noisespectrum.txt")[1]).size(), 41u);
}

TEST_F(ArrayNoiseEstimate, TheThreadFollowsTheRingsAndEndsOnStop) {
    Prepare(1, 40);
    myArraySocket->debugLevel = 6;
    myArraySocket->audioConnected = 1;
    std::thread worker(BackgroundNoiseThread);
    for (int h = 0; h < 30; ++h) {
        const int write = myArraySocket->ringWriteCounter;
        std::copy_n(signal_[0].begin() + h * 160, 160, myArraySocket->rings[0].begin() + write);
        // The samples are in the ring before the counter announces them to the worker.
        myArraySocket->ringWriteCounter = write + 160;
    }
    // The wait is bounded at about five seconds, so a worker that stalls makes the checks fail
    // instead of keeping the test here for ever.
    for (int waited = 0; waited < 5000 && myArraySocket->processedCounter != 28 * 160; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    myArraySocket->stopRequest = 1;
    worker.join();
    // 29 hops have 320 samples beyond them; the first is not counted.
    EXPECT_EQ(myArraySocket->processedCounter, 28 * 160);
    // One latency line per move of the processed position.
    EXPECT_EQ(Lines("debug_bgnsupression.txt").size(), 28u);
}

}  // namespace
}  // namespace kelvora
