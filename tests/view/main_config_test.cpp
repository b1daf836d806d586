/*
 * Checks that ReadMainConfig turns a text file of bracketed keys and value lines into settings,
 * with defaults for what the file leaves out. Results land partly in the ViewState passed in and
 * partly in globals such as playChannelMode and the myFeatExtr records, so the tests look at both.
 * Globals outlive a test, which makes the reset at the start of a read part of what is checked.
 * The later tests follow the parameter and temporary folders, whose results depend on the current
 * folder and on what exists in it.
 */
#include "view/window/main_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "online/streams/recogniser_sender.h"
#include "paint/state/view_state.h"
#include "platform/audio/audio_backend.h"
#include "platform/sys/process.h"
#include "platform/ui/frame.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using kelvora::testing::TempFolder;

// Runs each test inside its own temporary current folder, since the reader
// creates "param" and "temp" there when the configured folders are missing.
class MainConfigTest : public ::testing::Test {
  protected:
    // The old folder is saved before the change so that TearDown can go back to it. cwd_ is asked
    // from the system instead of copied from tmp_, because expected paths are compared as strings
    // and the two may be spelled differently.
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(tmp_.Path());
        cwd_ = fs::current_path().string();
        view_ = std::make_unique<ViewState>();
    }
    void TearDown() override { fs::current_path(saved_); }

    // Writes the configuration file (outside the current folder) and reads it.
    int Read(const std::string& text, bool crlf = false) {
        std::string path = files_.Write("config-kelvora.txt", text);
        if (crlf) {
            // Puts a carriage return before each line end. An empty file has no lines and stays
            // empty, so for it the second pass is simply a repeated read.
            EXPECT_EQ(sys::RunAndWait({"sed", "-i", "-e", "s/$/\\r/", path}), 0);
        }
        return ReadMainConfig(*view_, path);
    }

    TempFolder tmp_;
    // Kept apart from tmp_, so that a test can require the current folder to stay empty.
    TempFolder files_;
    fs::path saved_;
    std::string cwd_;
    std::unique_ptr<ViewState> view_;
};

// Shared by the empty and the missing file, which must give the same settings. The parameter and
// temporary folders are left to the callers, since they depend on whether a file was read.
void ExpectDefaults(const ViewState& v) {
    EXPECT_EQ(wavOutDir, "./");
    EXPECT_EQ(v.wavOutFormat, 0);
    EXPECT_EQ(v.nfftSpec, 512);
    EXPECT_EQ(v.nframeSpec, 512);
    EXPECT_EQ(v.nframeShiftSpec, 160);
    // One sum stands for seven panel settings that default to 0; a failure here does not tell
    // which one differs.
    EXPECT_EQ(v.panelPitchSetting + v.panelPowerSetting + v.panelFrameSetting +
                  v.panelAutocorrSetting + v.panelMcepSetting + v.panelSpecSetting +
                  v.panelMaskedSpecSetting,
              0);
    EXPECT_EQ(v.loadParameters, 1);
    EXPECT_EQ(myFeatExtr[0].calcSubBands, 0);
    EXPECT_EQ(myFeatExtr[0].options.paramFormat, 0);
    EXPECT_EQ(v.labelWidth, 50);
    EXPECT_EQ(v.editHeightSetting, 200);
    EXPECT_EQ(v.editLines, 0);
    EXPECT_EQ(v.textHeight, 25);
    EXPECT_EQ(v.specHeightSetting, 200);
    EXPECT_EQ(v.teleopMode, 0);
    EXPECT_EQ(playChannelMode, 1);
    EXPECT_EQ(v.panelTimeInterval, 20);
    EXPECT_EQ(v.autoStartMode, 0);
    EXPECT_EQ(audioPlayerDevice, -1);
    EXPECT_EQ(audio::DeviceSetting(), "");
    EXPECT_EQ(playerBalance, 0);
    EXPECT_FLOAT_EQ(pauseDuration, 0.0f);
    EXPECT_FLOAT_EQ(v.marginLeft, 0.02f);
    EXPECT_FLOAT_EQ(v.marginRight, 0.02f);
    EXPECT_EQ(monitorOutput, 1);
    // The click arrays are sampled at their ends: azimuths default to 0 and elevations to 900.
    EXPECT_EQ(clickAzimuth[9], 0);
    EXPECT_EQ(clickElevation[0], 900);
    EXPECT_EQ(clickElevation[9], 900);
    EXPECT_EQ(v.showBarkSpectrogram, 0);
    EXPECT_EQ(v.showAccumulatedMusic, 0);
}

TEST_F(MainConfigTest, EmptyFileGivesEveryDefaultAndTheCurrentFolders) {
    // Fields and globals are given other values first, so that the defaults found below must come
    // from the read and not from construction.
    view_->specHeightSetting = 1234;
    audio::SetDeviceSetting("null");
    view_->showBarkSpectrogram = 1;
    clickElevation[3] = 5;
    monitorOutput = 0;
    for (bool crlf : {false, true}) {
        EXPECT_EQ(Read("", crlf), 0);
        ExpectDefaults(*view_);
        // The default "./" exists, so it is kept as written and no "param" folder takes its place,
        // while the temporary folder is made absolute.
        EXPECT_EQ(paramDir, "./");
        // The temporary folder is the folder the program was started from.
        EXPECT_EQ(tempDir, cwd_ + "/");
        // Records 0 and 15 are the two ends of the range that a read fills.
        EXPECT_EQ(myFeatExtr[0].paramOutDir, "./");
        EXPECT_EQ(myFeatExtr[15].paramOutDir, "./");
        // savedCwd has no slash at its end, unlike tempDir.
        EXPECT_EQ(view_->savedCwd, cwd_);
    }
}

// The result 1 tells a missing file from an empty one, which gives 0. The defaults are still set,
// so a caller can go on with them.
TEST_F(MainConfigTest, MissingFileReturnsOneWithDefaultsAndCreatesNoFolder) {
    view_->labelWidth = 99;
    EXPECT_EQ(ReadMainConfig(*view_, files_ / "absent.txt"), 1);
    ExpectDefaults(*view_);
    // The folder handling is not reached without a file: neither "param" nor "temp" may appear.
    EXPECT_TRUE(fs::is_empty(cwd_));
    EXPECT_EQ(fs::current_path().string(), cwd_);
}

// text is the whole file. check gets the view for settings kept there; checks of globals ignore
// the argument.
struct ConfigCase {
    const char* name;
    const char* text;
    std::function<void(const ViewState&)> check;
};

// A key takes the next line that is not a comment as its value, and keys are applied in file
// order, so a later line can replace an earlier one but does not revise a check already made. In
// the port cases 7123 is set first, which shows that a port out of range brings back
// kRecognizerPort and does not keep the port read before it.
TEST_F(MainConfigTest, KeysAreClampedInFileOrderWithEitherLineEnd) {
    // Out-of-range values do not share one rule. An FFT size is rounded up to a power of two, so
    // 129 gives 256 and 3000 gives 4096, but 100, below the smallest size 128, gives the default
    // 512. An edit height of 2048 stays while 2049 becomes 2000. Integers keep their low 16 bits:
    // 65600 - 65536 = 64. Reals lose their fraction first, so 65537.7 becomes 65537 and then 1.
    const ConfigCase cases[] = {
        {"key followed only by comments", "[spec height]\n# a\n#b\n",
         [](const ViewState& v) { EXPECT_EQ(v.specHeightSetting, 200); }},
        {"comment between key and value", "# top\n[label width]\n# why\n70\n",
         [](const ViewState& v) { EXPECT_EQ(v.labelWidth, 70); }},
        {"value line never read as key", "[wavoutformat]\n[label width]\n70\n",
         [](const ViewState& v) {
             // The line "[label width]" is used up as the value of the first key and reads as 0.
             // The "70" then stands where a key is expected and is ignored, so the width keeps its
             // default.
             EXPECT_EQ(v.wavOutFormat, 0);
             EXPECT_EQ(v.labelWidth, 50);
         }},
        {"last occurrence wins", "[label width]\n30\n[label width]\n40\n",
         [](const ViewState& v) { EXPECT_EQ(v.labelWidth, 40); }},
        {"word after the closing bracket", "[panel spec] word\n1\n",
         [](const ViewState& v) { EXPECT_EQ(v.panelSpecSetting, 1); }},
        {"frame length checked against the FFT size read before it",
         "[NFrameSpec]\n1024\n[NFFTSpec]\n2048\n",
         [](const ViewState& v) {
             // When 1024 is read the FFT size is still the default 512, so the frame length falls
             // back to 512. The 2048 that follows does not bring it back; the next case has the
             // keys the other way round and keeps 1024.
             EXPECT_EQ(v.nframeSpec, 512);
             EXPECT_EQ(v.nfftSpec, 2048);
         }},
        {"frame length after the FFT size", "[NFFTSpec]\n2048\n[NFrameSpec]\n1024\n",
         [](const ViewState& v) { EXPECT_EQ(v.nframeSpec, 1024); }},
        {"frame length below 32", "[NFrameSpec]\n31\n",
         [](const ViewState& v) { EXPECT_EQ(v.nframeSpec, 512); }},
        {"FFT size 100", "[NFFTSpec]\n100\n",
         [](const ViewState& v) { EXPECT_EQ(v.nfftSpec, 512); }},
        {"FFT size 128", "[NFFTSpec]\n128\n",
         [](const ViewState& v) { EXPECT_EQ(v.nfftSpec, 128); }},
        {"FFT size 129", "[NFFTSpec]\n129\n",
         [](const ViewState& v) { EXPECT_EQ(v.nfftSpec, 256); }},
        {"FFT size 300", "[NFFTSpec]\n300\n",
         [](const ViewState& v) { EXPECT_EQ(v.nfftSpec, 512); }},
        {"FFT size 1000", "[NFFTSpec]\n1000\n",
         [](const ViewState& v) { EXPECT_EQ(v.nfftSpec, 1024); }},
        {"FFT size 3000", "[NFFTSpec]\n3000\n",
         [](const ViewState& v) { EXPECT_EQ(v.nfftSpec, 4096); }},
        {"frame shift", "[NFrameShiftSpec]\n-1\n",
         [](const ViewState& v) { EXPECT_EQ(v.nframeShiftSpec, 160); }},
        {"frame shift above 320", "[NFrameShiftSpec]\n400\n",
         [](const ViewState& v) { EXPECT_EQ(v.nframeShiftSpec, 320); }},
        {"frame shift 0 stays", "[NFrameShiftSpec]\n0\n",
         [](const ViewState& v) { EXPECT_EQ(v.nframeShiftSpec, 0); }},
        {"edit height 2048 stays", "[edit height]\n2048\n",
         [](const ViewState& v) { EXPECT_EQ(v.editHeightSetting, 2048); }},
        {"edit height 2049", "[edit height]\n2049\n",
         [](const ViewState& v) { EXPECT_EQ(v.editHeightSetting, 2000); }},
        {"edit height 39", "[edit height]\n39\n",
         [](const ViewState& v) { EXPECT_EQ(v.editHeightSetting, 40); }},
        {"f0 estimation 2", "[f0 estimation]\n2\n",
         [](const ViewState&) { EXPECT_EQ(myFeatExtr[0].options.f0Method, 0); }},
        {"f0 estimation 4", "[f0 estimation]\n4\n",
         [](const ViewState&) { EXPECT_EQ(myFeatExtr[0].options.f0Method, 0); }},
        {"f0 estimation 5", "[f0 estimation]\n5\n",
         [](const ViewState&) { EXPECT_EQ(myFeatExtr[0].options.f0Method, 5); }},
        {"panel pitch 0.9", "[panel pitch]\n0.9\n",
         [](const ViewState& v) { EXPECT_EQ(v.panelPitchSetting, 0); }},
        {"panel pitch 1.5", "[panel pitch]\n1.5\n",
         [](const ViewState& v) { EXPECT_EQ(v.panelPitchSetting, 1); }},
        {"real to int16 keeps the low 16 bits", "[panel power]\n65537.7\n",
         [](const ViewState& v) { EXPECT_EQ(v.panelPowerSetting, 1); }},
        {"int16 keeps the low 16 bits", "[label width]\n65600\n",
         [](const ViewState& v) { EXPECT_EQ(v.labelWidth, 64); }},
        {"margins", "[margin duration]\n-1\n[margin duration right]\n0.1\n",
         [](const ViewState& v) {
             // The negative margin is raised to 0, and the key for the right side then sets that
             // side alone.
             EXPECT_FLOAT_EQ(v.marginLeft, 0.0f);
             EXPECT_FLOAT_EQ(v.marginRight, 0.1f);
         }},
        {"left margin sets both", "[margin duration left]\n0.5\n",
         [](const ViewState& v) {
             // The key named for the left side fills the right one too, so a different right
             // margin needs its own key.
             EXPECT_FLOAT_EQ(v.marginLeft, 0.5f);
             EXPECT_FLOAT_EQ(v.marginRight, 0.5f);
         }},
        {"pause duration", "[pause duration]\n0.05\n",
         [](const ViewState&) { EXPECT_FLOAT_EQ(pauseDuration, 0.05f); }},
        {"player settings",
         "[audio player device]\n-5\n[audio player balance]\n150\n[play channel mode]\n9\n"
         "[audio device]\nrecording\n",
         [](const ViewState&) {
             // Any negative device number is expected to end as -1, the default; -5 is the sample
             // here.
             EXPECT_EQ(audioPlayerDevice, -1);
             EXPECT_EQ(audio::DeviceSetting(), "recording");
             EXPECT_EQ(playerBalance, 100);
             // 9 is cut to the highest mode 4, while the next case raises 0 to the lowest mode 1.
             EXPECT_EQ(playChannelMode, 4);
         }},
        {"play channel mode 0", "[play channel mode]\n0\n",
         [](const ViewState&) { EXPECT_EQ(playChannelMode, 1); }},
        {"recognizer port 0", "[recognizer port]\n7123\n[recognizer port]\n0\n",
         [](const ViewState&) { EXPECT_EQ(RecognizerPort(), kRecognizerPort); }},
        {"recognizer port 65536", "[recognizer port]\n7123\n[recognizer port]\n65536\n",
         [](const ViewState&) { EXPECT_EQ(RecognizerPort(), kRecognizerPort); }},
        {"recognizer port 65535 stays", "[recognizer port]\n65535\n",
         [](const ViewState&) { EXPECT_EQ(RecognizerPort(), 65535); }},
        {"switches",
         "[teleop mode]\n3\n[label list]\n-2\n[auto start mode]\n-4\n[load parameters]\n0\n",
         [](const ViewState& v) {
             // Switches are cut to 0 or 1, so 3 becomes 1 and -2 becomes 0. The last check needs
             // the value from the file, since load parameters is 1 by default.
             EXPECT_EQ(v.teleopMode, 1);
             EXPECT_EQ(v.showLabelList, 0);
             EXPECT_EQ(v.autoStartMode, 0);
             EXPECT_EQ(v.loadParameters, 0);
         }},
        {"time interval and skeleton frames",
         "[panel time interval]\n-7\n[panel skeleton frames]\n-3\n",
         [](const ViewState& v) {
             // A negative interval is not replaced by the default 20: -7 is raised to -1, which
             // stays a possible value.
             EXPECT_EQ(v.panelTimeInterval, -1);
             EXPECT_EQ(v.skeletonFrames, 0);
         }},
        {"folders",
         "[wavoutdir]\nout\n[initlabdir]\nlab\n[initvideodir]\nv/\n[inithumandir]\nh\\\n"
         "[initheaddir]\nhead\n[initfacebodydir]\n\n",
         [](const ViewState&) {
             // Some folder keys get a slash at the end and some are kept as written: "out" becomes
             // "out/", but "lab" stays. An ending that is already a slash or a backslash is not
             // doubled.
             EXPECT_EQ(wavOutDir, "out/");
             EXPECT_EQ(initLabDir, "lab");
             EXPECT_EQ(initVideoDir, "v/");
             EXPECT_EQ(initHumanDir, "h\\");
             EXPECT_EQ(initHeadDir, "head/");
             // An empty line is a value, also when it holds just a carriage return. It must stay
             // empty, since a slash added to it would name the root folder.
             EXPECT_EQ(initFaceBodyDir, "");
         }},
    };
    for (const ConfigCase& c : cases) {
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? " (CRLF)" : " (LF)"));
            // 6 is neither of the values expected below, 0 and 5, so an f0 method left untouched
            // by the read would show. The view is not renewed between cases, so each one also
            // relies on the read to reset what earlier cases set.
            myFeatExtr[0].options.f0Method = 6;
            ASSERT_EQ(Read(c.text, crlf), 0);
            c.check(*view_);
        }
    }
}

// Each key of the file, given a value inside its range that differs from its
// default, reaches its own field and no other key's.
TEST_F(MainConfigTest, EveryKeyReachesItsField) {
    struct KeyCase {
        const char* key;
        const char* value;
        // Integers and reals share one table through double. The real values, 0.5 and 0.25, are
        // exact in binary, so they can be compared with EXPECT_EQ.
        std::function<double(const ViewState&)> field;
        double expected;
    };
    const KeyCase cases[] = {
        {"[wavoutformat]", "2", [](const ViewState& v) { return v.wavOutFormat; }, 2},
        {"[NFFTSpec]", "1024", [](const ViewState& v) { return v.nfftSpec; }, 1024},
        {"[NFrameSpec]", "256", [](const ViewState& v) { return v.nframeSpec; }, 256},
        {"[NFrameShiftSpec]", "80", [](const ViewState& v) { return v.nframeShiftSpec; }, 80},
        {"[panel pitch]", "1", [](const ViewState& v) { return v.panelPitchSetting; }, 1},
        {"[panel power]", "1", [](const ViewState& v) { return v.panelPowerSetting; }, 1},
        {"[panel frame]", "1", [](const ViewState& v) { return v.panelFrameSetting; }, 1},
        {"[panel autocorr]", "1", [](const ViewState& v) { return v.panelAutocorrSetting; }, 1},
        {"[panel mcepspec]", "1", [](const ViewState& v) { return v.panelMcepSetting; }, 1},
        {"[panel spec]", "1", [](const ViewState& v) { return v.panelSpecSetting; }, 1},
        {"[panel masked spec]", "1.5", [](const ViewState& v) { return v.panelMaskedSpecSetting; },
         1},
        {"[panel lastsyll]", "1", [](const ViewState& v) { return v.showLastSyllable; }, 1},
        {"[panel formant]", "1", [](const ViewState& v) { return v.showFormant; }, 1},
        {"[panel skeleton frames]", "7", [](const ViewState& v) { return v.skeletonFrames; }, 7},
        {"[load parameters]", "0", [](const ViewState& v) { return v.loadParameters; }, 0},
        {"[calc sub-bands]", "1", [](const ViewState&) { return myFeatExtr[0].calcSubBands; }, 1},
        {"[parameter format]", "1",
         [](const ViewState&) { return myFeatExtr[0].options.paramFormat; }, 1},
        {"[f0 estimation]", "5", [](const ViewState&) { return myFeatExtr[0].options.f0Method; },
         5},
        {"[auto hiragana]", "1", [](const ViewState& v) { return v.autoHiragana; }, 1},
        {"[auto wav selection]", "1", [](const ViewState& v) { return v.autoWavSelection; }, 1},
        {"[text input mode]", "1", [](const ViewState& v) { return v.textInputMode; }, 1},
        {"[auto play]", "1", [](const ViewState& v) { return v.autoPlay; }, 1},
        {"[player auto gain]", "1", [](const ViewState&) { return playerAutoGain; }, 1},
        {"[label width]", "120", [](const ViewState& v) { return v.labelWidth; }, 120},
        {"[edit height]", "300", [](const ViewState& v) { return v.editHeightSetting; }, 300},
        {"[edit multiple lines]", "3", [](const ViewState& v) { return v.editLines; }, 3},
        {"[text height]", "30", [](const ViewState& v) { return v.textHeight; }, 30},
        {"[spec height]", "150", [](const ViewState& v) { return v.specHeightSetting; }, 150},
        {"[teleop mode]", "1", [](const ViewState& v) { return v.teleopMode; }, 1},
        {"[soundloc view]", "1", [](const ViewState& v) { return v.showAzimuthPerElevation; }, 1},
        {"[play channel mode]", "3", [](const ViewState&) { return playChannelMode; }, 3},
        {"[play continuous mode]", "1", [](const ViewState& v) { return v.playContinuous; }, 1},
        {"[play repeat mode]", "1", [](const ViewState& v) { return v.playRepeat; }, 1},
        {"[label list]", "1", [](const ViewState& v) { return v.showLabelList; }, 1},
        {"[label list align]", "1", [](const ViewState& v) { return v.alignRight; }, 1},
        {"[multi label mode]", "1", [](const ViewState& v) { return v.multiLabelMode; }, 1},
        {"[panel time interval]", "5", [](const ViewState& v) { return v.panelTimeInterval; }, 5},
        {"[video player delay]", "40", [](const ViewState& v) { return v.videoPlayerDelay; }, 40},
        {"[auto start mode]", "2", [](const ViewState& v) { return v.autoStartMode; }, 2},
        {"[audio player device]", "3", [](const ViewState&) { return audioPlayerDevice; }, 3},
        {"[audio player balance]", "-30", [](const ViewState&) { return playerBalance; }, -30},
        {"[audio player delay]", "25", [](const ViewState&) { return audioPlayerDelay; }, 25},
        {"[pause duration]", "0.5", [](const ViewState&) { return pauseDuration; }, 0.5},
        {"[recognizer port]", "7123", [](const ViewState&) { return RecognizerPort(); }, 7123},
        {"[margin duration right]", "0.25", [](const ViewState& v) { return v.marginRight; }, 0.25},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        // An empty file brings the defaults back, so the value left by an earlier row cannot pass
        // for the result of this one.
        ASSERT_EQ(Read(""), 0);
        // Guards the table itself: if a default were changed to the value of its row, the last
        // check would pass even with the key ignored.
        ASSERT_NE(c.field(*view_), c.expected) << "the default already equals the value";
        ASSERT_EQ(Read(std::string(c.key) + "\n" + c.value + "\n"), 0);
        EXPECT_EQ(c.field(*view_), c.expected);
    }

    // These settings are globals, so the field functions need no view.
    struct TextCase {
        const char* key;
        std::function<std::string()> field;
    };
    const TextCase texts[] = {
        {"[audio device]", [] { return audio::DeviceSetting(); }},
        {"[initwavdir]", [] { return initWavDir; }},
        {"[utt search database]", [] { return uttSearchDatabase; }},
        {"[utt search wave dir]", [] { return uttSearchWaveDir; }},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.key);
        initWavDir.clear();  // the one folder a read does not reset
        // The space and the dot show that the whole line is the value, and the exact comparison
        // shows that no slash is added to these four.
        ASSERT_EQ(Read(std::string(c.key) + "\nsome where.d\n"), 0);
        EXPECT_EQ(c.field(), "some where.d");
    }
    // A read does not reset this folder, so the value would otherwise stay for the tests that
    // follow.
    initWavDir.clear();
}

// A read resets records 0 to 15 and gives the two switches of the file to record 0. Record 7
// therefore ends at 0 although the file says 1, and record 16 lies outside the range and keeps
// what it had.
TEST_F(MainConfigTest, FileSwitchesGoToRecordsZeroToFifteen) {
    myFeatExtr[0].calcSubBands = 1;
    myFeatExtr[7].calcSubBands = 1;
    myFeatExtr[16].calcSubBands = 1;
    // The opposite of what a read gives records 0 to 15, so that a write to record 16 would be
    // seen.
    myFeatExtr[16].options.saveRms = 0;
    ASSERT_EQ(Read("[paramdir]\n./\n[calc sub-bands]\n1\n[parameter format]\n1\n"), 0);
    EXPECT_EQ(myFeatExtr[0].calcSubBands, 1);
    EXPECT_EQ(myFeatExtr[0].options.paramFormat, 1);
    EXPECT_EQ(myFeatExtr[7].calcSubBands, 0);  // reset, not read
    EXPECT_EQ(myFeatExtr[16].calcSubBands, 1);
    for (int r : {0, 15}) {
        const FeatExtrOptions& o = myFeatExtr[r].options;
        // Six flags that are each 1 add up to 6; the saving of these results is switched on
        // whatever the file says.
        EXPECT_EQ(o.saveParcor + o.saveNormAcf + o.saveF0Candidates + o.saveRms + o.saveSubBandRms +
                      o.saveFry,
                  6);
    }
    EXPECT_EQ(myFeatExtr[16].options.saveRms, 0);
}

TEST_F(MainConfigTest, MissingParameterFolderIsReplacedByParamUnderTheCurrentFolder) {
    // Emptied so that a folder written to the record after the last one would show.
    myFeatExtr[16].paramOutDir.clear();
    for (bool crlf : {false, true}) {
        // Neither folder exists, so both are replaced and created under the current folder. In the
        // second pass "param" and "temp" are already there, which must give the same result.
        ASSERT_EQ(Read("[paramdir]\nnowhere\n[tempdir]\n/no/such/folder\n", crlf), 0);
        EXPECT_EQ(paramDir, cwd_ + "/param/");
        EXPECT_EQ(tempDir, cwd_ + "/temp/");
        EXPECT_TRUE(fs::is_directory(paramDir));
        EXPECT_TRUE(fs::is_directory(tempDir));
        for (int r = 0; r < 16; ++r) EXPECT_EQ(myFeatExtr[r].paramOutDir, paramDir);
        EXPECT_EQ(myFeatExtr[16].paramOutDir, "");
        // The reader may change the current folder while it looks for the others, but must be back
        // at the end.
        EXPECT_EQ(fs::current_path().string(), cwd_);
    }
}

TEST_F(MainConfigTest, RelativeTempFolderIsLookedForInsideTheParameterFolder) {
    // One folder lies inside "p" and the other beside it, so the result tells where a relative
    // value was looked for.
    fs::create_directories(cwd_ + "/p/t");
    fs::create_directories(cwd_ + "/only-here");
    ASSERT_EQ(Read("[paramdir]\np\n[tempdir]\nt\n"), 0);
    // The parameter folder stays relative and just gets its slash, unlike the temporary folder.
    EXPECT_EQ(paramDir, "p/");
    // Found inside "p", it is kept as the absolute folder where it was found.
    EXPECT_EQ(tempDir, cwd_ + "/p/t/");
    EXPECT_EQ(fs::current_path().string(), cwd_);

    // A relative folder that exists only beside the parameter folder is not found.
    ASSERT_EQ(Read("[paramdir]\np\n[tempdir]\nonly-here\n"), 0);
    // The value is not found inside "p", so "temp" under the start folder takes its place, as for
    // a folder that does not exist at all.
    EXPECT_EQ(tempDir, cwd_ + "/temp/");

    // With the current folder as parameter folder the value is taken in the
    // folder the program was started from.
    ASSERT_EQ(Read("[paramdir]\n./\n[tempdir]\nonly-here\n"), 0);
    EXPECT_EQ(tempDir, cwd_ + "/only-here/");
    // A parameter folder that does not exist cannot be searched, so the value is again taken in
    // the start folder, where "only-here" exists.
    ASSERT_EQ(Read("[paramdir]\nabsent\n[tempdir]\nonly-here\n"), 0);
    EXPECT_EQ(tempDir, cwd_ + "/only-here/");
}

TEST_F(MainConfigTest, RelativeTempFolderStaysInTheStartFolderWhenADialogMovedTheCurrentOne) {
    ASSERT_EQ(Read("[paramdir]\n./\n[tempdir]\n./\n"), 0);
    EXPECT_EQ(tempDir, cwd_ + "/");
    // A file dialog or a job makes another folder current; a later read of
    // the configuration keeps the folder the program started in.
    TempFolder elsewhere;
    fs::current_path(elsewhere.Path());
    // The same ViewState is read again, this time from another current folder. Resolving "./"
    // there would move the temporary folder along with the dialog.
    ASSERT_EQ(Read("[paramdir]\n./\n[tempdir]\n./\n"), 0);
    EXPECT_EQ(tempDir, cwd_ + "/");
    // No replacement folder may be left behind in the folder that happens to be current.
    EXPECT_FALSE(fs::exists(elsewhere / "temp"));
}

TEST_F(MainConfigTest, RealsReadWithAPointUnderADecimalCommaLocale) {
    // setlocale gives null when the locale is not installed; without a decimal comma in force the
    // test would show nothing, so it is skipped.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ui::FrameWindow frame;  // starts Qt, which takes the locale from the environment
    ASSERT_TRUE(frame.Create("locale"));
    // Number parsing that follows the locale would stop at the point and read both values as 0.
    // For the pause that is also the default, so the setting would be lost without any error.
    ASSERT_EQ(Read("[pause duration]\n0.05\n[margin duration]\n0.25\n"), 0);
    EXPECT_FLOAT_EQ(pauseDuration, 0.05f);
    EXPECT_FLOAT_EQ(view_->marginLeft, 0.25f);
    // The locale belongs to the whole process, so the plain one is put back for the tests that
    // follow.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace kelvora
