// The controller and head-angle clients of a sound-separation socket against
// scripted loopback peers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "online/common/sound_sep_socket.h"
#include "online/sound_sep_fixture.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using testing::SoundSepFixture;

constexpr int kDataFormat = 2;

class SoundSepClientsTest : public ::testing::Test {
  protected:
    static SoundSepSocket& s() { return SoundSepFixture::Socket(); }
    // Starts the socket with one client pointed at the scripted server.
    void StartWith(SoundSepPeer& client) {
        SoundSepFixture::ConnectTo(client, server, kDataFormat);
        fixture.Start();
        peer = testing::ScriptedPeer::Accept(server);
        ASSERT_TRUE(peer.Connected());
    }

    testing::TimeZone tz{"Asia/Tokyo"};
    SoundSepFixture fixture;
    testing::LoopbackAcceptor server;
    testing::ScriptedPeer peer;
};

TEST_F(SoundSepClientsTest, TheControllersStartOpensTheRecordingsAtItsTime) {
    testing::TempFolder folder;
    const std::string dir = folder.Path() +
                            "r\xc3\xa9"
                            "c dir.x/";
    std::filesystem::create_directories(dir);
    s().ReadConfig(
        folder.Write("config-soundsepsocket.txt",
                     "[audio channels]\n2\n[save audio format]\nwav\n[save audio dir]\n" + dir +
                         "\n[save time interval]\n0\n"));
    StartWith(s().controller);
    ASSERT_TRUE(peer.Send("START 1600000000 250"));
    ASSERT_TRUE(SoundSepFixture::WaitUntil([] { return s().started == 1; }));
    EXPECT_EQ(s().controllerStartSec, 1600000000);
    EXPECT_EQ(s().controllerStartMs, 250);
    // 2020-09-13 12:26:40 UTC is 21:26:40 in Tokyo.
    EXPECT_EQ(s().recorders[0].fileBase, "20200913-212640-250");
    EXPECT_EQ(s().recorders[1].fileBase, "20200913-212640-250");
    EXPECT_TRUE(std::filesystem::exists(dir + "20200913/20200913-212640-250-c01.wav"));
    EXPECT_TRUE(std::filesystem::exists(dir + "20200913/20200913-212640-250-c02.wav"));

    // Once started, a START only updates the controller's time.
    ASSERT_TRUE(peer.Send("START 1600000100 300"));
    ASSERT_TRUE(SoundSepFixture::WaitUntil([] { return s().controllerStartSec == 1600000100; }));
    EXPECT_EQ(s().controllerStartMs, 300);
    EXPECT_EQ(s().recorders[0].fileBase, "20200913-212640-250");
}

TEST_F(SoundSepClientsTest, AStartWithAWordTooLongForItsFieldChangesNothing) {
    StartWith(s().controller);
    ASSERT_TRUE(peer.Send("START " + std::string(600, '7') + " 250"));
    EXPECT_TRUE(peer.ExpectSilence(200));
    EXPECT_EQ(s().controllerStartSec, 0);
    EXPECT_EQ(s().controllerStartMs, 0);
    EXPECT_EQ(s().started, 0);
    // The start time is taken before the recordings open and `started` rises.
    ASSERT_TRUE(peer.Send("START 5 6"));
    EXPECT_TRUE(
        SoundSepFixture::WaitUntil([] { return s().controllerStartSec == 5 && s().started == 1; }));
}

TEST_F(SoundSepClientsTest, HeadLinesSetTheAnglesWithTheBias) {
    s().headAngleBias = 10;
    StartWith(s().headAngle);
    ASSERT_TRUE(peer.Send("HEAD 100 250 1 2 3\n"));
    ASSERT_TRUE(SoundSepFixture::WaitUntil([] { return s().headAngles[2] == 13; }));
    EXPECT_EQ(s().headAngles[0], 1);
    EXPECT_EQ(s().headAngles[1], 2);
    EXPECT_EQ(s().headRingIndex, 1);
    EXPECT_EQ(s().headRing[0].seconds, 100u);
    EXPECT_EQ(s().headRing[0].ms, 250);
    EXPECT_EQ(s().headRing[0].roll, 13);

    // A line split over two receives is taken once it is complete.
    ASSERT_TRUE(peer.Send("HEAD\t101 0 4 5"));
    EXPECT_TRUE(peer.ExpectSilence(100));
    EXPECT_EQ(s().headAngles[0], 1);
    ASSERT_TRUE(peer.Send(std::string("\0 6\n", 4)));
    ASSERT_TRUE(SoundSepFixture::WaitUntil([] { return s().headAngles[2] == 16; }));
    EXPECT_EQ(s().headAngles[0], 4);
    EXPECT_EQ(s().headAngles[1], 5);

    // A 3000-byte line starts again at its beginning; the next line is read.
    ASSERT_TRUE(peer.Send(std::string(3000, 'x') + "\nTAIL 1 2 3 4 5\nHEAD 102 0 7 8 9\n"));
    ASSERT_TRUE(SoundSepFixture::WaitUntil([] { return s().headAngles[0] == 7; }));
    EXPECT_EQ(s().headAngles[2], 19);
    EXPECT_EQ(s().headRingIndex, 3);
}

}  // namespace
}  // namespace kelvora
