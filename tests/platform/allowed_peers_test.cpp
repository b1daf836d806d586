/*
 * Tests how a setting's text becomes a list of admitted peers, and how a check built on that list
 * reports the peers it turns away. Text goes through AllowedPeers::Parse, which also hands back
 * the entries it could not use; the list then answers Admits for parsed addresses. PeerCheck adds
 * memory to this: it keeps the refused addresses it has logged until it is configured again.
 */
#include "platform/net/allowed_peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvora::net {
namespace {

PeerAddress Addr(const char* text) {
    // A text that fails to parse marks the test as failed but lets it go on with an empty address,
    // which the loopback list refuses.
    std::optional<PeerAddress> a = PeerAddress::Parse(text);
    EXPECT_TRUE(a.has_value()) << text;
    return a.value_or(PeerAddress{});
}

TEST(AllowedPeers, ParsesAddressesRangesAnyAndRejectsTheRest) {
    struct Case {
        const char* value;
        std::vector<const char*> admitted;
        std::vector<const char*> refused;
        size_t rejectedEntries;
    } cases[] = {
        {"any", {"8.8.8.8", "127.0.0.1", "2001:db8::1"}, {}, 0},
        {"10.0.0.0/8", {"10.0.0.1", "10.255.1.2"}, {"11.0.0.1", "127.0.0.1", "::1"}, 0},
        {"192.168.1.5", {"192.168.1.5"}, {"192.168.1.6", "127.0.0.1"}, 0},
        {"127.0.0.1, ::1", {"127.0.0.1", "::1", "::ffff:127.0.0.1"}, {"127.0.0.2", "::2"}, 0},
        {"192.168.0.0/16 fe80::/10", {"192.168.7.7", "fe80::1"}, {"192.169.0.1", "fec0::1"}, 0},
        {"::ffff:10.0.0.0/104", {"10.1.1.1"}, {"11.1.1.1"}, 0},
        {"0.0.0.0/0", {"1.2.3.4", "127.0.0.1"}, {"::1"}, 0},
        // Nothing usable: loopback only, as without the setting.
        {"garbage", {"127.0.0.1", "127.9.9.9", "::1"}, {"10.0.0.1"}, 1},
        {"", {"127.0.0.1"}, {"10.0.0.1"}, 0},
        {"10.0.0.0/33, 10.0.0.1/x, 300.1.1.1, 10.0.0.0/", {"127.0.0.1"}, {"10.0.0.1"}, 4},
        // Usable entries beside a bad one count alone.
        {"192.168.1.0/24 nonsense", {"192.168.1.9"}, {"127.0.0.1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::string> rejected;
        AllowedPeers allowed = AllowedPeers::Parse(c.value, &rejected);
        for (const char* a : c.admitted) EXPECT_TRUE(allowed.Admits(Addr(a))) << a;
        for (const char* r : c.refused) EXPECT_FALSE(allowed.Admits(Addr(r))) << r;
        EXPECT_EQ(rejected.size(), c.rejectedEntries);
    }
}

TEST(AllowedPeers, LoopbackOnlyIsTheDefault) {
    AllowedPeers allowed = AllowedPeers::LoopbackOnly();
    EXPECT_TRUE(allowed.Admits(Addr("127.0.0.1")));
    EXPECT_TRUE(allowed.Admits(Addr("127.1.2.3")));
    EXPECT_TRUE(allowed.Admits(Addr("::1")));
    EXPECT_FALSE(allowed.Admits(Addr("128.0.0.1")));
    EXPECT_FALSE(allowed.Admits(PeerAddress{}));  // an address of no family
}

TEST(PeerCheck, LogsEachRefusedAddressOnceWithThePrefixAndTheSetting) {
    PeerCheck check;
    check.Configure(AllowedPeers::Parse("10.0.0.0/8"), "[recsound2]",
                    "\"[allowed peers]\" in config-recsound2.txt");
    ::testing::internal::CaptureStderr();
    // An admitted peer leaves no line in the log, as the full comparison below shows.
    EXPECT_TRUE(check.Admit(Addr("10.1.1.1")));
    EXPECT_FALSE(check.Admit(Addr("192.168.1.5")));
    EXPECT_FALSE(check.Admit(Addr("192.168.1.5")));
    EXPECT_FALSE(check.Admit(Addr("::ffff:192.168.1.5")));  // the same peer in IPv6 form
    EXPECT_FALSE(check.Admit(Addr("127.0.0.1")));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[recsound2] refused peer 192.168.1.5: add it to \"[allowed peers]\" in "
              "config-recsound2.txt to let it in\n"
              "[recsound2] refused peer 127.0.0.1: add it to \"[allowed peers]\" in "
              "config-recsound2.txt to let it in\n");
    // A new configuration logs again.
    check.Configure(AllowedPeers::LoopbackOnly(), "[m]", "\"[allowed peers]\"");
    ::testing::internal::CaptureStderr();
    // This address was logged under the former configuration, so a new line shows that Configure
    // forgets what was reported.
    EXPECT_FALSE(check.Admit(Addr("192.168.1.5")));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("[m] refused"));
}

TEST(PeerAddress, ReadsAndWritesBothFamilies) {
    EXPECT_EQ(Addr("192.168.1.5").Text(), "192.168.1.5");
    EXPECT_EQ(Addr("::1").Text(), "::1");
    EXPECT_EQ(Addr("::ffff:10.0.0.1").Unmapped().Text(), "10.0.0.1");
    // The number holds the first part of the address in its highest byte: 0x7f is 127.
    EXPECT_EQ(PeerAddress::FromIpv4(0x7f000001u).Text(), "127.0.0.1");
    // Parse takes no surrounding blanks, so a caller that splits a list has to strip them first.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "localhost", "::g", " 1.2.3.4"})
        EXPECT_FALSE(PeerAddress::Parse(bad).has_value()) << bad;
}

}  // namespace
}  // namespace kelvora::net
