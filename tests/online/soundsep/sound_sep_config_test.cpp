// Reading a sound-separation socket's settings file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "online/common/sound_sep_socket.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

// Writes short settings texts to a temporary folder, lets a socket read them, and compares the
// resulting fields with the limits, fallbacks and defaults of the reader. Read replaces the
// fixture's socket on each call, so a returned reference is good until the next call. The
// separation mode is the exception: it lives in a global outside the socket, survives a new
// socket, and is therefore put back to 0 after a test. The last tests fall back on a missing file
// as the source of the default values.
class SoundSepConfigTest : public ::testing::Test {
  protected:
    // The record after reading `text` as its file.
    SoundSepSocket& Read(const std::string& text,
                         const std::string& name = "config-soundsepsocket.txt") {
        // A new socket per read keeps values from an earlier text out of the result; it also
        // destroys the socket that earlier references point to.
        socket = std::make_unique<SoundSepSocket>();
        EXPECT_EQ(socket->ReadConfig(folder.Write(name, text)), 0);
        return *socket;
    }
    void TearDown() override { soundSepMode = 0; }

    testing::TempFolder folder;
    std::unique_ptr<SoundSepSocket> socket;
};

struct ValueCase {
    const char* key;
    const char* value;
    int expected;
    // A function instead of a pointer to member, because some of the checked fields sit inside a
    // nested peer, such as audio.port.
    int (*field)(const SoundSepSocket&);
};

int Channels(const SoundSepSocket& s) {
    return s.channels;
}
int Bias(const SoundSepSocket& s) {
    return s.headAngleBias;
}
int Debug(const SoundSepSocket& s) {
    return s.debug;
}
int InputDelay(const SoundSepSocket& s) {
    return s.inputDelay;
}
int AudioPort(const SoundSepSocket& s) {
    return s.audio.port;
}
int SaveFormat(const SoundSepSocket& s) {
    return s.saveAudioFormat;
}
int ControllerFormat(const SoundSepSocket& s) {
    return s.controller.format;
}
int Interval(const SoundSepSocket& s) {
    return s.saveInterval;
}
int Player(const SoundSepSocket& s) {
    return s.audioPlayer;
}
int PlayerDelay(const SoundSepSocket& s) {
    return s.playerDelay;
}

TEST_F(SoundSepConfigTest, EachValueIsHeldByItsRule) {
    // Out-of-range values are treated differently by key. Channels are moved to the nearest end,
    // 12 to 10 and -3 to 1, while 0 stays 0. A bias of 200 falls back to 0 and is not cut to 180.
    // The input delay is reduced to 16 bits before its limit of 2000 applies: 65636 - 65536 = 100,
    // where limiting first would give 2000.
    const ValueCase cases[] = {
        {"[audio channels]", "-3", 1, Channels},
        {"[audio channels]", "12", 10, Channels},
        {"[audio channels]", "0", 0, Channels},
        {"[audio channels]", "4", 4, Channels},
        {"[headangle bias]", "200", 0, Bias},
        {"[headangle bias]", "-180", -180, Bias},
        {"[headangle bias]", "180", 180, Bias},
        {"[debug]", "y", 1, Debug},
        {"[debug]", "5", 5, Debug},
        {"[debug]", "-2", 0, Debug},
        {"[audio input delay]", "3000", 2000, InputDelay},
        {"[audio input delay]", "-2500", -2000, InputDelay},
        {"[audio input delay]", "65636", 100, InputDelay},  // 16 bits first
        {"[audio port]", "7001", 7001, AudioPort},
        {"[audio port]", "40000", 40000, AudioPort},
        {"[audio port]", "70000", -1, AudioPort},  // refused: the link stays off
        {"[audio port]", "abc", -1, AudioPort},
        {"[save audio format]", "wav", 4, SaveFormat},
        {"[save audio format]", "raw", 3, SaveFormat},
        {"[save audio format]", "bin", 0, SaveFormat},
        {"[controller format]", "control", 4, ControllerFormat},
        {"[save time interval]", "-5", 0, Interval},
        {"[audio player]", "1", 1, Player},
        {"[audio player]", "yes", 0, Player},
        {"[audio player delay]", "-1", 200, PlayerDelay},
    };
    for (const ValueCase& c : cases) {
        // Key and value go on separate lines, the layout the reader expects. The reference must
        // not be kept past this pass.
        const SoundSepSocket& s = Read(std::string(c.key) + "\n" + c.value + "\n");
        EXPECT_EQ(c.field(s), c.expected) << c.key << " " << c.value;
    }
}

TEST_F(SoundSepConfigTest, TheLastOccurrenceWinsAndTheValueIsTheNextLine) {
    // The port appears twice, 7000 and then 7002, so the check below can tell the last occurrence
    // from the first.
    const SoundSepSocket& s = Read(
        "[audio host]\nserver.local\n[audio port]\n7000\n[audio port]\n7002\n"
        "[headangle host]\nno\n[save audio dir]\n/data/rec\n[save audio subfolder]\nsub\\\n"
        "[audio player gain]\n-2\n[hrtf mode]\nkemar\n[headangle format]\ndata\n");
    EXPECT_EQ(s.audio.host, "server.local");
    EXPECT_EQ(s.audio.port, 7002);
    // The word "no" as a host means no host and is stored as an empty string.
    EXPECT_EQ(s.headAngle.host, "");
    EXPECT_EQ(s.saveAudioDir, "/data/rec/");
    // The literal holds one trailing backslash, which is kept with no slash added, unlike the
    // directory above, which gains one.
    EXPECT_EQ(s.saveAudioSubfolder, "sub\\");
    // A negative gain is replaced by 1.0, not cut to 0, which would mute the player.
    EXPECT_FLOAT_EQ(s.playerGain, 1.0f);
    EXPECT_EQ(s.hrtfMode, 1);
    EXPECT_EQ(s.headAngle.format, 2);
}

TEST_F(SoundSepConfigTest, TheFileReadLastDecidesTheSeparationMode) {
    Read("[soundsep mode]\nds\n");
    EXPECT_EQ(soundSepMode, -1);
    Read("[soundsep mode]\nwfdsbm\n", "config-soundsepsocket2.txt");
    EXPECT_EQ(soundSepMode, -4);
    Read("[soundsep mode]\nds\n");
    // This text has no mode key, yet the -1 set by the read before it is gone: reading a file
    // resets the global first. With two files, the mode has to stand in the one read last.
    Read("[debug]\n0\n", "config-soundsepsocket2.txt");
    EXPECT_EQ(soundSepMode, 0);
}

TEST_F(SoundSepConfigTest, AMissingFileGivesTheDefaults) {
    SoundSepSocket s;
    // Starting from a mode other than 0 lets the last check show that a failed read resets it too.
    soundSepMode = -3;
    EXPECT_EQ(s.ReadConfig(folder / "no such file.txt"), -1);
    EXPECT_EQ(s.saveInterval, 60000);
    EXPECT_EQ(s.playerDelay, 200);
    EXPECT_FLOAT_EQ(s.playerGain, 1.0f);
    EXPECT_EQ(s.playerDevice, -1);
    EXPECT_EQ(s.audio.port, -1);
    EXPECT_EQ(s.channels, 0);
    EXPECT_EQ(soundSepMode, 0);
}

TEST_F(SoundSepConfigTest, RecordersOfTheChannelsAreSetUpAfterTheFile) {
    // The format comes after the channel count in the file: the set-up uses both.
    const SoundSepSocket& s = Read("[audio channels]\n3\n[save audio dir]\n" + folder.Path() +
                                   "\n[save audio format]\nwav\n");
    // Channels 0 to 2 are covered by the count of 3; the recorder after them has to stay without a
    // format.
    for (int c = 0; c < 3; ++c) {
        const RecordingFileOptions& o = s.recorders[c].options;
        EXPECT_EQ(o.format, kRecordWav) << c;
        EXPECT_EQ(o.channels, 1);
        EXPECT_EQ(o.saveDir, folder.Path());
        // The number in the suffix is one above the channel index, so recorder 0 gives "-c01.wav".
        EXPECT_EQ(s.recorders[c].ChannelSuffix(0), "-c0" + std::to_string(c + 1) + ".wav");
    }
    EXPECT_EQ(s.recorders[3].options.format, kRecordNone);
}

TEST_F(SoundSepConfigTest, TheShippedFileHoldsTheDefaults) {
    SoundSepSocket defaults;
    // The result is ignored on purpose: a missing file returns -1 but still fills in the defaults,
    // and these are the reference below.
    defaults.ReadConfig(folder / "missing.txt");
    SoundSepSocket shipped;
    ASSERT_EQ(shipped.ReadConfig(KELVORA_SOURCE_DIR "/config/config-soundsepsocket.txt"), 0);
    EXPECT_EQ(shipped.saveInterval, defaults.saveInterval);
    EXPECT_EQ(shipped.playerDelay, defaults.playerDelay);
    EXPECT_EQ(shipped.playerGain, defaults.playerGain);
    EXPECT_EQ(shipped.playerDevice, defaults.playerDevice);
    EXPECT_EQ(shipped.channels, defaults.channels);
    EXPECT_EQ(shipped.inputDelay, defaults.inputDelay);
    EXPECT_EQ(shipped.debug, defaults.debug);
    EXPECT_EQ(shipped.audioPlayer, defaults.audioPlayer);
    EXPECT_EQ(shipped.hrtfMode, defaults.hrtfMode);
    EXPECT_EQ(shipped.saveAudioFormat, defaults.saveAudioFormat);
    EXPECT_EQ(shipped.saveParamFormat, defaults.saveParamFormat);
    EXPECT_EQ(shipped.saveAudioDir, defaults.saveAudioDir);
    EXPECT_EQ(shipped.paramDir, defaults.paramDir);
    EXPECT_EQ(shipped.headAngleBias, defaults.headAngleBias);
    for (const SoundSepPeer* p : {&shipped.audio, &shipped.controller, &shipped.headAngle}) {
        EXPECT_EQ(p->host, "");
        EXPECT_EQ(p->port, -1);
        EXPECT_EQ(p->format, 0);
    }
    // The shipped file was read last, so the global holds its mode and not the one left by the
    // missing file.
    EXPECT_EQ(soundSepMode, 0);
}

}  // namespace
}  // namespace kelvora
