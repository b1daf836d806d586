// The run cycle of a sound-separation socket: start, cooperative stop of
// every thread, and a socket library that cannot be started.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/user_message.h"
#include "base/worker_registry.h"
#include "online/common/sound_sep_socket.h"
#include "online/sound_sep_fixture.h"
#include "online/tracker_client_pair.h"
#include "support/captured_stderr.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::SepPacket;
using testing::SoundSepFixture;

// Runs the socket's cycle on real threads over loopback and checks that a stop ends them, whether
// they wait in a receive, wait for a client or have barely started. The tests fill in the shared
// socket first and then call Start, and Stop reports whether the cycle ended. State changed by
// other threads is polled with WaitUntil before it is checked. Messages for the user are collected
// in this global, since the handler is a plain function that cannot capture a local.
std::vector<std::string> sepEngineMessages;
// Copies the text, as a view does not keep its characters alive. The vector has no lock, so it is
// read after the thread has ended.
void RecordSepEngineMessage(std::string_view text) {
    sepEngineMessages.emplace_back(text);
}

TEST(SoundSepEngine, AStopEndsEveryThreadWhileTheyWaitInAReceive) {
    SoundSepFixture fixture;
    SoundSepSocket& s = SoundSepFixture::Socket();
    testing::LoopbackAcceptor audio, controller, head;
    SoundSepFixture::ConnectTo(s.audio, audio, 4);
    SoundSepFixture::ConnectTo(s.controller, controller, 2);
    SoundSepFixture::ConnectTo(s.headAngle, head, 2);
    s.channels = 1;
    fixture.Start();
    testing::ScriptedPeer a = testing::ScriptedPeer::Accept(audio);
    testing::ScriptedPeer c = testing::ScriptedPeer::Accept(controller);
    testing::ScriptedPeer h = testing::ScriptedPeer::Accept(head);
    ASSERT_TRUE(a.Connected() && c.Connected() && h.Connected());
    ASSERT_TRUE(a.Send(SepPacket(100, 0, 1, 1)));
    // A packet of 100.000 s falls on the start of the 20 s ring, so the position after it is 160.
    // Reaching it shows that the receiver has handled a packet and gone back for more.
    ASSERT_TRUE(SoundSepFixture::WaitUntil([&] { return s.ring_ch_reccnt[0] == 160; }));
    EXPECT_EQ(s.running, 1);
    // The ids are copied before the stop, because the cycle sets the socket's own fields back to 0
    // and the threads could no longer be looked up.
    const WorkerId threads[] = {s.receiverThread, s.headAngleThread, s.controllerThread};
    for (WorkerId id : threads) EXPECT_TRUE(WorkerRunning(id));
    EXPECT_EQ(s.playerThread, 0u);  // no player, renderer or saver configured
    EXPECT_EQ(s.saverThread, 0u);

    ASSERT_TRUE(fixture.Stop());
    EXPECT_EQ(s.running, 0);
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.quit, 1);
    EXPECT_EQ(s.noRestart, 1);
    for (WorkerId id : threads) EXPECT_FALSE(WorkerRunning(id));
    EXPECT_EQ(s.receiverThread, 0u);
    EXPECT_TRUE(s.channelRing[0].empty());
    EXPECT_TRUE(s.packetInfo[0].empty());
    EXPECT_TRUE(s.workRing.empty());
    EXPECT_TRUE(s.headRing.empty());
    // The connections were closed by the module.
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_TRUE(h.WaitClosed());
}

TEST(SoundSepEngine, AStopEndsAServerWaitingForItsClient) {
    SoundSepFixture fixture;
    SoundSepSocket& s = SoundSepFixture::Socket();
    // With no host the audio link listens for a client instead of connecting out.
    s.audio.host.clear();
    s.audio.port = 0;  // any free port
    s.audio.format = 4;
    fixture.Start();
    // Waiting for the port makes sure that the stop meets a thread that is already listening.
    ASSERT_NE(testing::WaitUntilListening(s.audio.listenSock), 0);
    EXPECT_TRUE(fixture.Stop());
    EXPECT_EQ(s.audio.listenSock, net::kNoSocket);
}

TEST(SoundSepEngine, AServerAdmitsOnlyThePeersItsFileAllows) {
    testing::TempFolder folder;
    testing::CapturedStderr err;
    SoundSepFixture fixture;
    SoundSepSocket& s = SoundSepFixture::Socket();
    s.ReadConfig(folder.Write("config-soundsepsocket.txt", "[audio format]\nwav\n[audio port]\n" +
                                                               std::to_string(testing::FreePort()) +
                                                               "\n[allowed peers]\n127.0.0.1\n"));
    fixture.Start();
    const uint16_t port = testing::WaitUntilListening(s.audio.listenSock);
    ASSERT_NE(port, 0);
    // The connect itself succeeds, because the system completes the handshake before the program
    // accepts. The refusal shows afterwards, as a close from the other side.
    testing::OwnedSocket refused(testing::ConnectFrom(testing::kLoopback2, port));
    ASSERT_GE(refused.fd, 0);
    EXPECT_TRUE(testing::PeerClosed(refused.fd));
    EXPECT_EQ(s.audioConnected, 0);
    // The refused peer must not use up the server: it has to go on listening for the next one.
    testing::ScriptedPeer admitted = testing::ScriptedPeer::Connect(port);
    ASSERT_TRUE(admitted.Connected());
    EXPECT_TRUE(SoundSepFixture::WaitUntil([&] { return s.audioConnected == 1; }));
    EXPECT_TRUE(fixture.Stop());
    EXPECT_EQ(testing::CountOf(err.Take(), "127.0.0.2"), 1u);
}

TEST(SoundSepEngine, AStopRightAfterTheStartEndsTheThread) {
    // No wait stands between Start and Stop, so the stop may land at different points of the
    // thread's start; ten passes give it several chances.
    for (int i = 0; i < 10; ++i) {
        SoundSepFixture fixture;
        SoundSepSocket& s = SoundSepFixture::Socket();
        s.audio.host.clear();
        s.audio.port = 0;
        s.audio.format = 4;
        fixture.Start();
        EXPECT_TRUE(fixture.Stop()) << i;
    }
}

TEST(SoundSepEngine, ASocketLibraryThatCannotStartShowsTheBox) {
    SoundSepFixture fixture;
    SoundSepSocket& s = SoundSepFixture::Socket();
    sepEngineMessages.clear();
    InstallUserMessageHandler(&RecordSepEngineMessage);
    bool (*saved)() = soundSepStartSocketLibrary;
    soundSepStartSocketLibrary = [] { return false; };
    fixture.Start();
    // Kept in a variable and asserted further down, so that a failure cannot leave the test before
    // the replaced function and the message handler are put back.
    const bool ended = SoundSepFixture::WaitUntil([&] { return !WorkerRunning(fixture.Id()); });
    soundSepStartSocketLibrary = saved;
    InstallUserMessageHandler(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(fixture.Stop());
    // A fatal check, because the next line reads element 0.
    ASSERT_EQ(sepEngineMessages.size(), 1u);
    EXPECT_EQ(sepEngineMessages[0], "[SoundSepSocketThread] Error at WSAStartup()");
    EXPECT_EQ(s.quit, 1);
    EXPECT_EQ(s.running, 0);
    EXPECT_TRUE(s.channelRing[0].empty());
}

}  // namespace
}  // namespace kelvora
