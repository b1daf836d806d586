// The recogniser commands of the view: their refusals and the connection.
#include "view/online/recognizer_commands.h"

#include <gtest/gtest.h>

#include "array/mic_array.h"
#include "online/recogniser_sender.h"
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
        JoinRecognizerThread();
        CloseRecognizer();
        InstallRecognizerSleep(nullptr);
        SetRecognizerPort(kRecognizerPort);
        OpenWaveTest::TearDown();
    }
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
    EXPECT_TRUE(RecognizerConnected());
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "Connected.");
    ASSERT_TRUE(view->Commands().Dispatch(kIdDisconnectFromAsr));
    EXPECT_FALSE(RecognizerConnected());
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "Disconnected.");
    EXPECT_TRUE(responder.Questions().empty());
    net::Close(listener);
}

}  // namespace
}  // namespace kelvora
