// A view in its frame that plays through the recording sound backend, whose
// streams keep what they played, on a clock the tests step.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "paint/state/view_globals.h"
#include "platform/audio/recording_device.h"
#include "platform/clock/clock.h"
#include "platform/recording_fixture.h"
#include "view/commands/audio_player.h"
#include "view/view_fixture.h"

namespace kelvora::testing {

// 16-bit little-endian bytes as samples.
inline std::vector<int16_t> SamplesOf(const std::string& bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

class PlaybackTest : public ViewTest {
  protected:
    void SetUp() override {
        audio::recording::Clear();
        audioPlayer.Construct();
        ViewTest::SetUp();
    }
    void TearDown() override {
        audioPlayer->StopPlayback();
        playing = 0;
        ViewTest::TearDown();
        audioPlayer.Destroy();
        audio::recording::Clear();
    }

    // Moves the clock and waits until the streams have caught up.
    void Step(int ms) {
        clock.Advance(ms);
        ASSERT_TRUE(audio::recording::WaitIdle());
    }
    static size_t Streams() { return audio::recording::KeptOutputs().size(); }
    // What stream i played, after every block had time to play.
    std::vector<int16_t> Played(size_t i) {
        Step(5000);
        auto kept = audio::recording::KeptOutputs();
        return i < kept.size() ? SamplesOf(kept[i].bytes) : std::vector<int16_t>{};
    }

    ScopedEnv backend{"KELVORA_AUDIO", "recording"};
    clock::ManualClock clock{1000};
};

}  // namespace kelvora::testing
