// The recogniser commands of the view: their refusals and the connection.
#include "view/online/recognizer_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "array/core/mic_array.h"
#include "online/streams/recogniser_sender.h"
#include "platform/net/socket.h"
#include "platform/sys/process.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

class RecognizerCommandsTest : public testing::OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        InstallRecognizerSleep([](int ms) { sys::SleepMs(std::min(ms, 10)); });
    }
    void TearDown() override {
        recognizerRunning = 0;
        StopConnectingRecognizer();
        JoinRecognizerThread();
        CloseRecognizer();
        InstallRecognizerSleep(nullptr);
        SetRecognizerPort(kRecognizerPort);
        OpenWaveTest::TearDown();
    }
    // A loopback socket on a port of the system's choosing; listening or not.
    int LoopbackSocket(bool listen, int& port) {
        int fd = net::CreateSocket(net::SocketKind::kTcp);
        EXPECT_TRUE(net::Bind(fd, {net::LoopbackIpv4(), 0}));
        if (listen) {
            EXPECT_TRUE(net::Listen(fd, 2));
        }
        port = net::LocalEndpoint(fd).port;
        return fd;
    }
    // Lets the connection's worker end (bounded) and its report reach the
    // status bar.
    void AwaitConnection() {
        for (int i = 0; i < 1000 && RecognizerConnecting(); ++i) sys::SleepMs(10);
        EXPECT_FALSE(RecognizerConnecting());
        ui::PumpMessages(50);
    }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }
    std::string LastMessage() const {
        const auto q = responder.Questions();
        return q.empty() ? "" : q.back().text;
    }
};

TEST_F(RecognizerCommandsTest, CommandsRefuseWhileASenderRunsOrWithoutTheirConnection) {
    struct Case {
        int id;
        int arrays;
        bool running;
        const char* message;
    };
    for (const Case c : {Case{kIdAudioToAsr, 0, false, "Connect2QOXASR first!!"},
                         Case{kIdAudioToAsr, 0, true, "Already running audio2QOXASR!!"},
                         Case{kIdAudioToAsrAllSegments, 0, true, "Already running audio2QOXASR!!"},
                         Case{kIdConnectToAsr, 0, true, "Already running audio2QOXASR!!"},
                         Case{kIdConnectArrayToAsr, 0, true, "Open an array file first!"},
                         Case{kIdConnectArrayToAsr, 1, true, "Already running audio2QOXASR!!"}}) {
        SCOPED_TRACE(c.message);
        numArrays = c.arrays;
        recognizerRunning = c.running ? 1 : 0;
        const size_t before = responder.Questions().size();
        ASSERT_TRUE(view->Commands().Dispatch(c.id));
        EXPECT_EQ(responder.Questions().size(), before + 1);
        EXPECT_EQ(LastMessage(), c.message);
    }
    numArrays = 0;
}

TEST_F(RecognizerCommandsTest, ConnectShowsConnectedAndDisconnectDisconnected) {
    // A recogniser at a free port, named by "[recognizer port]".
    int listener = net::CreateSocket(net::SocketKind::kTcp);
    ASSERT_TRUE(net::Bind(listener, {net::LoopbackIpv4(), 0}) && net::Listen(listener, 2));
    const int port = net::LocalEndpoint(listener).port;
    Configure("[recognizer port]\n" + std::to_string(port) + "\n");
    ASSERT_EQ(RecognizerPort(), port);
    ASSERT_TRUE(view->Commands().Dispatch(kIdConnectToAsr));
    AwaitConnection();
    EXPECT_TRUE(RecognizerConnected());
    EXPECT_EQ(Status(), "Connected.");
    ASSERT_TRUE(view->Commands().Dispatch(kIdDisconnectFromAsr));
    EXPECT_FALSE(RecognizerConnected());
    EXPECT_EQ(Status(), "Disconnected.");
    EXPECT_TRUE(responder.Questions().empty());
    net::Close(listener);
}

// With nothing listening, the command returns at once, the window says it is
// connecting, and after the attempts it says why the connection failed.
TEST_F(RecognizerCommandsTest, AFailedConnectionIsNamedWithoutHoldingTheWindow) {
    int port = 0;
    int closed = LoopbackSocket(false, port);  // bound, never listening
    SetRecognizerPort(port);
    // Each attempt waits until this test lets it go on.
    static std::atomic<bool> release{false};
    release = false;
    InstallRecognizerSleep([](int) {
        for (int i = 0; i < 500 && !release; ++i) sys::SleepMs(10);
    });
    const std::string where = "127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(view->Commands().Dispatch(kIdConnectToAsr));
    EXPECT_TRUE(RecognizerConnecting());  // the attempts wait: the command has returned
    EXPECT_EQ(Status(), "Connecting to QOXASR at " + where + " ...");
    ASSERT_TRUE(view->Commands().Dispatch(kIdConnectToAsr));  // a second press
    EXPECT_EQ(Status(), "Still connecting to QOXASR at " + where + " ...");
    release = true;
    AwaitConnection();
    EXPECT_FALSE(RecognizerConnected());
    EXPECT_EQ(Status(), "Can't connect to QOXASR at " + where +
                            ": nothing accepted the connection in 20 attempts over 10 s; is "
                            "the recogniser running?");
    EXPECT_TRUE(responder.Questions().empty());
    net::Close(closed);
}

}  // namespace
}  // namespace kelvora
