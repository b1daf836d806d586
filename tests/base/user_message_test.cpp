/*
 * Checks where a user message ends up: an installed handler gets it alone, and without one it goes
 * to standard error with a line end added. The handler outlives a single call, so each test
 * installs or clears it first.
 */
#include "base/user_message.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelvora {
namespace {

std::vector<std::string> shown;

void RecordShown(std::string_view text) {
    // A view does not own its characters, so the list keeps a string copy.
    shown.emplace_back(text);
}

TEST(UserMessage, InstalledHandlerReceivesTheTextAndNothingGoesToStandardError) {
    shown.clear();
    InstallUserMessageHandler(&RecordShown);
    ::testing::internal::CaptureStderr();
    ShowUserMessage("Parameter file larger than audio file!");
    ShowUserMessage("second");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Removed before the checks, so that no later test inherits it.
    InstallUserMessageHandler(nullptr);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Parameter file larger than audio file!", "second"}));
    EXPECT_EQ(err, "");
}

TEST(UserMessage, WithoutAHandlerTheTextGoesToStandardError) {
    shown.clear();
    InstallUserMessageHandler(nullptr);
    ::testing::internal::CaptureStderr();
    ShowUserMessage("Music spectrogram is incompatible with the current array's number of points.");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Music spectrogram is incompatible with the current array's number of points.\n");
    EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace kelvora
