/*
 * Pins down program start-up: how the command line is taken apart, how the files of the config
 * folder reach the global records, and how a program is run from a line of words. The parser tests
 * need no set-up, as ParseStartupCommandLine turns a string into a StartupCommand. The
 * configuration tests share a fixture that points the program directory at a temporary folder;
 * they write files there, load them, and read the outcome from globals such as myFeatExtr and
 * recsounds. Those globals belong to the whole process, so some tests plant old values to see a
 * load replace them, and some put a global back by hand.
 */
#include "app/startup_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/record/feat_extr_config.h"
#include "analysis/tracker/audio_tracker.h"
#include "app/global_records.h"
#include "dsp/noise_suppressor.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "platform/net/peer_address.h"
#include "platform/sys/program_dir.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

// One command line and the StartupCommand expected from it. The fields after result are compared
// only when result is kStartupStartFile, so the rows with another result leave them empty.
struct ParseCase {
    const char* line;
    StartupResult result;
    StartKind kind;
    const char* ext;
    const char* folder;
    const char* base;
    bool outff;
    const char* outDir;
};

TEST(StartupCommandLine, TakesTheFirstArgumentApart) {
    const ParseCase cases[] = {
        {"", kStartupNoArgument, kStartNothing, "", "", "", false, ""},
        {"noext", kStartupBadArgument, kStartNothing, "", "", "", false, ""},
        {".wav", kStartupBadArgument, kStartNothing, "", "", "", false, ""},
        {"x.WAV", kStartupStartFile, kStartNothing, "WAV", "./", "x", false, ""},
        {"x.wav", kStartupStartFile, kStartWave, "wav", "./", "x", false, ""},
        {"x.raw", kStartupStartFile, kStartRaw, "raw", "./", "x", false, ""},
        {"x.ad", kStartupStartFile, kStartAd, "ad", "./", "x", false, ""},
        {"x.ctr", kStartupStartFile, kStartLabel, "ctr", "./", "x", false, ""},
        {"list.txt", kStartupStartFile, kStartNothing, "txt", "./", "list", false, ""},
        {"a.b.c.wav", kStartupStartFile, kStartWave, "wav", "./", "a.b.c", false, ""},
        {"/data/rec/x.wav", kStartupStartFile, kStartWave, "wav", "/data/rec/", "x", false, ""},
        {"data\\rec\\x.wav", kStartupStartFile, kStartWave, "wav", "data\\rec/", "x", false, ""},
        {"/x.wav", kStartupStartFile, kStartWave, "wav", "/", "x", false, ""},
        {"\"my dir/x y.wav\"", kStartupStartFile, kStartWave, "wav", "my dir/", "x y", false, ""},
        {"\"my dir/x y.wav\" -outff out", kStartupStartFile, kStartWave, "wav", "my dir/", "x y",
         true, "out/"},
        {"x.wav -outff d", kStartupStartFile, kStartWave, "wav", "./", "x", true, "d/"},
        {"x.wav -outff   \"o u t/\" more", kStartupStartFile, kStartWave, "wav", "./", "x", true,
         "o u t/"},
        {"x.wav -outff d\\", kStartupStartFile, kStartWave, "wav", "./", "x", true, "d\\"},
        {"x.wav  -outff d", kStartupStartFile, kStartWave, "wav", "./", "x", true, "d/"},
        {"\"q\\\"x.wav\" -outff \"o\\\"d\"", kStartupStartFile, kStartWave, "wav", "./", "q\"x",
         true, "o\"d/"},
        {"x.wav extra", kStartupStartFile, kStartWave, "wav", "./", "x", false, ""},
        {" x.wav", kStartupBadArgument, kStartNothing, "", "", "", false, ""},
        {"\"\"x.wav", kStartupBadArgument, kStartNothing, "", "", "", false, ""},
    };
    for (const ParseCase& c : cases) {
        // All rows run through the same checks, so this trace is what tells which command line
        // failed.
        SCOPED_TRACE(c.line);
        StartupCommand cmd = ParseStartupCommandLine(c.line);
        EXPECT_EQ(cmd.result, c.result);
        if (cmd.result != kStartupStartFile) continue;
        EXPECT_EQ(cmd.kind, c.kind);
        EXPECT_EQ(cmd.ext, c.ext);
        EXPECT_EQ(cmd.folder, c.folder);
        EXPECT_EQ(cmd.base, c.base);
        EXPECT_EQ(cmd.outff, c.outff);
        EXPECT_EQ(cmd.outDir, c.outDir);
    }
}

// A faulty option is reported as text in problem, and any such text keeps the window from opening.
// The option must be exactly -outff, follow the recording and have a folder that is not empty:
// -outff=dir counts as an unknown option, and an empty pair of quotes as no folder. Words after
// the folder are still looked at, so -v is found in "x.wav -outff d -v".
TEST(StartupCommandLine, OptionsOtherThanOutffWithItsFolderMakeTheLineUnusable) {
    struct Case {
        const char* line;
        const char* problem;
    } cases[] = {
        {"x.wav -outff", "\"-outff\" needs the folder to write into"},
        {"x.wav -outff   ", "\"-outff\" needs the folder to write into"},
        {"x.wav -outff \"\"", "\"-outff\" needs the folder to write into"},
        {"x.wav -outff=dir", "unknown option \"-outff=dir\""},
        {"x.wav -x", "unknown option \"-x\""},
        {"x.wav -outff d -v", "unknown option \"-v\""},
        {"-outff d", "\"-outff\" comes after the recording"},
        {"-h", "unknown option \"-h\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StartupCommand cmd = ParseStartupCommandLine(c.line);
        EXPECT_EQ(cmd.problem, c.problem);
        EXPECT_FALSE(NeedsWindow(cmd));
    }
    // The problem text belongs to option faults alone: "noext" is a bad argument and still leaves
    // it empty, so callers have to look at result as well.
    for (const char* usable : {"x.wav", "x.wav extra", "x.wav -outff d", "", "noext"}) {
        EXPECT_EQ(ParseStartupCommandLine(usable).problem, "") << usable;
    }
    // An empty problem is not enough for a window. A bad argument such as "noext" gets none, and
    // neither does a correct -outff line; a plain recording and an empty line do.
    EXPECT_TRUE(NeedsWindow(ParseStartupCommandLine("x.wav extra")));
    EXPECT_TRUE(NeedsWindow(ParseStartupCommandLine("")));
    EXPECT_FALSE(NeedsWindow(ParseStartupCommandLine("noext")));
    EXPECT_FALSE(NeedsWindow(ParseStartupCommandLine("x.wav -outff d")));
}

// The base name keeps its first 255 characters and the extension its first 31, and a line that had
// to be cut still counts as a start file.
TEST(StartupCommandLine, CutsLongExtensionsAndBaseNamesToTheirFields) {
    std::string base(300, 'b');
    std::string ext(40, 'e');
    StartupCommand cmd = ParseStartupCommandLine(base + "." + ext);
    EXPECT_EQ(cmd.result, kStartupStartFile);
    EXPECT_EQ(cmd.base, std::string(255, 'b'));
    EXPECT_EQ(cmd.ext, std::string(31, 'e'));
    std::string longFolder(2000, 'f');
    cmd = ParseStartupCommandLine(longFolder + "/x.wav");
    EXPECT_EQ(cmd.folder, longFolder + "/");  // folders are not cut: they must still open
}

// Gives each test an empty config folder of its own below a temporary program directory, so files
// from the real program directory play no part. TearDown runs before the members are destroyed, so
// records and tmp still exist while it restores the globals.
class StartupConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedDir = sys::ProgramDir();
        std::filesystem::create_directories(tmp.Path() + "config");
        sys::SetProgramDir(tmp.Path());
    }
    void TearDown() override {
        sys::SetProgramDir(savedDir);
        // The lipsync settings are put back here because tests change them in the global records;
        // without this, values such as centerF1 would still be there for the next test.
        for (FeatExtr& rec : myFeatExtr) rec.options.lipsync = LipsyncSettings{};
    }
    void WriteConfig(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before a load reads it. Writing a name again replaces the old content.
        std::ofstream(tmp.Path() + "config/" + name) << text;
    }
    GlobalRecords records;
    TempFolder tmp;
    std::string savedDir;
};

// Record n reads config-sigproc followed by n, or the unnumbered file if that one is missing:
// record 3 gets 500, while 0, 5 and 31 get 300. An empty command line does not stop the loading.
TEST_F(StartupConfigTest, NumberedAnalysisFilesFallBackToTheUnnumberedOne) {
    WriteConfig("config-sigproc.txt", "[min utterance dur]\n300\n");
    WriteConfig("config-sigproc3.txt", "[min utterance dur]\n500\n");
    // A value the call does not return here, so the 0 expected below must have been written by it.
    int status = -5;
    EXPECT_EQ(LoadStartupConfiguration(ParseStartupCommandLine(""), &status), kStartupNoArgument);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(myFeatExtr[0].options.minUtteranceDur, 300);
    EXPECT_EQ(myFeatExtr[3].options.minUtteranceDur, 500);
    EXPECT_EQ(myFeatExtr[5].options.minUtteranceDur, 300);
    EXPECT_EQ(myFeatExtr[31].options.minUtteranceDur, 300);
    for (const FeatExtr& rec : myFeatExtr) {
        EXPECT_EQ(rec.options.saveParcor, 1);
        EXPECT_EQ(rec.options.saveNormAcf, 1);
        EXPECT_EQ(rec.options.saveF0Candidates, 1);
        EXPECT_EQ(rec.options.saveRms, 1);
        EXPECT_EQ(rec.options.saveSubBandRms, 1);
        EXPECT_EQ(rec.options.saveFry, 1);
    }
}

// The same checks run with both line ends, as a carriage return left on a section name or a number
// could spoil the match.
TEST_F(StartupConfigTest, NumberedAnalysisFilesOfEitherLineEndFallBackAndSwitchOnTheUsualFiles) {
    for (bool crlf : {false, true}) {
        const std::string eol = crlf ? "\r\n" : "\n";
        WriteConfig("config-sigproc.txt",
                    "[pause dur]" + eol + "600" + eol + "[f0 estimation]" + eol + "3" + eol);
        WriteConfig("config-sigproc2.txt", "[pause dur]" + eol + "700" + eol);
        ReadStartupConfigFiles(tmp.Path());
        EXPECT_EQ(myFeatExtr[0].options.pauseDur, 600);
        EXPECT_EQ(myFeatExtr[2].options.pauseDur, 700);
        // The fallback is for whole files, not for single settings: record 2 has its own file
        // without an f0 section, so it gets 0 and not the 3 of the unnumbered file.
        EXPECT_EQ(myFeatExtr[2].options.f0Method, 0);
        EXPECT_EQ(myFeatExtr[3].options.pauseDur, 600);  // its numbered file is missing
        EXPECT_EQ(myFeatExtr[3].options.f0Method, 3);
        EXPECT_EQ(myFeatExtr[31].options.pauseDur, 600);
        // Start-up switches on the usual parameter files.
        EXPECT_EQ(myFeatExtr[5].options.saveParcor, 1);
        EXPECT_EQ(myFeatExtr[5].options.saveFry, 1);
        // Start-up turns on a chosen set of files rather than all of them, and the LPC file stays
        // off.
        EXPECT_EQ(myFeatExtr[5].options.saveLpc, 0);
        EXPECT_EQ(myFeatExtr[5].options.saveFormant, 1);
    }
}

// A missing file makes ReadSigprocConfig return -1 and leave the record alone. The 6 and 77 are
// set after the load, so a reader that cleared the record before opening the file would lose them;
// pauseDur still has the 400 it had from the load.
TEST_F(StartupConfigTest, WithoutAnalysisFilesTheDefaultsStayAndTheF0MethodIsKept) {
    ReadStartupConfigFiles(tmp.Path());
    myFeatExtr[3].options.f0Method = 6;
    myFeatExtr[3].options.powerThreshold = 77;
    EXPECT_EQ(ReadSigprocConfig(myFeatExtr[3], tmp.Path() + "config/config-sigproc3.txt"), -1);
    EXPECT_EQ(ReadSigprocConfig(myFeatExtr[3], tmp.Path() + "config/config-sigproc.txt"), -1);
    EXPECT_EQ(myFeatExtr[3].options.f0Method, 6);
    EXPECT_EQ(myFeatExtr[3].options.powerThreshold, 77);
    EXPECT_EQ(myFeatExtr[3].options.pauseDur, 400);
}

// The fallback works as for the analysis files. The array and batch suppressors are not among the
// numbered records and take the unnumbered file's 2.5.
TEST_F(StartupConfigTest, NumberedNoiseSuppressionFilesFallBackToTheUnnumberedOne) {
    WriteConfig("config-noisesuppression.txt", "[alpha]\n2.5\n");
    WriteConfig("config-noisesuppression7.txt", "[alpha]\n4\n");
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    EXPECT_DOUBLE_EQ(myFeatExtr[0].noiseSuppressor.alpha, 2.5);
    EXPECT_DOUBLE_EQ(myFeatExtr[7].noiseSuppressor.alpha, 4.0);
    EXPECT_DOUBLE_EQ(myFeatExtr[8].noiseSuppressor.alpha, 2.5);
    EXPECT_DOUBLE_EQ(arrayNoiseSuppressor->alpha, 2.5);
    EXPECT_DOUBLE_EQ(batchNoiseSuppressor->alpha, 2.5);
}

// Whether the suppressor's FFT tables are built: a transform succeeds.
bool FftTablesBuilt(const NoiseSuppressor& ns) {
    // A unit impulse is transformed in place over 16 points; the result is dropped, as only the
    // return code tells whether the tables exist.
    double re[16] = {1.0}, im[16] = {};
    return ns.fft.ComputeFft(re, im, 16, 0, re, im) == 0;
}

TEST_F(StartupConfigTest, TheAudioTrackerReadsItsSocketsAndItsInterChannelSuppression) {
    // The tables must be missing before the load, or finding them afterwards would not show that
    // the load builds them.
    ASSERT_FALSE(FftTablesBuilt(myAudioTracker->icsNoiseSuppressor));
    WriteConfig("config-controllersocket.txt", "[save interval]\n20000\n[soundloc port]\n5530\n");
    WriteConfig("config-ics-noisesuppression.txt", "[alpha]\n3.5\n");
    // A decoy: the tracker's suppressor must take 3.5 from its own file and not this 2.5.
    WriteConfig("config-noisesuppression.txt", "[alpha]\n2.5\n");
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    const AudioTracker& tracker = *myAudioTracker;
    EXPECT_EQ(tracker.saveInterval, 20000);
    EXPECT_EQ(tracker.soundLoc.port, 5530);
    EXPECT_EQ(tracker.gazeType, 1);  // a default of the same reader
    EXPECT_DOUBLE_EQ(tracker.icsNoiseSuppressor.alpha, 3.5);
    EXPECT_TRUE(FftTablesBuilt(tracker.icsNoiseSuppressor));

    // The second load finds neither tracker file and must bring back the defaults instead of
    // keeping 20000 and 5530. The general noise suppression file with 2.5 is still there, so an
    // alpha of 1.0 also shows that the tracker does not fall back to it.
    std::filesystem::remove(tmp.Path() + "config/config-controllersocket.txt");
    std::filesystem::remove(tmp.Path() + "config/config-ics-noisesuppression.txt");
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    EXPECT_EQ(tracker.saveInterval, 0);
    EXPECT_EQ(tracker.soundLoc.port, -1);
    EXPECT_EQ(tracker.saveDir, "./");
    EXPECT_EQ(tracker.juliusPorts[0], -10000);
    EXPECT_DOUBLE_EQ(tracker.icsNoiseSuppressor.alpha, 1.0);
    EXPECT_TRUE(FftTablesBuilt(tracker.icsNoiseSuppressor));
}

// The first socket reads the unnumbered file and the second the one numbered 2. Each stands alone:
// the second names no audio port and gets -1, not the first one's 7001.
TEST_F(StartupConfigTest, BothSoundSeparationSocketsReadTheirFiles) {
    WriteConfig("config-soundsepsocket.txt",
                "[audio channels]\n3\n[audio port]\n7001\n[soundsep mode]\nds\n");
    WriteConfig("config-soundsepsocket2.txt",
                "[audio channels]\n5\n[headangle bias]\n-20\n[soundsep mode]\nwfdsbm\n");
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    EXPECT_EQ(mySoundSepSocket[0].channels, 3);
    EXPECT_EQ(mySoundSepSocket[0].audio.port, 7001);
    EXPECT_EQ(mySoundSepSocket[1].channels, 5);
    EXPECT_EQ(mySoundSepSocket[1].headAngleBias, -20);
    EXPECT_EQ(mySoundSepSocket[1].audio.port, -1);
    EXPECT_EQ(soundSepMode, -1);  // the first socket's file is read last

    // The second file still asks for wfdsbm, but the mode is one global for both sockets. The
    // first socket is read last and, without its file, sets the mode to its default 0.
    std::filesystem::remove(tmp.Path() + "config/config-soundsepsocket.txt");
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    EXPECT_EQ(mySoundSepSocket[0].channels, 0);
    EXPECT_EQ(mySoundSepSocket[0].saveInterval, 60000);
    EXPECT_EQ(soundSepMode, 0);
}

TEST_F(StartupConfigTest, NumberedLipsyncFilesFallBackToTheUnnumberedOne) {
    WriteConfig("config-lipsync.txt", "[center F1]\n550\n");
    WriteConfig("config-lipsync3.txt", "[center F1]\n600\n");
    // Engine 4's robot type (tomsa2, 18) is read first: its expression values need it.
    WriteConfig("config-recsound4.txt", "[robot format]\ntomsa2\n");
    ::testing::internal::CaptureStderr();
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(myFeatExtr[0].options.lipsync.centerF1, 550.0f);
    EXPECT_FLOAT_EQ(myFeatExtr[3].options.lipsync.centerF1, 600.0f);
    EXPECT_FLOAT_EQ(myFeatExtr[5].options.lipsync.centerF1, 550.0f);
    EXPECT_FLOAT_EQ(myFeatExtr[31].options.lipsync.centerF1, 550.0f);
    // Records 4 and 5 both use the unnumbered lipsync file, yet differ here because the robot type
    // of engine 4 supplies the 80. Reading the lipsync files before the engine files would lose
    // it.
    EXPECT_EQ(myFeatExtr[4].options.lipsync.eyelidUpperIdle, 80);
    EXPECT_EQ(myFeatExtr[5].options.lipsync.eyelidUpperIdle, 0);
    // One summary per file read, however many records read it, each naming
    // its file.
    auto count = [&err](const std::string& text) {
        size_t n = 0;
        // Each search starts one character after the last hit, which is enough to move on and ends
        // when nothing more is found.
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
        return n;
    };
    // This total covers every file read, so together with the two counts of 1 below it leaves no
    // room for a summary of another file or a repeated one.
    EXPECT_EQ(count("config file: "), 2u) << err;
    EXPECT_EQ(count("config file: " + tmp.Path() + "config/config-lipsync.txt\n"), 1u) << err;
    EXPECT_EQ(count("config file: " + tmp.Path() + "config/config-lipsync3.txt\n"), 1u) << err;
}

TEST_F(StartupConfigTest, WithoutLipsyncFilesEveryRecordHasTheDefaults) {
    // Values from an earlier load are imitated here; with no file to read, the load has to replace
    // them with the defaults.
    myFeatExtr[2].options.lipsync.jawActuator = 9;
    myFeatExtr[2].options.lipsync.centerF1 = 600.0f;
    ::testing::internal::CaptureStderr();
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("config file: "), std::string::npos);
    EXPECT_EQ(myFeatExtr[2].options.lipsync, LipsyncSettings{});
}

// The delay is counted in frames of 10 ms: 500 ms gives 50 frames, and the floor of 300 ms gives
// 30 for the engines that set no longer delay. The sigproc file therefore affects the engines too.
TEST_F(StartupConfigTest, EveryEngineWaitsAtLeastTheMinimumUtteranceDuration) {
    WriteConfig("config-sigproc.txt", "[min utterance dur]\n300\n");
    // 500 ms is longer than the floor: kept.
    WriteConfig("config-recsound.txt",
                "[motion delay]\n500\n[echo gain balance]\n-7\n[robot format]\nlurva\n");
    WriteConfig("config-recsound4.txt", "[robot format]\nlurva3\n");
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    EXPECT_EQ(recsound->motionDelay, 50);
    for (int n = 1; n < kRecSoundInstances; ++n) EXPECT_EQ(recsounds[n].motionDelay, 30) << n;
    // The gain balance of the unnumbered engine file goes to every record, multiplied by 100, even
    // to record 4, whose engine has a file of its own. The robot type does not spread this way:
    // record 5 stays at 0.
    for (const FeatExtr& rec : myFeatExtr) EXPECT_EQ(rec.options.echoGainBalance, -700);
    EXPECT_EQ(myFeatExtr[0].robotType, 15);
    EXPECT_EQ(myFeatExtr[4].robotType, 19);
    EXPECT_EQ(myFeatExtr[5].robotType, 0);
}

// With no files at all the delay still ends at 10 frames, which is 100 ms.
TEST_F(StartupConfigTest, DefaultDelayIsRaisedToTenFrames) {
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    EXPECT_EQ(recsound->motionDelay, 10);
    for (int n = 1; n < kRecSoundInstances; ++n) EXPECT_EQ(recsounds[n].motionDelay, 10) << n;
}

// Unlike the analysis, noise suppression and lipsync files, an engine file serves only its own
// engine. Engine 3 has a file but names no output, so it gets format 0 and an empty host, not wav
// and mixer.
TEST_F(StartupConfigTest, EachEngineReadsItsOwnFileWithoutFallback) {
    WriteConfig("config-recsound.txt",
                "[input sampfreq]\n48000\n[output format]\nwav\n[output host]\nmixer\n"
                "[robot format]\nandroid\n");
    WriteConfig("config-recsound3.txt",
                "[input sampfreq]\n32000\n[input channels]\n2\n[robot format]\ndremin\n"
                "[allowed peers]\n10.0.0.0/8\n");
    recsounds[5].sampleRate = 8000.0f;  // left from before: the defaults replace it
    LoadStartupConfiguration(ParseStartupCommandLine(""));
    EXPECT_EQ(recsound->sampleRate, 48000.0f);
    EXPECT_EQ(recsound->output.format, 4);
    EXPECT_EQ(recsound->output.host, "mixer");
    EXPECT_EQ(recsounds[3].sampleRate, 32000.0f);
    EXPECT_EQ(recsounds[3].inputChannels, 2);
    EXPECT_EQ(recsounds[3].output.format, 0);  // no fallback to the unnumbered file
    EXPECT_EQ(recsounds[3].output.host, "");
    // These engines have no file. Engine 5 is among them, so its planted 8000 must have given way
    // to 16000.
    for (int n : {1, 2, 4, 5, 31}) {
        EXPECT_EQ(recsounds[n].sampleRate, 16000.0f) << n;
        EXPECT_EQ(recsounds[n].inputChannels, 1) << n;
        EXPECT_EQ(recsounds[n].robot.format, 0) << n;
        EXPECT_EQ(recsounds[n].output.port, 8020) << n;
    }
    EXPECT_EQ(myFeatExtr[0].robotType, 3);
    EXPECT_EQ(myFeatExtr[3].robotType, 17);
    EXPECT_EQ(myFeatExtr[2].robotType, 0);
    // The peers of engine 3's servers follow its own file.
    EXPECT_TRUE(recsounds[3].allowedPeers.Admit(*net::PeerAddress::Parse("10.1.2.3")));
    EXPECT_TRUE(recsounds[2].allowedPeers.Admit(*net::PeerAddress::Parse("127.0.0.1")));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(recsounds[2].allowedPeers.Admit(*net::PeerAddress::Parse("10.1.2.3")));
    ::testing::internal::GetCapturedStderr();
}

// The parsed argument is spread over globals: kind, extension and folder go to the pending start
// file, the base name to the first record. The second word x is ignored.
TEST_F(StartupConfigTest, FirstArgumentBecomesThePendingStartFile) {
    int status = -5;
    EXPECT_EQ(LoadStartupConfiguration(ParseStartupCommandLine("/data/rec/a.b.ctr x"), &status),
              kStartupStartFile);
    EXPECT_EQ(pendingStartKind, kStartLabel);
    EXPECT_EQ(pendingStartExt, "ctr");
    EXPECT_EQ(pendingStartFolder, "/data/rec/");
    EXPECT_EQ(myFeatExtr[0].wavBase, "a.b");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LoadStartupConfiguration(ParseStartupCommandLine("noext"), &status),
              kStartupBadArgument);
    // The first call left 0 in status, so this 1 comes from the bad argument.
    EXPECT_EQ(status, 1);
    // The fixture does not reset the pending start file, so it is cleared here to keep later tests
    // from finding it.
    pendingStartKind = kStartNothing;
}

// With -outff the work is done during the load, which then reports kStartupEnded instead of
// kStartupStartFile. The missing recording shows in status 1 and in the message on standard
// output.
TEST_F(StartupConfigTest, OutffWithAMissingWaveEndsTheProgramWithFailure) {
    int status = -5;
    ::testing::internal::CaptureStdout();
    StartupResult result = LoadStartupConfiguration(
        ParseStartupCommandLine(tmp.Path() + "none.wav -outff " + tmp.Path() + "out"), &status);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, kStartupEnded);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("Can't open wavefile!"), std::string::npos);
    pendingStartKind = kStartNothing;
}

// The line is split into words with quotes respected, so "a b" names one file. No shell expands
// $HOME, which is why a file of that very name appears.
TEST(RunProgramAndWait, RunsWordsWithoutAShell) {
    TempFolder tmp;
    std::string cwd = std::filesystem::current_path().string();
    // The names given to touch are relative, so the working directory is moved into the temporary
    // folder. It is moved back before the checks, and before that folder is removed.
    std::filesystem::current_path(tmp.Path());
    RunProgramAndWait("touch \"a b\" $HOME");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::exists(tmp.Path() + "a b"));
    EXPECT_TRUE(std::filesystem::exists(tmp.Path() + "$HOME"));
}

// Neither an unknown program nor an empty line may hang or end the test; the absent file shows
// that the argument was not acted on.
TEST(RunProgramAndWait, UnknownProgramReturnsAtOnce) {
    TempFolder tmp;
    RunProgramAndWait("kelvora-no-such-program-here " + tmp.Path() + "x");
    RunProgramAndWait("");
    EXPECT_FALSE(std::filesystem::exists(tmp.Path() + "x"));
}

}  // namespace
}  // namespace kelvora
