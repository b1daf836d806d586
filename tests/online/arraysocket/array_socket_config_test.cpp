// ArraySocket::ReadConfig ("config-arraysocket.txt") and ExtractToken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "online/arraysocket/array_socket.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::CapturedStderr;
using testing::CountOf;
using testing::TempFolder;

// Writes short settings texts to a temporary file, lets ArraySocket::ReadConfig parse them and
// compares the resulting fields. In these texts a key stands in brackets on one line and its value
// on the next. Read builds a new record for each text, so a value from one case cannot leak into
// another. The closing test calls ExtractToken directly on byte strings, without a file or a
// record.
class ArraySocketConfig : public ::testing::Test {
  protected:
    // A fresh record that has read `text` as its settings file.
    std::unique_ptr<ArraySocket> Read(const std::string& text) {
        auto s = std::make_unique<ArraySocket>();
        // The folder's name holds a space, a dot and a non-ASCII letter.
        EXPECT_EQ(s->ReadConfig(tmp_.Write("con fig.\xc3\xa9/config-arraysocket.txt", text)), 0);
        return s;
    }
    static std::string Home() {
        const char* home = std::getenv("HOME");
        // An unset and an empty HOME both fall back to /tmp, so the string has at least one
        // character when back() is called below.
        std::string h = home != nullptr && home[0] != '\0' ? home : "/tmp";
        // Gives exactly one closing slash where HOME has none: "/tmp" becomes "/tmp/", while "/"
        // stays as it is.
        return h.back() == '/' ? h : h + "/";
    }
    TempFolder tmp_;
};

struct IntCase {
    const char* name;
    const char* text;
    // A pointer to member lets one table check different settings, as long as the field is an int.
    int ArraySocket::*field;
    int expected;
};

TEST_F(ArraySocketConfig, KeysGiveTheirValuesAndRules) {
    // Values out of range are not treated alike, so each rule has its own row: 70 audio channels
    // give 1 and 17 player channels give 0, while 12 soundsep channels are held at 10. A player
    // delay of 49 gives 300, and sensor id 0 gives -1, the value for no sensor.
    const IntCase cases[] = {
        {"three selected channels", "[selected channels]\n1,3,5\n", &ArraySocket::Sock_NChannels,
         3},
        {"audio channels above 64", "[audio channels]\n70\n", &ArraySocket::Sock_NChannels, 1},
        {"audio channels", "[audio channels]\n8\n", &ArraySocket::Sock_NChannels, 8},
        {"player channels above 16", "[player channels]\n17\n", &ArraySocket::playerChannels, 0},
        {"player channels", "[player channels]\n2\n", &ArraySocket::playerChannels, 2},
        {"sensor id 0", "[sensor id]\n0\n", &ArraySocket::sensorId, -1},
        {"sensor id 4", "[sensor id]\n4\n", &ArraySocket::sensorId, 4},
        {"negative soundsep channels", "[soundsep channels]\n-2\n", &ArraySocket::soundSepChannels,
         1},
        {"soundsep channels held at 10", "[soundsep channels]\n12\n",
         &ArraySocket::soundSepChannels, 10},
        {"audio out format absent", "", &ArraySocket::audioOutFormat, 1},
        {"audio out format wav16", "[audio out format]\nwav16\n", &ArraySocket::audioOutFormat, 11},
        {"audio out format other", "[audio out format]\nxyz\n", &ArraySocket::audioOutFormat, 0},
        {"audio port negative", "[audio port]\n-7\n", &ArraySocket::audioPort, -1},
        {"audio port", "[audio port]\n5530\n", &ArraySocket::audioPort, 5530},
        {"audio format bin", "[audio format]\nbin\n", &ArraySocket::audioFormat, 1},
        {"controller format head", "[controller format]\nhead\n", &ArraySocket::controllerFormat,
         1},
        {"controller format control", "[controller format]\ncontrol\n",
         &ArraySocket::controllerFormat, 4},
        {"soundloc format data", "[soundloc format]\ndata\n", &ArraySocket::soundLocFormat, 2},
        {"soundsep send format julius", "[soundsep send format]\njulius\n",
         &ArraySocket::soundSepSendFormat, 7},
        {"debug y", "[debug]\ny\n", &ArraySocket::debugLevel, 1},
        {"debug negative", "[debug]\n-3\n", &ArraySocket::debugLevel, 0},
        {"player on by 1", "[audio player]\n1\n", &ArraySocket::audioPlayerOn, 1},
        {"player on by yes", "[audio player]\nyes\n", &ArraySocket::audioPlayerOn, 1},
        {"player off", "[audio player]\nno\n", &ArraySocket::audioPlayerOn, 0},
        {"player delay below 50", "[audio player delay]\n49\n", &ArraySocket::audioPlayerDelay,
         300},
        {"a soundsep2 line changes nothing",
         "[soundsep2 save dir]\n[audio port]\n[soundsep2 save format]\nwav\n",
         &ArraySocket::audioPort, -1},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary record lives until the end of the full expression, so reading the field
        // through it is valid. Member access binds tighter than the pointer-to-member operator, so
        // c.field is looked up first.
        EXPECT_EQ((*Read(c.text)).*c.field, c.expected);
    }
}

TEST_F(ArraySocketConfig, SelectedChannelsAndSendModeAndSaveInterval) {
    auto s = Read("[selected channels]\n1,3,5\n");
    EXPECT_EQ(s->selectedChannels[0], 1);
    EXPECT_EQ(s->selectedChannels[1], 3);
    EXPECT_EQ(s->selectedChannels[2], 5);
    // Slots after the last listed entry hold 0.
    EXPECT_EQ(s->selectedChannels[3], 0);
    // Every entry counts, also one that names no channel.
    s = Read("[selected channels]\n2,0,4\n");
    // The count follows the entries in the list, so "2,0,4" gives 3 channels with a 0 in the
    // middle slot.
    EXPECT_EQ(s->Sock_NChannels, 3);
    EXPECT_EQ(s->selectedChannels[1], 0);

    // Upper and lower case are accepted for both names, and "mvdr" gives 0.
    const std::pair<const char*, int> modes[] = {
        {"WFDS", -2}, {"wfds", -2}, {"ds", -1}, {"DS", -1}, {"mvdr", 0}};
    for (const auto& [value, mode] : modes)
        EXPECT_EQ(Read(std::string("[soundsep send mode]\n") + value + "\n")->soundSepSendMode,
                  mode)
            << value;

    // A short interval of 500 becomes 10000 and a negative one becomes -1, whereas a missing key
    // leaves 0; the three outcomes must stay distinct.
    const std::pair<const char*, int> intervals[] = {
        {"[save time interval]\n500\n", 10000},
        {"[save time interval]\n-5\n", -1},
        {"[save time interval]\n60000\n", 60000},
        {"", 0},
    };
    for (const auto& [text, ms] : intervals) EXPECT_EQ(Read(text)->audioFiles.saveInterval, ms);
}

TEST_F(ArraySocketConfig, FoldersGetASlashAndTheSeparatedTablesTheirSettings) {
    auto defaults = Read("");
    EXPECT_EQ(defaults->audioFiles.files.options.saveDir, Home());
    EXPECT_EQ(defaults->separatedFiles[0].files.options.saveDir, Home() + "ds/");
    // Index 15 is checked to show that the default folder reaches far beyond the first entries.
    // The two tables differ in their subfolder, "ds/" and "wfds/".
    EXPECT_EQ(defaults->separatedFiles2[15].files.options.saveDir, Home() + "wfds/");
    EXPECT_EQ(defaults->controllerAuthToken, "QUINTAR");

    auto s = Read(
        "[save audio dir]\nx\n[save audio folder]\nsub\\\n[save audio format]\nwav\n"
        "[save time interval]\n20000\n[save param format]\ntxt\n[audio channels]\n4\n"
        "[soundsep save dir]\nsep\n[soundsep save format]\nraw\n[soundsep3 save dir]\nwf/\n"
        "[soundsep3 save format]\nfsync\n[soundsep save channels]\n3\n"
        "[controller auth token]\nSECRET\n");
    // A slash is appended to "x", but the subfolder below already ends in a backslash and is left
    // as it is.
    EXPECT_EQ(s->audioFiles.files.options.saveDir, "x/");
    EXPECT_EQ(s->audioFiles.files.options.subfolder, "sub\\");
    EXPECT_EQ(s->audioFiles.files.options.format, kRecordWav);
    // The recording of the input takes its channel count from "[audio channels]", unlike the
    // separated sets, which have one channel each.
    EXPECT_EQ(s->audioFiles.files.options.channels, 4);
    EXPECT_EQ(s->audioFiles.paramFormat, 2);
    EXPECT_EQ(s->controllerAuthToken, "SECRET");
    // Three rounds because "[soundsep save channels]" is 3; the entry after them is checked
    // separately below.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ArrayFileSet& first = s->separatedFiles[static_cast<size_t>(i)];
        const ArrayFileSet& second = s->separatedFiles2[static_cast<size_t>(i)];
        // The single "[save time interval]" value is handed to the separated sets of both tables
        // as well.
        EXPECT_EQ(first.saveInterval, 20000);
        EXPECT_EQ(first.files.options.saveDir, "sep/");
        EXPECT_EQ(first.files.options.format, kRecordRaw);
        // Each set is tied to the channel with its own index and records just that one.
        EXPECT_EQ(first.selectedChannel, i);
        EXPECT_EQ(first.files.options.channels, 1);
        EXPECT_EQ(second.saveInterval, 20000);
        EXPECT_EQ(second.files.options.saveDir, "wf/");
        EXPECT_EQ(second.files.options.format, kRecordFsync);
        EXPECT_EQ(second.selectedChannel, i);
    }
    // Entries past "[soundsep save channels]" keep what was set up before the file.
    EXPECT_EQ(s->separatedFiles[3].files.options.format, kRecordNone);
    EXPECT_EQ(s->separatedFiles[3].files.options.saveDir, Home() + "ds/");
}

TEST_F(ArraySocketConfig, SeventyEntriesKeepSixtyFourWithOneDiagnostic) {
    std::ostringstream list;
    // Lists 1 to 70 with the fifth entry replaced by twelve digits, so one text tests both the
    // limit on entries and the limit on their length.
    for (int i = 1; i <= 70; ++i)
        list << (i > 1 ? "," : "") << (i == 5 ? "123456789012" : std::to_string(i));
    CapturedStderr err;
    auto s = Read("[selected channels]\n" + list.str() + "\n");
    const std::string text = err.Take();
    EXPECT_EQ(s->Sock_NChannels, 64);
    // Slot 63 is the last one and holds entry 64; entries 65 to 70 are dropped.
    EXPECT_EQ(s->selectedChannels[63], 64);
    // The first 7 of the 12 digits remain, which also keeps the number within a 32-bit int.
    EXPECT_EQ(s->selectedChannels[4], 1234567);  // cut at 7 characters
    // Six entries are dropped, yet the message appears once, not once for each.
    EXPECT_EQ(CountOf(text, "[selected channels]"), 1u);
}

TEST_F(ArraySocketConfig, MissingFileKeepsTheDefaults) {
    ArraySocket s;
    // A value that is no default shows that the defaults are written even when the file cannot be
    // opened; the record does not simply keep what it had.
    s.audioPort = 99;
    EXPECT_EQ(s.ReadConfig(tmp_ / "missing.txt"), -1);
    EXPECT_EQ(s.audioPort, -1);
    EXPECT_EQ(s.audioOutFormat, 1);
}

TEST_F(ArraySocketConfig, TheShippedFileChangesNothingAgainstAnEmptyOne) {
    auto empty = Read("");
    ArraySocket shipped;
    // The macro must expand to a string literal, since it is joined with the path at compile time.
    ASSERT_EQ(shipped.ReadConfig(KELVORA_SOURCE_DIR "/config/config-arraysocket.txt"), 0);
    // Flattens a record into one string so that two records can be compared at once. A setting
    // left out here is not compared, so a new one has to be added to take part in the test.
    const auto snapshot = [](const ArraySocket& s) {
        std::ostringstream o;
        o << s.audioFiles.files.options.saveDir << '|' << s.audioFiles.files.options.subfolder
          << '|' << s.audioFiles.files.options.format << '|' << s.audioFiles.saveInterval << '|'
          << s.audioFiles.paramFormat << '|' << s.paramDir << '|' << s.audioFormat << '|'
          << s.audioHost << '|' << s.audioPort << '|' << s.Sock_NChannels << '|' << s.playerChannels
          << '|' << s.controllerHost << '|' << s.controllerPort << '|' << s.controllerFormat << '|'
          << s.controllerAuthToken << '|' << s.debugLevel << '|' << s.audioPlayerOn << '|'
          << s.audioPlayerChannel << '|' << s.audioPlayerGain << '|' << s.audioPlayerDelay << '|'
          << s.sensorId << '|' << s.soundLocPort << '|' << s.soundLocFormat << '|' << s.soundSepPort
          << '|' << s.soundSepSendFormat << '|' << s.soundSepSendMode << '|'
          << s.soundSepSaveChannels << '|' << s.soundSepChannels << '|' << s.audioOutPort << '|'
          << s.audioOutFormat << '|' << s.allowedPeers.LoopbackOnlyList()
          << s.allowedPeers.AdmitsAny();
        for (int c : s.selectedChannels) o << ',' << c;
        for (const auto* table : {&s.separatedFiles, &s.separatedFiles2})
            for (const ArrayFileSet& f : *table)
                o << '|' << f.files.options.saveDir << f.files.options.format << f.saveInterval
                  << f.selectedChannel << f.files.options.channels;
        return o.str();
    };
    EXPECT_EQ(snapshot(shipped), snapshot(*empty));
}

TEST(ExtractToken, CopiesOneFieldAndKeepsDoubleByteCharactersWhole) {
    struct Case {
        const char* name;
        std::string line;
        int start;
        std::string field;
        int next;
    };
    // The returned position lies one past the separator: in "ab, tab, cd" the tab is at 2 and the
    // result is 3. Without a separator it is the length. Byte 0x81 takes the following byte with
    // it, even a 0x09 that would otherwise end the field, but not a newline and nothing beyond the
    // length.
    const Case cases[] = {
        {"first field", "ab\tcd\n", 0, "ab", 3},
        {"second field to the newline", "ab\tcd\n", 3, "cd", 6},
        {"to the length", "abc", 0, "abc", 3},
        {"trail byte 0x09 stays with its lead", "\x81\x09x\ty", 0, "\x81\x09x", 4},
        {"a lead byte at the end takes nothing", std::string("a\x81", 2), 0, "a\x81", 2},
        {"a lead byte before the newline keeps the newline", "\x81\nz", 0, "\x81", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier content shows that the field replaces the string instead of being appended to
        // it.
        std::string out = "old";
        EXPECT_EQ(ExtractToken(c.line.data(), c.start, out, static_cast<int>(c.line.size())),
                  c.next);
        EXPECT_EQ(out, c.field);
    }
    const std::string wide = std::string(2000, 'w') + "\tnext";
    std::string out;
    // The stored field is cut at 1023 characters, but the position still moves past all 2000 and
    // the tab to 2001, so the next field is found at its proper place.
    EXPECT_EQ(ExtractToken(wide.data(), 0, out, static_cast<int>(wide.size())), 2001);
    EXPECT_EQ(out, std::string(1023, 'w'));
}

}  // namespace
}  // namespace kelvora
