// Tests on the recording sound backend, stepped by a manual clock.
//
//   class MyTest : public RecordingAudioTest {};
//   TEST_F(MyTest, ...) { out.Open(...); Step(10); ... }
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/audio/recording_device.h"
#include "platform/clock/clock.h"

namespace kelvora::testing {

// Sets an environment variable for the life of the object and restores the
// value it had.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

class RecordingAudioTest : public ::testing::Test {
  protected:
    RecordingAudioTest() { audio::recording::Clear(); }
    ~RecordingAudioTest() override { audio::recording::Clear(); }

    // Moves the clock by `ms` and waits until the streams have caught up.
    void Step(int ms) {
        clock.Advance(ms);
        ASSERT_TRUE(audio::recording::WaitIdle());
    }

    ScopedEnv backend{"KELVORA_AUDIO", "recording"};
    clock::ManualClock clock{1000};
};

}  // namespace kelvora::testing
