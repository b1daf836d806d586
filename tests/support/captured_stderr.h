// Standard error of a test body, for checking the lines a module prints.
//
//   CapturedStderr err;
//   ... code under test ...
//   EXPECT_EQ(CountOf(err.Take(), "refused peer"), 1u);
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace kelvora::testing {

class CapturedStderr {
  public:
    CapturedStderr() { ::testing::internal::CaptureStderr(); }
    ~CapturedStderr() {
        if (!taken_) ::testing::internal::GetCapturedStderr();
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    // Everything written since construction; ends the capture.
    std::string Take() {
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

  private:
    bool taken_ = false;
};

// How often `part` occurs in `text` (overlapping occurrences counted).
inline size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace kelvora::testing
