// Lines about the same event and peer: the first is printed, later ones are
// counted and shown at the 10th, 100th ... time; each peer counts alone.
#include "online/common/repeated_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kelvora {
namespace {

// What was written to `f` so far.
std::string Written(std::FILE* f) {
    std::string text;
    std::rewind(f);
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
    return text;
}

TEST(RepeatedLines, TheFirstLineIsPrintedAndThenEveryPowerOfTenWithItsCount) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    RepeatedLines lines;
    int printed = 0;
    for (int i = 0; i < 250; ++i) printed += lines.Print(f, "127.0.0.1", "accepted a client");
    EXPECT_EQ(printed, 3);
    EXPECT_EQ(lines.Count("127.0.0.1"), 250);
    EXPECT_TRUE(lines.Print(f, "127.0.0.2", "accepted a client"));  // another peer
    EXPECT_EQ(Written(f),
              "accepted a client\naccepted a client (10 times)\naccepted a client (100 times)\n"
              "accepted a client\n");
    std::fclose(f);
}

TEST(RepeatedLines, PeersBeyondTheLimitShareOneCount) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    RepeatedLines lines;
    int printed = 0;
    for (int i = 0; i < 300; ++i) printed += lines.Print(f, "10.0.0." + std::to_string(i), "bad");
    // 256 peers print their first line; the other 44 count as one.
    EXPECT_EQ(printed, 256 + 2);
    EXPECT_EQ(lines.Count(""), 44);
    std::fclose(f);
}

}  // namespace
}  // namespace kelvora
