/*
 * Runs the offline array jobs, which are localisation, separation, suppression between channels
 * and the averaged MUSIC spectrum, on synthetic recordings and checks their files, buffers and run
 * states. The jobs work on global records, so the fixture constructs these before each test and
 * destroys them afterwards, and Open puts a configured recording into array 0. Some tests call a
 * job's function directly and have to set its run-state word themselves; others go through the
 * Start functions and StopOfflineArrayJobs. Results are read back from the text files, from the
 * array or from the first analysis record.
 */
#include "array/jobs/offline_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/array_fixtures.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/files/soundloc_files.h"
#include "array/music_test_signals.h"
#include "base/user_message.h"
#include "base/worker_registry.h"
#include "dsp/noise_suppressor.h"
#include "support/split_text.h"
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

constexpr double kJobsRadius = 0.1;  // m

// Array 0 of the global records on a ring of 8 sensors, with a recording of
// one white-noise source at 60 degrees.
class OfflineJobs : public ::testing::Test {
  protected:
    void SetUp() override {
        myMicArray.Construct();
        myBeamformer.Construct();
        batchNoiseSuppressor.Construct();
        numArrays = 0;
    }
    // The jobs are stopped first, because a worker still running would use the records destroyed
    // below.
    void TearDown() override {
        StopOfflineArrayJobs();
        numArrays = 0;
        batchNoiseSuppressor.Destroy();
        myBeamformer.Destroy();
        myMicArray.Destroy();
    }

    // Gives array 0 a recording of the stated number of blocks. The order matters: the
    // configuration files must exist before InitSoundLoc is given their folder, and nstotal is set
    // from BLOCK_LENGTH before the results are allocated and the signals made. numArrays goes up
    // last, once the array is complete.
    MicArray& Open(int blocks, int sensors = 8) {
        tmp_.Write("rec/config/ring.txt",
                   kelvora::testing::RingGeometryText("ring8", sensors, kJobsRadius));
        tmp_.Write("rec/config/config-soundlocalization.txt",
                   kelvora::testing::SettingsText(
                       {{"[sensor geometry]", "ring.txt"}, {"[angle step]", "10"}}));
        MicArray& a = myMicArray[0];
        a.fft.FFTof1Dim();
        CaptureStdout();
        CaptureStderr();
        a.InitSoundLoc(tmp_ / "rec/");
        GetCapturedStderr();
        GetCapturedStdout();
        a.nstotal = blocks * a.BLOCK_LENGTH;
        a.N_arraysignals = sensors;
        EXPECT_EQ(a.AllocSoundLocResults(), 0);
        a.signals = FarFieldRecording::Make(RingPositions(sensors, kJobsRadius),
                                            {FarFieldSource{60.0, 20.0, 3000.0, 1}}, a.nstotal);
        for (int m = 0; m < sensors; ++m) a.channelEnabled[m] = 1;
        a.baseName = "rec";
        a.recordingName = "rec";
        numArrays = 1;
        return a;
    }

    // The data lines of the array's result file.
    std::vector<std::string> ResultLines(const MicArray& a) const {
        std::vector<std::string> lines =
            kelvora::testing::SplitText(TempFolder::Read(a.soundlocDir + "rec-soundloc.txt"), '\n');
        // Drops the header, which starts with a t, and the empty piece after the last line break;
        // data lines start with a time in digits.
        std::erase_if(lines, [](const std::string& l) { return l.empty() || l[0] == 't'; });
        return lines;
    }

    TempFolder tmp_;
    // Initialised from tmp_, so it has to be declared after it. The blank in the name makes the
    // jobs cope with such paths.
    const std::string paramDir_ = tmp_ / "pa ram/";
};

TEST_F(OfflineJobs, ALocalisationStoppedAfterTenBlocksWritesExactlyTenBlocks) {
    MicArray& a = Open(30);
    // A run state of 0 means stop, so a direct call has to set the word that the callback later
    // clears.
    a.locRunState = 2;
    CaptureStdout();
    const int result = LocalizeArrayOffline(0, paramDir_, SpectrogramFormat::kText, [&](int done) {
        if (done == 10) a.locRunState = 0;  // as the view's Stop does
    });
    GetCapturedStdout();
    ASSERT_EQ(result, 0);
    const std::vector<std::string> lines = ResultLines(a);
    ASSERT_FALSE(lines.empty());
    const double blockSeconds = a.BLOCK_LENGTH / 16000.0;
    // The latest time over all lines shows which block was the last one written.
    double latest = -1.0;
    int near60 = 0;
    for (const std::string& line : lines) {
        const std::vector<std::string> f = kelvora::testing::SplitText(line, '\t');
        ASSERT_GE(f.size(), 4u) << line;
        latest = std::max(latest, std::atof(f[0].c_str()));
        // Field 0 is the block's time in seconds and field 2 the azimuth in degrees, accepted here
        // from 55 to 65.
        if (std::abs(std::atof(f[2].c_str()) - 60.0) <= 5.0) ++near60;
    }
    // Blocks count from 0, so ten finished blocks end with the one starting at 9 block lengths; an
    // eleventh would move this time.
    EXPECT_NEAR(latest, 9 * blockSeconds, 1e-3);  // blocks 0 .. 9
    EXPECT_GE(near60, 9);
    // The spectrogram: two header lines and one row per block done.
    const std::string music = TempFolder::Read(a.musicDir + "rec-musicspectrogram.txt");
    EXPECT_EQ(std::count(music.begin(), music.end(), '\n'), 2 + 10);
}

TEST_F(OfflineJobs, AStoredSpectrogramIsKeptWhileTheResultFileIsWrittenAgain) {
    MicArray& a = Open(4);
    // Has to come first, since the two files below are placed in the array's result folders.
    MakeResultFolders(a, paramDir_, a.recordingName);
    // Write takes a path relative to the temporary folder, so that folder's own path is cut off
    // the front.
    const std::string stored =
        tmp_.Write(a.musicDir.substr(tmp_.Path().size()) + "rec-musicspectrogram.txt", "stored\n");
    const std::string table =
        tmp_.Write(a.soundlocDir.substr(tmp_.Path().size()) + "rec-soundloc.txt", "old\n");
    // Marks the spectrogram as already present, which is the condition under which the job must
    // leave its file alone; the result table is replaced regardless.
    a.musicLoaded = 1;
    a.locRunState = 2;
    CaptureStdout();
    ASSERT_EQ(LocalizeArrayOffline(0, paramDir_, SpectrogramFormat::kText), 0);
    GetCapturedStdout();
    EXPECT_EQ(TempFolder::Read(stored), "stored\n");
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // file begins with the header.
    EXPECT_EQ(TempFolder::Read(table).rfind(kSoundLocHeader, 0), 0u);
    EXPECT_GE(ResultLines(a).size(), 3u);
}

TEST_F(OfflineJobs, TheThreadMarksEveryLoadedArrayAsHoldingResults) {
    MicArray& a = Open(3);
    CaptureStdout();
    // Called as a plain function, so the job has ended when it returns and the checks need no
    // waiting. Unlike the direct calls of LocalizeArrayOffline, nothing sets locRunState
    // beforehand.
    OfflineLocalizationThread(paramDir_, SpectrogramFormat::kBinary);
    GetCapturedStdout();
    EXPECT_EQ(a.locRunState.load(), 0);
    EXPECT_EQ(a.soundLocLoaded, 1);
    EXPECT_EQ(a.musicLoaded, 1);
    EXPECT_FALSE(TempFolder::Read(a.musicDir + "rec-musicspectrogram.bin").empty());
}

// A job running on the array or its beamformer refuses every start.
TEST_F(OfflineJobs, NoJobStartsWhileAnotherRuns) {
    Open(2);
    const std::vector<std::pair<const char*, std::atomic<int>*>> words = {
        {"locRunState", &myMicArray[0].locRunState},
        {"busy", &myBeamformer[0].busy},
        {"icsRunState", &icsRunState}};
    // One word at a time is set to 2 and put back to 0 afterwards, so each refusal is due to that
    // word alone. The unchanged worker count shows that a refused start leaves no worker
    // registered.
    for (const auto& [name, word] : words) {
        *word = 2;
        const int before = RegisteredWorkerCount();
        EXPECT_FALSE(StartOfflineLocalization(paramDir_, SpectrogramFormat::kText)) << name;
        EXPECT_FALSE(StartOfflineSeparation({})) << name;
        EXPECT_FALSE(StartOfflineInterChannelSuppression(0)) << name;
        EXPECT_EQ(RegisteredWorkerCount(), before) << name;
        *word = 0;
    }
}

// Stop clears every run-state word and joins the job: a long localisation
// ends early, with fewer blocks than the recording holds.
TEST_F(OfflineJobs, StopEndsARunningLocalisationAndJoinsIt) {
    MicArray& a = Open(400);
    CaptureStdout();
    ASSERT_TRUE(StartOfflineLocalization(paramDir_, SpectrogramFormat::kText));
    // The first job still holds the array, so a second start is refused instead of queued.
    EXPECT_FALSE(StartOfflineLocalization(paramDir_, SpectrogramFormat::kText));
    StopOfflineArrayJobs();
    GetCapturedStdout();
    EXPECT_EQ(a.locRunState.load(), 0);
    EXPECT_EQ(RunningWorkerCount(), 0);
    const std::vector<std::string> lines = ResultLines(a);
    // The stop may come before the first block is written, and a table without data lines is then
    // a valid result.
    if (!lines.empty()) {
        const double last = std::atof(lines.back().c_str());
        // The last of 400 blocks starts at 399 block lengths, so an earlier final time proves that
        // the job was cut short.
        EXPECT_LT(last, 399 * a.BLOCK_LENGTH / 16000.0);
    }
}

// Kept at namespace scope so that the message handler, a lambda without captures, can reach it.
std::vector<std::string> jobMessages;

// A marked stretch that ends before it starts fails the initial correlation:
// the thread reports it, and the beamformer is released and idle again.
TEST_F(OfflineJobs, AFailedInitialCorrelationIsReportedAndReleasesTheBeamformer) {
    Open(4);
    tmp_.Write("rec/config/config-soundseparation.txt",
               kelvora::testing::SettingsText({{"[sensor geometry]", "ring.txt"}}));
    Beamformer& bf = myBeamformer[0];
    bf.folder = tmp_ / "rec/";
    jobMessages.clear();
    InstallUserMessageHandler([](std::string_view text) { jobMessages.emplace_back(text); });
    SeparationRequest request;
    // The start lies after the end, so the stretch holds no samples to estimate a correlation
    // from.
    request.markStart = 2000;
    request.markEnd = 1000;
    CaptureStdout();
    OfflineSeparationThread(request);
    GetCapturedStdout();
    // Removed before the checks, so that messages from later tests do not end up in jobMessages.
    InstallUserMessageHandler(nullptr);
    EXPECT_EQ(jobMessages, std::vector<std::string>{"soundsep offline error"});
    EXPECT_FALSE(bf.Allocated());
    EXPECT_EQ(bf.busy.load(), 0);
}

// Energy of samples first .. last - 1.
double Energy(const std::vector<int16_t>& x, int first, int last) {
    // Summed as double, because three squares of full-scale samples already exceed the range of a
    // 32-bit int.
    double e = 0.0;
    for (int t = first; t < last; ++t) e += static_cast<double>(x[t]) * x[t];
    return e;
}

// Two talkers before an 8-sensor ring: the first second holds both (the
// marked stretch of the correlation estimate), the second the target alone,
// the third the interferer alone. The separation's signal-to-interference
// ratio is the output's energy in the second second over that in the third,
// against the same ratio at the first sensor; returns the gain in dB.
double OfflineSeparationGain(const TempFolder& tmp, MicArray& a, int type,
                             std::vector<int16_t>& out) {
    constexpr int kSecond = 16000;
    const std::vector<kelvora::testing::SensorPosition> ring = RingPositions(8, kJobsRadius);
    const FarFieldSource target{30.0, 0.0, 2000.0, 1};
    const FarFieldSource interferer{150.0, 0.0, 2000.0, 2};
    const std::vector<std::vector<std::vector<int16_t>>> parts = {
        FarFieldRecording::Make(ring, {target, interferer}, kSecond, 30.0, 7),
        FarFieldRecording::Make(ring, {target}, kSecond, 30.0, 8),
        FarFieldRecording::Make(ring, {interferer}, kSecond, 30.0, 9)};
    a.nstotal = 3 * kSecond;
    // Replaces the signals Open made: for each sensor the three parts are joined end to end,
    // giving 48000 samples, the length nstotal was set to above.
    for (int m = 0; m < 8; ++m) {
        a.signals[m].clear();
        for (const auto& part : parts)
            a.signals[m].insert(a.signals[m].end(), part[m].begin(), part[m].end());
    }
    myFeatExtr[0].samples.assign(a.nstotal, 0);
    myFeatExtr[0].samples2.assign(a.nstotal, 0);
    tmp.Write("rec/config/config-soundseparation.txt",
              kelvora::testing::SettingsText({{"[sensor geometry]", "ring.txt"},
                                              {"[beamformer type]", std::to_string(type)}}));
    Beamformer& bf = myBeamformer[0];
    bf.folder = tmp / "rec/";
    // Set by hand, because SeparateWholeSignal is called here without StartOfflineSeparation.
    bf.busy = 2;
    SeparationRequest request;
    request.markStart = 0;
    request.markEnd = kSecond;
    // The request takes tenths of a degree, so 30 degrees become 300.
    request.azimuth = static_cast<int>(target.azimuthDeg * 10);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(SeparateWholeSignal(request), 0);
    GetCapturedStderr();
    GetCapturedStdout();
    // Copied out, because the next separation clears and refills the same record.
    out = myFeatExtr[0].samples;
    // A frame's length away from the stretches' borders.
    constexpr int kEdge = 1024;
    // With the edges left out, samples 17024 to 30975 hold the target alone and 33024 to 46975 the
    // interferer alone. Their energy ratio therefore measures the separation without having to
    // split a mixture.
    const auto ratio = [&](const std::vector<int16_t>& x) {
        return 10.0 * std::log10(Energy(x, kSecond + kEdge, 2 * kSecond - kEdge) /
                                 Energy(x, 2 * kSecond + kEdge, 3 * kSecond - kEdge));
    };
    // Subtracting the ratio at the first sensor removes the talkers' own difference in level, so
    // only what the beamformer adds remains.
    return ratio(out) - ratio(a.signals[0]);
}

TEST_F(OfflineJobs, WholeSignalMvdrSeparatesAtLeastAsWellAsDelayAndSum) {
    // One block is enough, as OfflineSeparationGain puts its own recording in place; Open is
    // needed for the geometry and the array's settings.
    MicArray& a = Open(1);
    std::vector<int16_t> ds, mvdr;
    const double dsGain = OfflineSeparationGain(tmp_, a, kDelayAndSum, ds);
    const double mvdrGain = OfflineSeparationGain(tmp_, a, kMvdr, mvdr);
    std::printf(
        "gain in the target's signal-to-interference ratio: delay-and-sum %.1f dB, "
        "MVDR %.1f dB\n",
        dsGain, mvdrGain);
    EXPECT_GT(Energy(mvdr, 0, a.nstotal), 0.0);
    EXPECT_GT(dsGain, 0.0);
    EXPECT_GE(mvdrGain, dsGain);
}

// Channels of a constant level each: what the suppression leaves, channel by channel.
std::vector<std::vector<int16_t>> Levels(int channels, int len) {
    std::vector<std::vector<int16_t>> x(static_cast<size_t>(channels));
    // Each channel is a repeating ramp between -100 and 99, multiplied by c + 1 and with a step of
    // c + 3 per sample. The channels thus differ from each other, and the ninth stays within -900
    // and 891, well inside 16 bits.
    for (int c = 0; c < channels; ++c) {
        x[c].resize(static_cast<size_t>(len));
        for (int t = 0; t < len; ++t)
            x[c][t] = static_cast<int16_t>(((t * (c + 3)) % 200 - 100) * (c + 1));
    }
    return x;
}

TEST_F(OfflineJobs, TheSuppressionProcessesEightChannelsAndZeroesTheTail) {
    const int len = 16000;
    std::vector<std::vector<int16_t>> x = Levels(9, len);
    // The suppression overwrites its input, so the comparison needs a copy.
    const std::vector<std::vector<int16_t>> before = x;
    ASSERT_EQ(SuppressInterChannelOffline(9, x, len), 0);
    EXPECT_EQ(x[8], before[8]);  // the ninth channel is left alone
    // Hops 0 .. len/160 - 4: the last one's output ends at 160 (len/160 - 4) - 161.
    const int written = 160 * (len / 160 - 4) - 256 - 64 + 160;
    for (int c = 0; c < 8; ++c) {
        EXPECT_NE(x[c], before[c]) << c;
        EXPECT_TRUE(std::all_of(x[c].begin() + written, x[c].end(), [](int16_t v) {
            return v == 0;
        })) << c;
        EXPECT_TRUE(std::any_of(x[c].begin() + written - 160, x[c].begin() + written,
                                [](int16_t v) { return v != 0; }))
            << c;
    }
}

TEST_F(OfflineJobs, ARecordingShorterThanFourHopsIsZeroed) {
    // 600 samples are only three whole hops of 160, one too few for any output; the call still
    // reports success.
    std::vector<std::vector<int16_t>> x = Levels(3, 600);
    ASSERT_EQ(SuppressInterChannelOffline(3, x, 600), 0);
    for (const std::vector<int16_t>& c : x)
        EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](int16_t v) { return v == 0; }));
}

// The averaged response over one block stays 0; over blocks 2 .. 5 it is
// the sum the blocks give, divided by 4.
TEST_F(OfflineJobs, TheAveragedMusicSpectrumDividesTheBlocksSumByTheirCount) {
    MicArray& a = Open(8);
    const int L = a.BLOCK_LENGTH;
    CaptureStdout();
    // Both ends lie in block 2, and as the block holding the end is not counted, no block is left
    // to average.
    ASSERT_EQ(AverageMusicSpectrum(2 * L + 10, 2 * L + 100), 0);
    EXPECT_EQ(a.responseSumState, 2);
    for (const std::vector<double>& row : a.responseSum)
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](double v) { return v == 0.0; }));

    // The end lies 5 samples into block 6, which is again left out, so blocks 2, 3, 4 and 5 count.
    ASSERT_EQ(AverageMusicSpectrum(2 * L, 6 * L + 5), 0);
    // Copied before the loop below uses the same table for its own sum.
    const std::vector<std::vector<double>> averaged = a.responseSum;
    // The same blocks localised one by one, summing into a cleared table.
    for (std::vector<double>& row : a.responseSum) std::fill(row.begin(), row.end(), 0.0);
    for (int b = 2; b < 6; ++b) {
        // All frames of a block have to be analysed before LocalizeBlock evaluates it.
        for (int k = 0; k < a.framesPerBlock; ++k) {
            ASSERT_EQ(a.CutFrame(k, b, a.nstotal), 0);
            a.AnalyzeFrame(a.frameBuf);
        }
        a.LocalizeBlock(b);
    }
    GetCapturedStdout();
    ASSERT_FALSE(averaged.empty());
    double largest = 0.0;
    for (size_t j = 0; j < averaged.size(); ++j) {
        for (size_t d = 0; d < averaged[j].size(); ++d) {
            EXPECT_NEAR(averaged[j][d] * 4.0, a.responseSum[j][d],
                        1e-9 * std::abs(a.responseSum[j][d]));
            // Guards against a hollow match: two tables of zeros would pass every comparison
            // above.
            largest = std::max(largest, averaged[j][d]);
        }
    }
    EXPECT_GT(largest, 0.0);
}

}  // namespace
}  // namespace kelvora
