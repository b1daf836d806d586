// The scripted test peer itself: reads end at their deadline with nothing
// instead of hanging, and what arrives beyond a read stays for the next.
#include "support/scripted_peer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace kelvora::testing {
namespace {

// A connected pair: `near` is the peer under test, `far` the other side.
struct Pair {
    Pair() {
        far = ScriptedPeer::Connect(server.Port());
        near = ScriptedPeer::Accept(server);
    }
    LoopbackAcceptor server;
    ScriptedPeer far;
    ScriptedPeer near;
};

TEST(ScriptedPeer, ReadsTakeLinesAndCountsAndKeepTheRest) {
    Pair p;
    ASSERT_TRUE(p.near.Connected());
    ASSERT_TRUE(p.far.Connected());
    ASSERT_TRUE(p.far.SendLine("SENSOR\t1"));
    ASSERT_TRUE(p.far.Send("SLOC\t2\nBG"));
    EXPECT_EQ(p.near.ReadUntil("\n"), "SENSOR\t1\n");
    EXPECT_EQ(p.near.ReadUntil("\n"), "SLOC\t2\n");
    EXPECT_EQ(p.near.ReadBytes(2), "BG");
    ASSERT_TRUE(p.far.Send("MS ON\n"));
    EXPECT_EQ(p.near.ReadFor(50), "MS ON\n");
    EXPECT_TRUE(p.near.ExpectSilence(20));
    p.far.Close();
    EXPECT_TRUE(p.near.WaitClosed());
    EXPECT_FALSE(p.near.ExpectSilence(20));  // a closed peer is not a silent one
}

TEST(ScriptedPeer, AReadWhoseDeadlinePassesGivesNothingInsteadOfHanging) {
    struct Case {
        const char* what;
        std::string sent;
        bool closeAfter;
        std::function<std::optional<std::string>(ScriptedPeer&)> read;
    } cases[] = {
        {"line that never ends", "no newline", false,
         [](ScriptedPeer& p) { return p.ReadUntil("\n", 100); }},
        {"fewer bytes than asked", "abc", false,
         [](ScriptedPeer& p) { return p.ReadBytes(4, 100); }},
        {"peer closes before the text", "partial", true,
         [](ScriptedPeer& p) { return p.ReadUntil("\n", kPeerWaitMs); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p;
        ASSERT_TRUE(p.far.Send(c.sent));
        if (c.closeAfter) p.far.Close();
        BoundedCall read([&] { return c.read(p.near).has_value() ? 1 : 0; }, [] {});
        int got = -1;
        ASSERT_TRUE(read.Finished(got, kPeerWaitMs + 2000));
        EXPECT_EQ(got, 0);
        EXPECT_EQ(p.near.Pending(), c.sent);  // nothing is lost
    }
}

TEST(ScriptedPeer, APeerThatSpeaksIsNotSilent) {
    Pair p;
    ASSERT_TRUE(p.far.Send("x"));
    EXPECT_FALSE(p.near.ExpectSilence(50));
    ScriptedPeer none;
    EXPECT_FALSE(none.Connected());
    EXPECT_FALSE(none.ExpectSilence(10));
    EXPECT_EQ(none.ReadUntil("\n", 10), std::nullopt);
}

}  // namespace
}  // namespace kelvora::testing
