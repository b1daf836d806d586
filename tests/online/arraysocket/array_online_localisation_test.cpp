// How far the online localisation runs behind the received audio, and the
// copy of the rings into the array's channel signals.
#include "online/arraysocket/array_online_localisation.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "array/array_fixtures.h"
#include "array/core/mic_array.h"
#include "array/files/soundloc_files.h"
#include "online/arraysocket/array_audio_saver.h"
#include "online/arraysocket/array_controller_client.h"
#include "online/arraysocket/array_socket.h"
#include "online/tracker_client_pair.h"
#include "platform/clock/clock.h"
#include "support/loopback_peers.h"
#include "support/temp_program_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

// Checks the online localisation from its distance arithmetic up to its result files. Samples go
// from the rings into the array's signals, OnlineSoundLocStep works through them one frame shift
// at a time, and a finished block can be sent to clients and a controller or saved to files. The
// first tests call small helpers on bare objects; the sender tests put made-up results into a
// MicArray and read the far end of socket pairs. The rest prepare the global engine and array
// first, and reset the progress before stepping.
struct LimitCase {
    int separationChannels;
    int written;    // ringWriteCounter
    int processed;  // processedCounter
    int music;      // musicPosition
    int available;  // with frame shift 160 and the default 320000-sample rings
};

TEST(ArrayOnlineLocalisation, FollowsTheNoiseStageOnlyWithTwoSeparationChannels) {
    // In the fifth case the writer has wrapped: 100 + 320000 - 319000 = 1100 samples, less two
    // shifts of 160, gives 780. In the last, the distance is 0 and the two shifts are taken off
    // after the wrap correction, so the result is -320 and not a value near the ring length.
    const LimitCase cases[] = {
        {0, 5000, 9000, 1000, 5000 - 1000 - 320},  // two frame shifts behind the writer
        {1, 5000, 9000, 1000, 5000 - 1000 - 320},
        {2, 5000, 3000, 1000, 3000 - 1000},  // up to the noise stage
        {3, 5000, 3000, 1000, 2000},
        {0, 100, 0, 319000, 100 + 320000 - 319000 - 320},  // the writer wrapped round
        {2, 0, 200, 319900, 200 + 320000 - 319900},
        {0, 1000, 0, 1000, -320},  // caught up: nothing available
    };
    for (const LimitCase& c : cases) {
        auto s = std::make_unique<ArraySocket>();
        s->soundSepChannels = c.separationChannels;
        s->ringWriteCounter = c.written;
        s->processedCounter = c.processed;
        s->musicPosition = c.music;
        EXPECT_EQ(SoundLocLimit(*s), c.separationChannels >= 2 ? c.processed : c.written);
        EXPECT_EQ(SoundLocAvailable(*s, 160), c.available)
            << c.separationChannels << " " << c.written << " " << c.music;
    }
}

TEST(ArrayOnlineLocalisation, WaitsForHalfTheFrameOverlap) {
    // Half of the samples that two neighbouring frames share: (512 - 160) / 2 = 176 and (1024 -
    // 320) / 2 = 352.
    EXPECT_EQ(SoundLocWaitThreshold(512, 160), 176);
    EXPECT_EQ(SoundLocWaitThreshold(1024, 320), 352);
}

TEST(ArrayOnlineLocalisation, CopiesTheRingsIntoTheSignalsAcrossTheWrap) {
    auto s = std::make_unique<ArraySocket>();
    s->ringLength = 16;
    s->rings.assign(3, std::vector<int16_t>(16));
    for (size_t c = 0; c < 3; ++c)
        for (size_t p = 0; p < 16; ++p) s->rings[c][p] = static_cast<int16_t>(100 * c + p + 1);
    auto array = std::make_unique<MicArray>();
    MicArray& a = *array;
    a.nstotal = 16;
    a.N_arraysignals = 2;  // the third ring is not the array's
    a.signals.assign(3, std::vector<int16_t>(16, 0));

    CopyRingsToSignals(*s, a, 12, 4);  // 12..15, then 0..3
    for (size_t c = 0; c < 3; ++c) {
        for (size_t p = 0; p < 16; ++p) {
            const bool copied = c < 2 && (p >= 12 || p < 4);
            EXPECT_EQ(a.signals[c][p], copied ? s->rings[c][p] : 0) << c << " " << p;
        }
    }
    // Equal ends mean no samples here, not one full turn of the ring.
    CopyRingsToSignals(*s, a, 5, 5);  // an empty range copies nothing
    EXPECT_EQ(a.signals[0][5], 0);
}

// Angles are in tenths of a degree, range in thousandths and power in hundredths: the result file
// of the last test shows {600, 300, 1000, 520} as 60.0, 30.0, 1.000 and 5.20.
struct Source {
    int16_t azimuth, elevation, range, power;
};

// The results of `block` of a stand-in array with blocks of 1600 samples.
void PutBlock(MicArray& a, int block, const std::vector<Source>& sources) {
    // With 160 samples to a packet slot, a block is ten slots, or 0.1 s at 16 kHz; block 2
    // therefore begins at sample 3200, slot 20.
    a.BLOCK_LENGTH = 1600;
    const auto row = static_cast<size_t>(block);
    if (a.sourceCount.size() <= row) {
        a.sourceCount.resize(row + 1, 0);
        for (auto* rows : {&a.azimuth, &a.elevation, &a.range, &a.power}) rows->resize(row + 1);
    }
    a.sourceCount[row] = static_cast<int>(sources.size());
    for (auto* rows : {&a.azimuth, &a.elevation, &a.range, &a.power})
        (*rows)[row].assign(std::max<size_t>(sources.size(), 1), -10000);
    for (size_t j = 0; j < sources.size(); ++j) {
        a.azimuth[row][j] = sources[j].azimuth;
        a.elevation[row][j] = sources[j].elevation;
        a.range[row][j] = sources[j].range;
        a.power[row][j] = sources[j].power;
    }
}

// A connected pair: one end for the engine, the other read by the test.
struct SocketPair {
    testing::OwnedSocket engine, test;
    SocketPair() {
        int ends[2] = {net::kNoSocket, net::kNoSocket};
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
        engine.fd = ends[0];
        test.fd = ends[1];
    }
    // What the engine sent so far (all of it is there once the send returned).
    std::string Sent() const { return testing::ReadBytes(test.fd, 65536, 100); }
};

class SoundLocSender : public ::testing::Test {
  protected:
    void SetUp() override {
        s_ = std::make_unique<ArraySocket>();
        s_->AllocBuffers();
        s_->sensorId = 3;
        s_->soundLocFormat = 2;
        // Block 2 starts at packet slot 20.
        s_->slotSeconds[20] = 1700000001;
        s_->slotMillis[20] = 200;
        s_->slotCounter[20] = 121;
        int client = ::dup(clientPair_.engine.fd);
        s_->soundLocClients.Add(client);
        s_->controllerSocket = controllerPair_.engine.fd;
    }
    // The descriptor is borrowed from controllerPair_, which is destroyed before s_ because it is
    // declared later. Clearing it keeps s_ from holding a closed descriptor.
    void TearDown() override { s_->controllerSocket = net::kNoSocket; }
    void Send(int controllerFormat, const std::vector<Source>& sources) {
        s_->controllerFormat = controllerFormat;
        s_->controllerConnected = controllerFormat != 0 ? 1 : 0;
        PutBlock(a_, 2, sources);
        SendSoundLocBlock(*s_, a_, 2, {1700000001, 450});  // 250 ms after the slot's stamp
    }

    std::unique_ptr<ArraySocket> s_;
    MicArray a_;
    SocketPair clientPair_, controllerPair_;
};

const std::vector<Source> kTwoSources = {{600, 300, 1000, 520}, {1800, -100, 2000, 310}};
// The fields are the sensor, the slot's seconds, milliseconds and counter, the source index,
// azimuth, elevation, range, power, and the latency in milliseconds: 450 - 200 = 250. With no
// source the index is -1 and the four values are 0.
const std::string kTwoSourceLines =
    "SLOCM\t3\t1700000001\t200\t121\t0\t600\t300\t1000\t520\t250\n"
    "SLOCM\t3\t1700000001\t200\t121\t1\t1800\t-100\t2000\t310\t250\n";

TEST_F(SoundLocSender, ABlockGoesToTheClientsAndTheDataControllerAsSlocmLines) {
    struct Case {
        const char* name;
        std::vector<Source> sources;
        std::string lines;
    };
    const Case cases[] = {
        {"one line per source with the slot's stamp and counter", kTwoSources, kTwoSourceLines},
        {"the no-source line", {}, "SLOCM\t3\t1700000001\t200\t121\t-1\t0\t0\t0\t0\t250\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Send(2, c.sources);
        // Sent takes the bytes off the socket, so both ends must be read in each case or its lines
        // would appear in the next.
        EXPECT_EQ(clientPair_.Sent(), c.lines);
        EXPECT_EQ(controllerPair_.Sent(), c.lines);
    }
    // Without the "data" format the clients get nothing.
    s_->soundLocFormat = 0;
    Send(0, kTwoSources);
    EXPECT_EQ(clientPair_.Sent(), "");
}

TEST_F(SoundLocSender, AHeadControllerIsTurnedTowardAStrongFrontSourceOnly) {
    struct Case {
        Source first;
        std::string turn;  // "" for none
    };
    // The turn is the negated azimuth in whole degrees, taken the short way round: 500 gives -50,
    // and 3000 is 300 degrees and gives 60. The other three stay still because of an azimuth of
    // 100 degrees, a power of 4 where 5 is enough, and an elevation of 70 degrees.
    const Case cases[] = {
        {{500, 100, 1000, 5}, "MOVE HEAD -50 10 0 \r\n"},
        {{3000, 100, 1000, 5}, "MOVE HEAD 60 10 0 \r\n"},
        {{1000, 100, 1000, 5}, ""},
        {{500, 100, 1000, 4}, ""},
        {{500, 700, 1000, 5}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.azimuth);
        // The second source is much stronger and straight ahead, yet the expected replies ignore
        // it: the first source alone decides.
        Send(1, {c.first, {0, 0, 1000, 900}});
        EXPECT_EQ(controllerPair_.Sent(), c.turn);
        clientPair_.Sent();
    }
}

TEST_F(SoundLocSender, AHarkControllerGetsTheSourcesLastFirst) {
    Send(3, kTwoSources);
    // This form carries neither range nor latency, and has no leading word.
    EXPECT_EQ(controllerPair_.Sent(),
              "3\t1700000001\t200\t121\t1\t1800\t-100\t310\n"
              "3\t1700000001\t200\t121\t0\t600\t300\t520\n");
    s_->controllerConnected = 0;  // a controller that is gone gets nothing
    // Send would mark the controller as connected again, so the block is put and sent directly.
    PutBlock(a_, 2, kTwoSources);
    SendSoundLocBlock(*s_, a_, 2, {1700000001, 450});
    EXPECT_EQ(controllerPair_.Sent(), "");
}

// myArraySocket and myMicArray[0] with an 8-microphone ring, prepared for
// online localisation as the localisation thread prepares them.
class OnlineSoundLoc : public ::testing::Test {
  protected:
    void SetUp() override {
        myArraySocket.Construct();
        myMicArray.Construct();
        // The array is prepared from these two files, so they are written before
        // PrepareOnlineSoundLoc runs, and the engine's buffers are allocated before it too.
        program_.Write("config/ring.txt", testing::RingGeometryText("ring8", 8, 0.1));
        program_.Write("config/config-soundlocalization.txt",
                       testing::SettingsText({{"[sensor geometry]", "ring.txt"}}));
        ArraySocket& s = *myArraySocket;
        s.Sock_NChannels = 8;
        s.AllocBuffers();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        prepared_ = PrepareOnlineSoundLoc(s, myMicArray[0]);
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        ::testing::internal::CaptureStdout();
        myMicArray[0].DeleteSoundLocParams();
        myMicArray[0].FinalizeSoundLoc();
        ::testing::internal::GetCapturedStdout();
        myMicArray.Destroy();
        myArraySocket.Destroy();
    }
    // Steps until the localisation waits; the steps taken.
    int RunUntilWaiting(SoundLocProgress& p) {
        int steps = 0;
        while (steps < 100000 && OnlineSoundLocStep(*myArraySocket, myMicArray[0], p)) ++steps;
        return steps;
    }

    testing::TempProgramFolder program_;
    int prepared_ = -1;
};

TEST_F(OnlineSoundLoc, PreparesTheArrayForTheRing) {
    const MicArray& a = myMicArray[0];
    EXPECT_EQ(prepared_, 0);
    EXPECT_EQ(a.locRunState, 1);
    EXPECT_EQ(a.nstotal, 320000);
    EXPECT_EQ(a.N_arraysignals, 8);
    EXPECT_EQ(a.N_SENSORS, 8);
    EXPECT_EQ(a.signals.size(), 8u);
    EXPECT_EQ(a.sourceCount.size(), 201u);
    EXPECT_EQ(SoundLocBlockCount(a), 200);
}

TEST_F(OnlineSoundLoc, FollowsTheWriterTwoFrameShiftsBehindOrTheNoiseStageWithTwoChannels) {
    ArraySocket& s = *myArraySocket;
    const MicArray& a = myMicArray[0];
    const int shift = a.frameShift;
    const int threshold = SoundLocWaitThreshold(a.frameLength, shift);
    ASSERT_GT(shift, 0);
    for (int channels : {0, 1, 2, 3}) {
        SCOPED_TRACE(channels);
        s.soundSepChannels = channels;
        s.ringWriteCounter = 8000;
        s.processedCounter = 3200;
        SoundLocProgress p;
        // The reset puts the position back to 0; without it a later round would start where the
        // one before stopped, and the step count below would not match.
        ResetOnlineSoundLoc(s, myMicArray[0], p);
        const int steps = RunUntilWaiting(p);
        const int reach = channels >= 2 ? 3200 : 8000 - 2 * shift;
        // It stops once less than the threshold is left before its reach.
        EXPECT_LT(reach - s.musicPosition, threshold);
        // One shift earlier there was still enough. With frames of 512 and a shift of 160, the
        // threshold is 176: for a reach of 7680 the steps stop at 7520, with 160 left, after 47
        // steps.
        EXPECT_GE(reach - s.musicPosition + shift, threshold);
        EXPECT_EQ(steps * shift, s.musicPosition);
        // The copy runs up to the writer, or the noise stage, without the two shifts that hold the
        // steps back.
        EXPECT_EQ(p.copied, channels >= 2 ? 3200 : 8000);
    }
}

TEST_F(OnlineSoundLoc, EachFinishedBlockMovesTheCurrentBlockOnAndIsShown) {
    ArraySocket& s = *myArraySocket;
    // The extra 1000 samples carry the position past the end of block 2 at 4800, although the
    // steps stay behind the writer.
    s.ringWriteCounter = 3 * 1600 + 1000;
    SoundLocProgress p;
    ResetOnlineSoundLoc(s, myMicArray[0], p);
    // This global keeps its value between tests, so it is set to one that no finished block has.
    onlineSoundLocBlock = -1;
    RunUntilWaiting(p);
    EXPECT_EQ(s.soundLocCurrentBlock, 3);
    EXPECT_EQ(onlineSoundLocBlock, 2);
    EXPECT_EQ(p.block, 3);
    // The rings hold silence: the finished blocks found nothing.
    EXPECT_EQ(myMicArray[0].sourceCount[1], 0);
}

TEST_F(OnlineSoundLoc, AStartThatRenewsTheFileBaseBeginsNewResultFilesAtTheNextBlock) {
    // File names use local time, so the zone is fixed: second 1700000000 is 22:13:20 in UTC and
    // 07:13:20 in Tokyo.
    testing::TimeZone tz("Asia/Tokyo");
    ArraySocket& s = *myArraySocket;
    MicArray& a = myMicArray[0];
    ASSERT_EQ(MakeResultFolders(a, program_.Path() + "results/", ResultName(s.arrayNumber)), 0);
    s.audioFiles.paramFormat = 2;  // "txt"
    s.audioFiles.saveInterval = -1;
    s.recordingActive = 1;  // without audio files
    SetArrayPeriodStart(s.audioFiles, 1700000000, 250);
    PutBlock(a, 0, {{600, 300, 1000, 520}});
    PutBlock(a, 1, {{610, 300, 1000, 530}});
    SoundLocResultFiles files;
    SaveSoundLocBlock(s, a, files, 0);
    SaveSoundLocBlock(s, a, files, 1);
    // A START during the recording, through the controller's parser.
    ControllerLineParser parser(s);
    const std::string start = "START\t1700000060\t500\n";
    ::testing::internal::CaptureStdout();
    // The START lands between two blocks. The new pair of files begins with the next
    // SaveSoundLocBlock, and blocks 0 and 1 stay in the old pair.
    parser.Feed(start.data(), start.size());
    ::testing::internal::GetCapturedStdout();
    PutBlock(a, 2, {{620, 300, 1000, 540}});
    SaveSoundLocBlock(s, a, files, 2);
    CloseResultFiles(files);

    const std::string first = a.soundlocDir + "20231115-071320-250-soundloc.txt";
    const std::string second = a.soundlocDir + "20231115-071420-500-soundloc.txt";
    // Blocks 0 and 1 in the first table, block 2 alone (as the first of its period) in the second.
    EXPECT_EQ(testing::TempFolder::Read(first),
              "0.000\t0\t60.0\t30.0\t1.000\t5.20\n"
              "0.100\t0\t61.0\t30.0\t1.000\t5.30\n");
    // Times count from the period's first block: block 1 is 1600 samples, 0.100 s, after block 0,
    // and block 2 starts again at 0.000.
    EXPECT_EQ(testing::TempFolder::Read(second), "0.000\t0\t62.0\t30.0\t1.000\t5.40\n");
    EXPECT_TRUE(std::filesystem::exists(a.musicDir + "20231115-071320-250-musicspectrogram.txt"));
    EXPECT_TRUE(std::filesystem::exists(a.musicDir + "20231115-071420-500-musicspectrogram.txt"));
    // The request is cleared once it has been served, so that later blocks do not each start new
    // files.
    EXPECT_EQ(s.periodRestartRequest, 0);
}

}  // namespace
}  // namespace kelvora
