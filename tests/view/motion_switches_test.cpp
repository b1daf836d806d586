/*
 * Routes command numbers through the frame and checks what follows from them: the switch value in
 * the engine, the text line that reaches the registered clients, and the new layout of the view.
 * Real loopback TCP connections play the clients; their accepted ends go into the engine's client
 * list and the tests read from the other ends. Reading drains a socket, so the expected text
 * depends on what earlier reads in the same test have already taken.
 */
#include "view/commands/motion_switches.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "online/engine/rec_sound.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::ViewTest;

// Pairs of connected loopback sockets: the client end, and the accepted end
// that the motion-input server would keep.
class LoopbackPairs {
  public:
    LoopbackPairs() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, and getsockname writes the chosen one back into
        // a. The copy into address_ has to follow that call, or Connect would aim at port 0.
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ADD_FAILURE() << "no loopback listener";
        }
        address_ = a;
    }
    ~LoopbackPairs() {
        for (int fd : fds_) ::close(fd);
        ::close(listener_);
    }
    // Returns {client, accepted}.
    std::pair<int, int> Connect() {
        // connect completes once the listener's backlog holds the connection, so one thread can
        // connect first and accept afterwards without blocking itself.
        int client = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address_), sizeof address_),
                  0);
        int accepted = ::accept(listener_, nullptr, nullptr);
        EXPECT_GE(accepted, 0);
        fds_.push_back(client);
        fds_.push_back(accepted);
        return {client, accepted};
    }
    void CloseNow(int fd) {
        ::close(fd);
        // The descriptor leaves the list so that the destructor does not close it a second time;
        // by then the number could belong to another open file.
        std::erase(fds_, fd);
    }

  private:
    int listener_ = -1;
    sockaddr_in address_{};
    std::vector<int> fds_;
};

// Everything a client has received so far (waits up to 1 s for the first byte).
std::string Received(int client) {
    std::string text;
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return text;
    char buffer[256];
    for (;;) {
        // MSG_DONTWAIT ends the loop once the socket is drained instead of blocking for more. A
        // closed peer (0) or an error (-1) ends it too, and the text read before that is still
        // returned.
        long n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// The main engine with a robot, so that the layout shows the five boxes and
// sets their checks from the engine's switches.
struct RobotLinks : OnlineLinks {
    int RobotType() const override { return 1; }
};

class MotionSwitchesTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        recsound.Construct();
    }
    void TearDown() override {
        recsound.Destroy();
        ViewTest::TearDown();
    }
    // Fills the slots after those already in use and counts a -1 like any descriptor, so a test
    // can build a list with a hole in it.
    void AddClients(std::initializer_list<int> sockets) {
        MotionInputClients& c = recsound->motionInputClients;
        for (int fd : sockets) c.sockets[c.count++] = fd;
    }
};

TEST_F(MotionSwitchesTest, AllMotionOffIsAnnouncedOnceToEachClientAndNothingElseChanges) {
    LoopbackPairs net;
    auto [a, aServer] = net.Connect();
    auto [b, bServer] = net.Connect();
    AddClients({aServer, bServer});
    links->calls.clear();
    ASSERT_TRUE(frame->RouteCommand(7150));
    EXPECT_EQ(recsound->motionOn, 0);
    EXPECT_EQ(Received(a), "/motion state off\n");
    EXPECT_EQ(Received(b), "/motion state off\n");
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);  // re-laid out
    // Three switches at 1 each: the command for all motion leaves the separate ones as they were.
    EXPECT_EQ(recsound->gazeMotionOn + recsound->faceMotionOn + recsound->lipMotionOn, 3);
    EXPECT_EQ(recsound->sendIdleMotion, 0);
}

TEST_F(MotionSwitchesTest, EmptySlotsInsideTheCountAreSkipped) {
    LoopbackPairs net;
    auto [a, aServer] = net.Connect();
    auto [b, bServer] = net.Connect();
    AddClients({aServer, -1, bServer});
    ASSERT_TRUE(frame->RouteCommand(kIdSendLipMotion));  // "send lip motion"
    EXPECT_EQ(recsound->lipMotionOn, 0);
    EXPECT_EQ(Received(a), "/lipmotion state off\n");
    EXPECT_EQ(Received(b), "/lipmotion state off\n");
    // b's earlier line has already been read, so only the line of this second flip is expected.
    ASSERT_TRUE(frame->RouteCommand(kIdSendLipMotion));
    EXPECT_EQ(Received(b), "/lipmotion state on\n");
}

TEST_F(MotionSwitchesTest, ConfiguredIdleBlinkValueAboveOneCountsAsOn) {
    LoopbackPairs net;
    auto [a, aServer] = net.Connect();
    AddClients({aServer});
    // The value 2 counts as on, so the flip must give 0. Inverting just the lowest bit would give
    // 3 and leave the switch on.
    recsound->sendIdleMotion = 2;
    EXPECT_EQ(frame->QueryCommand(kIdSendIdleBlinking).check, 1);
    ASSERT_TRUE(frame->RouteCommand(kIdSendIdleBlinking));
    EXPECT_EQ(recsound->sendIdleMotion, 0);
    EXPECT_EQ(frame->QueryCommand(kIdSendIdleBlinking).check, 0);
    EXPECT_EQ(Received(a), "/blinkmotion state off\n");
}

TEST_F(MotionSwitchesTest, MenuItemAndCheckBoxActAlike) {
    LoopbackPairs net;
    auto [a, aServer] = net.Connect();
    AddClients({aServer});
    view->SetOnlineLinks(std::make_unique<RobotLinks>());
    view->teleopMode = 1;
    struct Case {
        const char* how;
        int menuId;
        int box;  // index in motionCheckBoxes
        std::atomic<int32_t> RecSound::*field;
        const char* stem;
    } cases[] = {{"gaze", kIdSendGazeMotion, 2, &RecSound::gazeMotionOn, "/gazemotion"},
                 {"face", kIdSendFaceMotion, 3, &RecSound::faceMotionOn, "/facemotion"},
                 {"lip", kIdSendLipMotion, 4, &RecSound::lipMotionOn, "/lipmotion"},
                 {"idle blink", kIdSendIdleBlinking, 1, &RecSound::sendIdleMotion, "/blinkmotion"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A reference, so it follows the switch through each command, while before keeps a plain
        // copy. A switch that starts at 1 goes to 0 by the menu item and back to 1 by the box; one
        // that starts at 0 goes to 1 and back.
        std::atomic<int32_t>& value = (*recsound).*c.field;
        const int before = value;
        ASSERT_TRUE(frame->RouteCommand(c.menuId));
        EXPECT_EQ(value, before == 0 ? 1 : 0);
        EXPECT_EQ(Received(a), MotionStateLine(c.stem, value));
        EXPECT_EQ(view->motionCheckBoxes[c.box].GetCheck(), value.load());

        view->motionCheckBoxes[c.box].Click();  // the box sends the same command
        EXPECT_EQ(value, before);
        EXPECT_EQ(Received(a), MotionStateLine(c.stem, before));
        // The box does not check itself: the layout shows the switch.
        EXPECT_EQ(view->motionCheckBoxes[c.box].GetCheck(), before == 0 ? 0 : 1);
    }
    view->teleopMode = 0;
}

// Sending to a reset connection raises SIGPIPE by default, which would end the test process. Four
// flips from on give off, on, off, on, so the switch ends at 1.
TEST_F(MotionSwitchesTest, AClientThatHasClosedDoesNotEndTheProgram) {
    LoopbackPairs net;
    auto [a, aServer] = net.Connect();
    auto [b, bServer] = net.Connect();
    AddClients({aServer, bServer});
    net.CloseNow(a);
    // The first send meets the closed peer's reset; the later ones fail.
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(frame->RouteCommand(kIdSendFaceMotion));
    EXPECT_EQ(recsound->faceMotionOn, 1);
    EXPECT_EQ(Received(b),
              "/facemotion state off\n/facemotion state on\n/facemotion state off\n"
              "/facemotion state on\n");
    // Two sockets are registered but just b still takes data, hence 1.
    EXPECT_EQ(NotifyMotionInputClients(*recsound, "x\n"), 1);
}

TEST_F(MotionSwitchesTest, WithoutClientsTheSwitchStillFlipsAndTheViewIsLaidOut) {
    view->paintReason = 5;
    ASSERT_TRUE(frame->RouteCommand(7150));
    EXPECT_EQ(recsound->motionOn, 0);
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);
    EXPECT_EQ(MotionStateLine("/motion", 0), "/motion state off\n");
    EXPECT_EQ(MotionStateLine("/motion", 2), "/motion state on\n");
}

}  // namespace
}  // namespace kelvora
