// The audio tracker's two settings files, read from files written in the
// test's own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::CapturedStderr;
using testing::TempFolder;

// Gives each test a temporary folder and one tracker that Read replaces. A reference returned by
// Read ends with the next call, since the old record is destroyed then.
class TrackerConfigTest : public ::testing::Test {
  protected:
    // Reads `text` as "config-controllersocket.txt" into a fresh record.
    AudioTracker& Read(const std::string& text) {
        t = std::make_unique<AudioTracker>();
        EXPECT_EQ(t->ReadConfig(tmp.Write("config-controllersocket.txt", text)), 0);
        return *t;
    }
    TempFolder tmp;
    std::unique_ptr<AudioTracker> t;
};

// The fields set first must be reset too: a failed read returns -1 but puts back the defaults and
// does not keep what the record held.
TEST_F(TrackerConfigTest, AMissingFileLeavesEveryDefault) {
    auto owner = std::make_unique<AudioTracker>();  // a large record: not on the stack
    AudioTracker& tracker = *owner;
    tracker.saveInterval = 5;
    tracker.controller.port = 80;
    tracker.gazeOutput.host = "h";
    EXPECT_EQ(tracker.ReadConfig(tmp / "missing.txt"), -1);
    for (int16_t port : {tracker.controller.port, tracker.soundLoc.port, tracker.audioTrack.port,
                         tracker.gazeOutput.port, tracker.humanTracker.port,
                         tracker.personFace.port, tracker.sensorManager.port, tracker.unnamedPort})
        EXPECT_EQ(port, -1);
    EXPECT_EQ(tracker.gazeOutput.host, "");
    EXPECT_EQ(tracker.saveDir, "./");
    EXPECT_EQ(tracker.saveSubfolder, "");
    EXPECT_EQ(tracker.saveInterval, 0);
    EXPECT_EQ(tracker.gazeType, 1);
    EXPECT_EQ(tracker.trackerFormat, 1);
    EXPECT_EQ(tracker.priorityFront, 1);
    EXPECT_EQ(tracker.numPrioritySources, 2);
    EXPECT_EQ(tracker.backgroundGain, -18);
    EXPECT_EQ(tracker.frontGain, 3);
    EXPECT_EQ(tracker.outputGain, 1.0);
    EXPECT_EQ(tracker.outputCompression, 1.0);
    EXPECT_EQ(tracker.audioOut.count, 0);
    for (int i = 0; i < kTrackerAudioOutClients; ++i) {
        // Two empty values are in use here: -10000 in juliusPorts, -1 in the client ports.
        EXPECT_EQ(tracker.juliusPorts[i], -10000);
        EXPECT_EQ(tracker.audioOut.port[i], -1);
    }
    for (const TrackerPeer& spare : tracker.sparePeers) {
        EXPECT_EQ(spare.port, -1);
        EXPECT_EQ(spare.host, "");
    }
    EXPECT_TRUE(tracker.allowedPeers.LoopbackOnlyList());
}

// Out-of-range values are handled key by key. A save interval from 1 to 9999 is raised to 10000,
// while 0 and anything negative mean 0. A gaze type outside 0..3 falls back to 1, the auto id is
// clamped to 0..1, and the save keys accept -1 as a value of its own. Gains may be negative.
// Output formats are given by name, and an unknown name gives 0.
TEST_F(TrackerConfigTest, ValuesAreHeldByTheirKeysRules) {
    struct Case {
        const char* key;
        const char* value;
        int AudioTracker::*field;
        int expected;
    } cases[] = {
        {"[save interval]", "1", &AudioTracker::saveInterval, 10000},
        {"[save interval]", "9999", &AudioTracker::saveInterval, 10000},
        {"[save interval]", "0", &AudioTracker::saveInterval, 0},
        {"[save interval]", "15000", &AudioTracker::saveInterval, 15000},
        {"[save interval]", "-5", &AudioTracker::saveInterval, 0},
        {"[auto human id]", "5", &AudioTracker::autoHumanId, 1},
        {"[auto human id]", "-2", &AudioTracker::autoHumanId, 0},
        {"[gaze type]", "4", &AudioTracker::gazeType, 1},
        {"[gaze type]", "-2", &AudioTracker::gazeType, 1},
        {"[gaze type]", "0", &AudioTracker::gazeType, 0},
        {"[gaze type]", "3", &AudioTracker::gazeType, 3},
        {"[soundloc save]", "-4", &AudioTracker::soundLocSave, -1},
        {"[audio track save]", "1", &AudioTracker::audioTrackSave, 1},
        {"[human track save]", "-1", &AudioTracker::humanTrackSave, -1},
        {"[debug]", "-3", &AudioTracker::debugLevel, 0},
        {"[smile level]", "-1", &AudioTracker::smileLevel, 0},
        {"[human track type]", "2", &AudioTracker::humanTrackType, 2},
        {"[audio tracker format]", "-1", &AudioTracker::trackerFormat, 0},
        {"[number of priority sources]", "-1", &AudioTracker::numPrioritySources, 2},
        {"[priority front]", "-1", &AudioTracker::priorityFront, 0},
        {"[background gain]", "-30", &AudioTracker::backgroundGain, -30},
        {"[gaze output format]", "lurva", &AudioTracker::gazeOutputFormat, 15},
        {"[gaze output format]", "tomsa", &AudioTracker::gazeOutputFormat, 9},
        {"[gaze output format]", "bimmo", &AudioTracker::gazeOutputFormat, 13},
        {"[gaze output format]", "other", &AudioTracker::gazeOutputFormat, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // Text after the key on its line is ignored; the value line ends in CR LF.
        AudioTracker& tracker = Read(std::string(c.key) + " comment\r\n" + c.value + "\r\n");
        EXPECT_EQ(tracker.*c.field, c.expected);
    }
}

// A port is a number 1-65535; "0", "none" and "-1" are no port, and anything
// else is refused: the link stays off (-1) instead of taking a wrapped number.
TEST_F(TrackerConfigTest, PortsAreNumbersUpTo65535AndAnythingElseIsOff) {
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{"40000", 40000}, {"65535", 65535}, {"5530", 5530}, {"70000", -1},
                 {"0", -1},        {"none", -1},     {"-7", -1},     {"x", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The same value goes under two keys, so both ports are held to the same rule.
        AudioTracker& tracker = Read(std::string("[soundloc port]\n") + c.value +
                                     "\n[controller port]\n" + c.value + "\n");
        EXPECT_EQ(tracker.soundLoc.port, c.expected);
        EXPECT_EQ(tracker.controller.port, c.expected);
    }
}

// For the gaze output and person face hosts, "no" leaves the earlier name in place, and an empty
// line does the same for the gaze output. The human track host stores "no" as if it were a name.
// The 80-character name is cut to 63.
TEST_F(TrackerConfigTest, HostsKeepOrStoreNoAsTheirKeysSay) {
    AudioTracker& tracker = Read(
        "[gaze output host]\ngazer\n[gaze output host]\nno\n[gaze output host]\n\n"
        "[human track host]\ntracker\n[human track host]\nno\n"
        "[person face host]\nface\n[person face host]\nno\n"
        "[sensor manager host]\n" +
        std::string(80, 'h') + "\n");
    EXPECT_EQ(tracker.gazeOutput.host, "gazer");
    EXPECT_EQ(tracker.humanTracker.host, "no");
    EXPECT_EQ(tracker.personFace.host, "face");
    EXPECT_EQ(tracker.sensorManager.host, std::string(63, 'h'));  // cut to its field
}

// Reading does not look ahead. [debug] takes the line "[smile level]" as its value, which is 0 as
// a number, so the 4 that follows belongs to no key. [front gain] takes "#" and becomes 0, not its
// default of 3, and the 7 is ignored.
TEST_F(TrackerConfigTest, AKeysValueIsTheVeryNextLineEvenAnotherKey) {
    AudioTracker& tracker = Read("[debug]\n[smile level]\n4\n[front gain]\n#\n7\n");
    EXPECT_EQ(tracker.debugLevel, 0);  // "[smile level]" read as a number
    EXPECT_EQ(tracker.smileLevel, 0);  // its "value" was taken by [debug]
    EXPECT_EQ(tracker.frontGain, 0);   // "#" is no comment here
}

// A value line holds port, host, channel, format and flag, separated by commas, blanks or tabs.
// Channels count from 1 in the file and from 0 in the record, so 2 is stored as 1, and 0 or 11
// becomes -1. The host "no" is stored as empty, an unknown format as 0, and the flag as 1 for
// positive values, else 0.
TEST_F(TrackerConfigTest, AudioOutInfoAddsAClientPerLineWithAPort) {
    AudioTracker& tracker = Read(
        "[audio out info]\n7010, ,2, julius, 1\n"
        "[audio out info]\n0,host,1,wav,1\n"              // no port: the slot is reused
        "[audio out info]\n7020\tplayer\t11\tWAV16\t5\n"  // channel 11 is out of range
        "[audio out info]\n7030,no,0,mp3,-1\n");
    const AudioOutClients& out = tracker.audioOut;
    // Four lines but three clients: the line with port 0 does not advance the count, so 7020 takes
    // slot 1.
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(out.port[0], 7010);
    EXPECT_EQ(out.host[0], "");
    EXPECT_EQ(out.channel[0], 1);
    EXPECT_EQ(out.format[0], 7);
    EXPECT_EQ(out.flag[0], 1);
    // This table uses the channel as written in the file, 2, not the stored 1.
    EXPECT_EQ(tracker.juliusPorts[2], 7010);
    EXPECT_EQ(out.port[1], 7020);
    EXPECT_EQ(out.host[1], "player");
    EXPECT_EQ(out.channel[1], -1);
    EXPECT_EQ(out.format[1], 11);
    EXPECT_EQ(out.flag[1], 1);
    EXPECT_EQ(out.host[2], "");
    EXPECT_EQ(out.channel[2], -1);
    EXPECT_EQ(out.format[2], 0);
    EXPECT_EQ(out.flag[2], 0);
    for (int i : {0, 1, 3, 19}) EXPECT_EQ(tracker.juliusPorts[i], -10000) << i;
}

// Once 20 clients are held, the key is refused without consuming its value line. That line is then
// examined like any other, which is how [front gain] gets its 9 here. If the value line were
// skipped, the gain would stay at its default of 3.
TEST_F(TrackerConfigTest, TheTwentyFirstAudioOutClientIsRefusedAndItsLineReadAsAKey) {
    std::string text;
    for (int i = 0; i < 21; ++i)
        text += "[audio out info]\n" + std::to_string(7000 + i) + ",h,1,wav,1\n";
    // The 21st entry's value line is looked at as a key line.
    text += "[audio out info]\n[front gain]\n9\n";
    // The capture has to start before Read, since the message is printed while the file is being
    // read.
    CapturedStderr err;
    AudioTracker& tracker = Read(text);
    const std::string printed = err.Take();
    EXPECT_EQ(tracker.audioOut.count, 20);
    EXPECT_EQ(tracker.audioOut.port[19], 7019);
    EXPECT_EQ(tracker.frontGain, 9);
    EXPECT_NE(printed.find("Maximum number of audio out clients is 20!!"), std::string::npos);
}

// Only the long field is shortened, to 31 characters. The fields after it are still parsed from
// their proper places, as the format 4 for "wav" shows.
TEST_F(TrackerConfigTest, AnOverlongAudioOutFieldIsCutWithOneLine) {
    CapturedStderr err;
    AudioTracker& tracker = Read("[audio out info]\n7010," + std::string(40, 'a') + ",1,wav,1\n");
    const std::string printed = err.Take();
    EXPECT_EQ(tracker.audioOut.host[0], std::string(31, 'a'));
    EXPECT_EQ(tracker.audioOut.format[0], 4);
    EXPECT_NE(printed.find("cut"), std::string::npos);
}

// Gives an empty string when the working folder cannot be read.
std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// An existing folder is stored with exactly one separator at its end, whether or not the file gave
// one. A missing folder or an empty value gives "./". The working folder is compared after each
// read, so checking the save folder must not leave the process in another one.
TEST_F(TrackerConfigTest, TheSaveFolderMustExistAndTheWorkingFolderStays) {
    TempFolder results;
    std::string folder = results.Path();
    folder.pop_back();  // without its separator
    const std::string before = CurrentFolder();
    struct Case {
        std::string value;
        std::string expected;
    } cases[] = {
        {folder, folder + "/"},
        {folder + "/", folder + "/"},
        {folder + "/missing", "./"},
        {"", "./"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        AudioTracker& tracker = Read("[save dir]\n" + c.value + "\n");
        EXPECT_EQ(tracker.saveDir, c.expected);
        EXPECT_EQ(CurrentFolder(), before);
    }
}

// A backslash already counts as a separator, so none is added. The long name is cut to 126
// characters to leave room for the separator, 127 in all. An empty name must stay empty; a lone
// "/" would change the path it is joined to.
TEST_F(TrackerConfigTest, TheSubfolderGetsItsSeparatorUnlessEmpty) {
    struct Case {
        std::string value;
        std::string expected;
    } cases[] = {
        {"sub", "sub/"},
        {"sub\\", "sub\\"},
        {"", ""},
        {std::string(200, 's'), std::string(126, 's') + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Read("[save subfolder]\n" + c.value + "\n").saveSubfolder, c.expected);
    }
}

// "any" opens the list to every peer, while a range adds one entry and keeps the list limited.
// With no such key the list admits loopback only, as the test of a missing file checks.
TEST_F(TrackerConfigTest, AllowedPeersAreReadForTheListeningSockets) {
    EXPECT_TRUE(Read("[allowed peers]\nany\n").allowedPeers.AdmitsAny());
    AudioTracker& tracker = Read("[allowed peers]\n10.0.0.0/8\n");
    EXPECT_FALSE(tracker.allowedPeers.AdmitsAny());
    EXPECT_EQ(tracker.allowedPeers.Ranges().size(), 1u);
}

TEST(SpeechActivityConfig, AMissingFileGivesTheDefaults) {
    TempFolder tmp;
    auto owner = std::make_unique<AudioTracker>();
    AudioTracker& t = *owner;
    // Both fields are changed first to show that a failed read resets them, to 500 and 1.
    t.speechActivity.minPause = 9;
    t.detectionType = 3;
    EXPECT_EQ(t.ReadSpeechActivityConfig(tmp / "missing.txt"), -1);
    const SpeechActivitySettings& s = t.speechActivity;
    // The two arrays are matched by position, so a setting added to one needs its default at the
    // same place in the other.
    const int values[] = {
        s.rayMaxRange,    s.rayHumanMaxDistance,  s.rayMaxDistance, s.mouthMinHeight,
        s.mouthMaxHeight, s.mouthRangeFromHeight, s.minPause,       s.preRoll,
        s.afterRoll,      t.detectionType};
    const int expected[] = {20000, 200, 200, 800, 1700, 300, 500, 200, 200, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(values[i], expected[i]) << i;
}

// The replacement for a negative value is not always the default of a missing file. Both ray
// distances default to 200 but become 300 when negative, and the mouth range defaults to 300 but
// becomes 0. The other negative values here do return to their defaults, and a detection type of 0
// becomes 1.
TEST(SpeechActivityConfig, NegativeAndLowValuesGetTheirKeysReplacements) {
    using S = SpeechActivitySettings;
    struct Case {
        const char* key;
        const char* value;
        // detectionType belongs to the tracker and not to the settings struct, so a pointer to a
        // member of S cannot name it.
        int S::*field;  // null: detectionType
        int expected;
    } cases[] = {
        {"[detection type]", "0", nullptr, 1},
        {"[detection type]", "3", nullptr, 3},
        {"[detection type]", "2", nullptr, 2},
        {"[ray max distance]", "-1", &S::rayMaxDistance, 300},
        {"[ray max distance]", "150", &S::rayMaxDistance, 150},
        {"[ray-human max distance]", "-1", &S::rayHumanMaxDistance, 300},
        {"[mouth range from height]", "-1", &S::mouthRangeFromHeight, 0},
        {"[ray max range]", "-1", &S::rayMaxRange, 20000},
        {"[mouth min height]", "-1", &S::mouthMinHeight, 800},
        {"[mouth max height]", "-1", &S::mouthMaxHeight, 1700},
        {"[min pause]", "-1", &S::minPause, 500},
        {"[pre roll]", "-9", &S::preRoll, 200},
        {"[after roll]", "250", &S::afterRoll, 250},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // A new tracker for each case keeps one key's value from reaching the next.
        auto owner = std::make_unique<AudioTracker>();
        AudioTracker& t = *owner;
        const std::string path = tmp.Write("config-multiarrayspeechactivity.txt",
                                           std::string(c.key) + "\n" + c.value + "\n");
        ASSERT_EQ(t.ReadSpeechActivityConfig(path), 0);
        EXPECT_EQ(c.field != nullptr ? t.speechActivity.*c.field : t.detectionType, c.expected);
    }
}

}  // namespace
}  // namespace kelvora
