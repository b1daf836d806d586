// The audio tracker's view commands in process: the online start with its
// settings, copies, boxes and title, the Stop that ends it, "Record audio
// data" while it runs, opening a recorded run minute by minute, opening a
// human track, and the working folder that every command leaves as it was.
#include "view/commands/audio_tracker_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "base/user_message.h"
#include "base/worker_registry.h"
#include "online/common/sound_sep_socket.h"
#include "online/robot/head_socket.h"
#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker/tracker_result_files.h"
#include "platform/clock/clock.h"
#include "platform/sys/local_time.h"
#include "view/open_wave_fixture.h"
#include "view/window/main_config.h"
#include "view/window/view_timer_ids.h"

namespace kelvora {
namespace {

// Filled by RecordMessage, which is installed as a plain function and so has no fixture to write
// into. SetUp empties the list, so a test sees just the messages of its own commands.
std::vector<std::string> shownMessages;
void RecordMessage(std::string_view text) {
    shownMessages.emplace_back(text);
}

// Counts how often the tracker asks for a result period once CountPeriod stands in for
// OpenResultFiles. SetUp does not reset it, so the test that uses it sets it to 0 first.
int periodsOpened = 0;
int CountPeriod() {
    ++periodsOpened;
    return 0;
}

// The box texts the online start shows for its missing files.
const std::vector<std::string> kMissingBoxes = {
    "Can't open config file <config-controllersocket.txt>!",
    "Can't open config file <config-multiarrayspeechactivity.txt>!",
    "Can't open config file <roomgeometry.txt>!",
    "Can't open config file <roomsensors.txt>!",
    "Can't open config file <config-soundsepsocket.txt>!\n",
};

// Builds the two socket globals around each test and compares the working folder and the number of
// registered workers before and after. A command that leaves a thread running or the folder
// changed therefore fails in TearDown, even when the test itself looked at neither.
class AudioTrackerCommandsTest : public testing::OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        // The sockets are made after the base fixture is up and destroyed before it goes down, in
        // reverse order, since the tracker commands use them together with the view.
        mySoundSepSocket.Construct();
        myHeadSocket.Construct();
        shownMessages.clear();
        InstallUserMessageHandler(&RecordMessage);
        // A baseline taken before the first command, so the later checks compare a difference and
        // do not depend on workers that were already registered.
        before_ = RegisteredWorkerCount();
        cwdBefore_ = std::filesystem::current_path();
    }
    void TearDown() override {
        // Several tests end with the tracker still running. Stop has to come before the two checks
        // below, or the tracker's own workers would be counted as left over.
        if (audioTrackerMode == 1) Command(kIdStop);
        EXPECT_EQ(std::filesystem::current_path(), cwdBefore_);
        EXPECT_EQ(RegisteredWorkerCount(), before_);
        // The next two hooks are global and some tests replace them. Without putting them back, a
        // later test in the same process would start with a failing socket library or with the
        // counting opener.
        trackerStartSocketLibrary = [] { return true; };
        trackerOpenResultFiles = &OpenResultFiles;
        InstallUserMessageHandler(nullptr);
        myHeadSocket.Destroy();
        mySoundSepSocket.Destroy();
        audioTrackerMode = 0;
        OpenWaveTest::TearDown();
    }
    // The assertion leaves only this helper when no handler takes the id; the calling test goes on
    // with its next line.
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)); }
    // Every settings file the online start reports when missing, written.
    void WriteTrackerSettings(const std::string& controller = "") {
        // The controller text is a parameter so that a test can switch saving on. With the default
        // the file exists but sets nothing, which is enough to keep its box from appearing.
        program_.Write("config/config-controllersocket.txt", controller);
        program_.Write("config/config-multiarrayspeechactivity.txt", "[ray max range]\n4000\n");
        program_.Write("config/roomgeometry.txt", "0 0 0\n5000 0 0\n5000 4000 0\n0 4000 0\n");
        program_.Write("config/roomsensors.txt", "1\t100\t200\t1000\t0.0\t0.0\t90.0\n");
        // This one source is what the start test later finds as numHumans 1.
        program_.Write("config/roomsources.txt", "0\t1000\t1000\t1200\n");
        program_.Write("config/roompriorityarea.txt", "0\t-1000\t1000\t1000\n");
        program_.Write("config/config-soundsepsocket.txt", "");
        program_.Write("config/config-soundsepsocket2.txt", "");
    }
    // The responder records file dialogs and message boxes alike. This keeps the texts of the
    // boxes in the order they came up, so a comparison with a list checks the order too.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : responder.Questions())
            if (q.kind == ui::Question::Kind::kMessageBox) texts.push_back(q.text);
        return texts;
    }

    int before_ = 0;
    std::filesystem::path cwdBefore_;
};

TEST_F(AudioTrackerCommandsTest, StartTitlesTheRoomViewAndStopEndsEveryWorker) {
    WriteTrackerSettings();
    // The clock stands at 1600000000 s and 250 ms, so the title must read 1600000000.250 and both
    // start times 1600000000.25. The fraction .25 is exact in binary. The clock has to be in place
    // before the start command reads it.
    clock::ManualWallClock wall(1600000000, 250);
    // These flags and trackerDataMode are first set to the opposite of what is expected, so the
    // zeros checked below can only come from the start command.
    view->showF0 = view->showSpectrogram = view->showFrame = 1;
    view->trackerDataMode = 1;
    Command(kIdOnlineAudioTracker);
    EXPECT_EQ(audioTrackerMode.load(), 1);
    EXPECT_EQ(frame->GetWindowText(), "Audio tracker running ... (1600000000.250)");
    EXPECT_DOUBLE_EQ(myAudioTracker->dataStartTime, 1600000000.25);
    EXPECT_DOUBLE_EQ(globalStartTime, 1600000000.25);
    EXPECT_EQ(view->TimerPeriod(kAudioTrackerTimer), 100);
    EXPECT_EQ(view->trackerDataMode, 0);
    EXPECT_EQ(view->showRoom, 1);
    EXPECT_EQ(view->showHumanId, 2);
    EXPECT_EQ(view->showDirectionLines, 1);
    EXPECT_EQ(view->showWaveform, 1);  // the first sound-separation socket runs
    for (int shown : {view->showF0, view->showSpectrogram, view->showFrame, view->showSoundLocPanel,
                      view->showDetectedSources})
        EXPECT_EQ(shown, 0);
    // Record 0 is an online stream of 20 s; the fixed source was read after
    // the engine had made the human table.
    EXPECT_EQ(myFeatExtr[0].nstotal, 320000);
    EXPECT_EQ(myFeatExtr[0].nChannels, 1);
    EXPECT_EQ(myAudioTracker->numHumans, 1);
    EXPECT_EQ(myAudioTracker->priorityArea.xMax, 1000);
    EXPECT_TRUE(Boxes().empty());

    // A second start adds no worker.
    const int running = RegisteredWorkerCount();
    Command(kIdOnlineAudioTracker);
    EXPECT_EQ(RegisteredWorkerCount(), running);

    // Stop is sent here, not left to TearDown, so that the state after it can be read. TearDown
    // then finds audioTrackerMode 0 and sends no second Stop.
    Command(kIdStop);
    EXPECT_EQ(audioTrackerMode.load(), 0);
    EXPECT_EQ(frame->GetWindowText(), "Audio Tracker finished.");
    // Checked as soon as the command returns, so Stop must have ended the workers by then and not
    // merely have asked them to end.
    EXPECT_EQ(RegisteredWorkerCount(), before_);
    EXPECT_EQ(myFeatExtr[0].nstotal, 0);
    EXPECT_EQ(view->showRoom, 0);
}

TEST_F(AudioTrackerCommandsTest, SettingsAreCopiedBesideTheResultsOnlyWhenSaving) {
    WriteTrackerSettings();
    clock::ManualWallClock wall(1600000000, 250);  // 2020-09-13 in Tokyo
    // A recognisable old value: a start that does not save must leave it alone, neither emptying
    // it nor pointing it elsewhere.
    myAudioTracker->configCopyDir = "kept/";
    // The trailing slash matters because the expected path below is formed by joining text to it.
    const std::string save = program_.Path() + "results/";
    Command(kIdOnlineAudioTracker);
    EXPECT_EQ(myAudioTracker->configCopyDir, "kept/");
    Command(kIdStop);
    EXPECT_FALSE(std::filesystem::exists(save));

    std::filesystem::create_directories(save);  // results go only to a folder that exists
    // The same files again, now with saving switched on through the controller settings: each
    // bracketed name is followed by its value on the next line.
    WriteTrackerSettings("[soundloc save]\n1\n[save dir]\n" + save + "\n[save subfolder]\nsub/\n");
    Command(kIdOnlineAudioTracker);
    // The path is the save folder, the local day, the subfolder and "config/". 1600000000 is
    // 12:26:40 UTC, which is 21:26:40 in Tokyo, so the day is 20200913.
    const std::string copies = save + "20200913/sub/config/";
    EXPECT_EQ(myAudioTracker->configCopyDir, copies);
    for (const char* name : {"config-multiarrayspeechactivity.txt", "roomgeometry.txt",
                             "roomsensors.txt", "roomsources.txt"})
        EXPECT_TRUE(std::filesystem::exists(copies + name)) << name;
    // The priority area file was written with the others but is not among the copied ones. The
    // tracker is still running here; TearDown stops it.
    EXPECT_FALSE(std::filesystem::exists(copies + "roompriorityarea.txt"));
}

// A sound-separation socket's "[param dir]" replaces the program's parameter
// folder, where the localisation results go; a socket without it leaves it.
TEST_F(AudioTrackerCommandsTest, ASocketsParamDirReplacesTheParameterFolder) {
    WriteTrackerSettings();
    // paramDir is a global that TearDown above does not restore, so the test keeps the old value
    // and puts it back on its last line.
    const std::string kept = paramDir;
    paramDir = "/before/";
    Command(kIdOnlineAudioTracker);
    EXPECT_EQ(paramDir, "/before/");
    Command(kIdStop);

    // Only the second socket's file names a folder, which shows that this socket's setting counts
    // as well. The value is written without a final slash and must come out with one:
    // "/results/second" becomes "/results/second/".
    program_.Write("config/config-soundsepsocket2.txt", "[param dir]\n/results/second\n");
    Command(kIdOnlineAudioTracker);
    EXPECT_EQ(paramDir, "/results/second/");
    Command(kIdStop);
    paramDir = kept;
}

TEST_F(AudioTrackerCommandsTest, MissingFilesShowTheirBoxesAndPrintTheTwoPaths) {
    // Only socket 0's settings, asking for head angles as data from a peer
    // that is not there.
    program_.Write("config/config-soundsepsocket.txt",
                   "[headangle format]\ndata\n[headangle host]\n127.0.0.1\n"
                   "[headangle port]\n1\n");
    ::testing::internal::CaptureStdout();
    // Standard output is captured around the command because the missing head socket and second
    // sound-separation files are reported there, not in boxes.
    Command(kIdOnlineAudioTracker);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> expected = kMissingBoxes;
    // The last entry of the list is the text for config-soundsepsocket.txt, the one file this test
    // wrote.
    expected.pop_back();  // socket 0's file exists
    EXPECT_EQ(Boxes(), expected);
    const std::string config = program_.Path() + "config/";
    EXPECT_NE(out.find("Can't open config file <config-headsocket.txt><" + config +
                       "config-headsocket.txt>!\n"),
              std::string::npos);
    EXPECT_NE(out.find("Can't open config file <config-soundsepsocket2.txt><" + config +
                       "config-soundsepsocket2.txt>!\n"),
              std::string::npos);
    // The connection to port 1 on this machine is expected to fail. That leaves the head socket
    // idle but must not stop the tracker from starting.
    EXPECT_EQ(myHeadSocket[0].running.load(), 0);
    EXPECT_EQ(audioTrackerMode.load(), 1);  // the start went on with the defaults
}

TEST_F(AudioTrackerCommandsTest, AFailedEngineEndsTheWaitAndTheStartGoesOn) {
    program_.Write("config/config-soundsepsocket.txt", "");
    // The engine gets false when it starts the socket library and gives up, setting quit. A start
    // command that waited for a ready engine without watching for this would hang here.
    trackerStartSocketLibrary = [] { return false; };
    Command(kIdOnlineAudioTracker);
    EXPECT_EQ(myAudioTracker->quit.load(), 1);
    // The mode is 1 although quit is set, so TearDown still sends Stop and cleans up after the
    // failed engine.
    EXPECT_EQ(audioTrackerMode.load(), 1);
    EXPECT_EQ(view->TimerPeriod(kAudioTrackerTimer), 100);
    // The engine's error goes through the user message handler, so it lands in shownMessages and
    // not among the boxes checked next.
    EXPECT_EQ(shownMessages,
              std::vector<std::string>{"[MultiControllerThread] Error at WSAStartup()"});
    EXPECT_EQ(Boxes(), std::vector<std::string>(kMissingBoxes.begin(), kMissingBoxes.end() - 1));
}

TEST_F(AudioTrackerCommandsTest, RecordAudioDataOpensOneResultPeriodWhileTheTrackerRuns) {
    // With the counting opener in place the command writes no result files, and each request for a
    // new period shows up as one more in periodsOpened.
    trackerOpenResultFiles = &CountPeriod;
    periodsOpened = 0;
    // The running state is made by hand without starting an engine. audioTrackerMode stays 0, so
    // TearDown sends no Stop and this test has to end the interval worker itself.
    links->audioTracker = true;
    myAudioTracker->quit = 0;
    myAudioTracker->running = 0;
    Command(kIdRecord);
    EXPECT_EQ(periodsOpened, 1);
    EXPECT_TRUE(WorkerRunning(audioTrackerEngine.sessionIntervalWorker));
    // A second press while the interval loop runs opens nothing.
    Command(kIdRecord);
    EXPECT_EQ(periodsOpened, 1);
    // The interval loop ends when quit is set, so this comes before the join, which would
    // otherwise wait on a loop that goes on. Joining also brings the worker count back to the
    // baseline, and the cleared handle no longer refers to the ended worker.
    myAudioTracker->quit = 1;
    JoinWorker(audioTrackerEngine.sessionIntervalWorker);
    audioTrackerEngine.sessionIntervalWorker = 0;
}

// A recorded run: the dated wave, the controller's day folder beside it and
// its minute files.
class TrackerDataTest : public AudioTrackerCommandsTest {
  protected:
    // Opens "<stamp>.wav" of `seconds` s, a recording starting at 12:34:<second>.
    void OpenRecording(int second, int seconds) {
        char name[64];
        // The second is padded to two digits, as the stamp needs: 45 gives
        // "20200913-123445-000.wav".
        std::snprintf(name, sizeof name, "20200913-1234%02d-000.wav", second);
        OpenWithoutDialog(Sox(name, "synth " + std::to_string(seconds) + " sine 300"));
        ASSERT_EQ(myFeatExtr[0].nChannels, 1);
        // The start time is what the program took from the file name. It is compared with the same
        // local time computed here before the minute files are built on it.
        start_ = myAudioTracker->recordingStartTime;
        ASSERT_EQ(start_, sys::FromLocalTime(sys::LocalTime{2020, 9, 13, 12, 34, second, 0, 0}));
    }
    // A minute file of the controller's day folder with one record `offset`
    // seconds after the recording's start.
    std::string WriteMinuteFile(const std::string& name, int offset) {
        SoundLocRecord r{};
        r.sensorId = 1;
        // Records carry absolute seconds, not an offset. A 2020 time is about 1.6 billion and fits
        // in a 32-bit int.
        r.seconds = static_cast<int>(start_ + offset);
        r.ms = 500;
        r.sourceIndex = 0;
        r.azimuth = 100;
        r.response = 3000;
        // Header and line come from the program's own definitions, so the file follows the result
        // format without repeating it here.
        return data_.Write("controller/20200913/" + name,
                           std::string(kSoundLocResultHeader) + SoundLocResultLine(r));
    }

    // Set by OpenRecording and used by WriteMinuteFile, so the recording has to be opened first;
    // before that, records would be dated from 0.
    int64_t start_ = 0;
};

TEST_F(TrackerDataTest, TheFirstFileIsTheTwentySecondPieceTheRecordingStartsIn) {
    // Pieces are named by multiples of 20 s. A start at second 45 belongs to the piece named 40,
    // while a start exactly at 40 is looked up under 20, the piece before the boundary.
    const struct {
        int second;
        const char* file;
    } cases[] = {{45, "123440-soundloc.txt"}, {40, "123420-soundloc.txt"}};
    WriteTrackerSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ResetRecords();
        OpenRecording(c.second, 10);
        WriteMinuteFile(c.file, 1);
        Command(kIdOpenAudioTrackerData);
        EXPECT_EQ(myAudioTracker->numSoundLocRecords, 1);
        EXPECT_TRUE(responder.Questions().empty());  // no dialog, no box
        // Without this the 123440 file of the first case would still be there in the second, which
        // must be answered by 123420 alone.
        std::filesystem::remove(data_.Path() + "controller/20200913/" + c.file);
    }
}

TEST_F(TrackerDataTest, ALongRecordingReadsTheFollowingMinutesWithTheDataSettings) {
    // 150 s from 12:34:45 last until 12:37:15. The first file bears its 20-second piece, 123440;
    // the following ones bear the start plus 60 and 120 s, 123545 and 123645. Each holds one
    // record a second after the start or after such a step.
    OpenRecording(45, 150);
    WriteMinuteFile("123440-soundloc.txt", 1);
    WriteMinuteFile("123545-soundloc.txt", 61);
    WriteMinuteFile("123645-soundloc.txt", 121);
    WriteTrackerSettings();
    const std::string dataConfig = data_.Path() + "controller/20200913/config/";
    // The program's own settings, just written, give sensor 1. Finding sensor 7 afterwards shows
    // that the settings beside the data were read instead.
    data_.Write("controller/20200913/config/roomsensors.txt", "7\t1\t2\t3\t0.0\t0.0\t0.0\n");
    view->panelTimeInterval = 0;
    Command(kIdOpenAudioTrackerData);
    const AudioTracker& t = *myAudioTracker;
    // An assertion, because the next line reads the third record.
    ASSERT_EQ(t.numSoundLocRecords, 3);
    EXPECT_EQ(t.soundLocRecords[2].seconds, start_ + 121);
    EXPECT_EQ(t.configCopyDir, dataConfig);
    ASSERT_GE(t.numRoomSensorRows, 1);
    EXPECT_EQ(t.roomSensorRows[0].sensorId, 7);
    // A mono recording stays mono; the view knows the tracker data.
    EXPECT_EQ(myFeatExtr[0].nChannels, 1);
    EXPECT_EQ(view->trackerDataMode, 1);
    // The view shows the first 20 s of the 150 s, which is 20 x 16000 = 320000 samples.
    EXPECT_EQ(view->viewEnd, 20 * 16000);
    EXPECT_EQ(view->showRoom, 1);
    EXPECT_EQ(view->showSoundLocPanel, 1);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TrackerDataTest, AMissingFirstFileAsksWithTheFormedNameAndCancelEnds) {
    OpenRecording(45, 10);
    // The day folder exists but is empty, so it is the missing file and not a missing folder that
    // brings up the dialog.
    std::filesystem::create_directories(data_.Path() + "controller/20200913");
    // A made-up count that must survive: the records may be cleared only after a file has been
    // chosen.
    myAudioTracker->numSoundLocRecords = 4;
    responder.AnswerCancel();
    Command(kIdOpenAudioTrackerData);
    const std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 1u);
    const ui::Question& q = asked[0];
    EXPECT_EQ(q.kind, ui::Question::Kind::kFileOpen);
    // The offered name has the date and minute of the start with the seconds as 00, unlike the
    // 123440 that was looked for first.
    EXPECT_EQ(q.initialName, "20200913-123400-000-soundloc.txt");
    EXPECT_EQ(q.filter, "audio tracker data file (*.txt)|*.TXT;|All files(*,*)|*.*||");
    EXPECT_EQ(myAudioTracker->numSoundLocRecords, 4);  // nothing emptied
}

TEST_F(AudioTrackerCommandsTest, AHumanTrackWithAnotherEndingClearsTheTableAndSwitchesPanels) {
    AudioTracker& t = *myAudioTracker;
    // The table gets its full size and made-up counts, so the zeros below show that the command
    // cleared them.
    t.humans.assign(kTrackerHumans, TrackedHuman{});
    t.numHumans = 3;
    t.numHumanTrack = 5;
    view->showFrame = 1;
    // The content looks like a track row, yet with the ending .dat no human is read from it. The
    // path is still kept in dlgFilePath and the panels still switch.
    const std::string path = data_.Write("people.dat", "1\t2\t3\n");
    responder.AnswerFile(path);
    Command(kIdOpenHumanTrackData);
    EXPECT_EQ(dlgFilePath, path);
    EXPECT_EQ(t.numHumans, 0);
    EXPECT_EQ(t.numHumanTrack, 0);
    EXPECT_EQ(view->showRoom, 1);
    EXPECT_EQ(view->showHumanData, 1);
    EXPECT_EQ(view->showFrame, 0);
    EXPECT_EQ(view->redrawAll, 1);
}

}  // namespace
}  // namespace kelvora
