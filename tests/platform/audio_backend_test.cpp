/*
 * Tests how the audio backend is chosen from the KELVORA_AUDIO variable and the stored device
 * setting. Both are process-wide, so a case sets the two afresh before it asks for the backend.
 */
#include "platform/audio/audio_backend.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "recording_fixture.h"

namespace kelvora::audio {
namespace {

using kelvora::testing::ScopedEnv;

// An empty variable counts as unset, but an unknown name in it selects null at once and does not
// fall back to the setting. Names are compared by case, so "Null" is unknown, while blanks and a
// carriage return around a setting are dropped.
TEST(AudioBackend, EnvironmentWinsOverTheSettingAndUnknownNamesSelectNull) {
    struct Case {
        const char* env;  // null: unset
        const char* setting;
        Backend chosen;
        int stderrLines;
    };
    const Case cases[] = {
        {nullptr, "", Backend::kPortAudio, 0},
        {"", "", Backend::kPortAudio, 0},
        {nullptr, "portaudio", Backend::kPortAudio, 0},
        {nullptr, "null", Backend::kNull, 0},
        {nullptr, " recording\r", Backend::kRecording, 0},
        {"recording", "null", Backend::kRecording, 0},
        {"null", "recording", Backend::kNull, 0},
        {"portaudio", "null", Backend::kPortAudio, 0},
        {"bogus", "recording", Backend::kNull, 1},
        {nullptr, "Null", Backend::kNull, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "KELVORA_AUDIO " << (c.env ? c.env : "(unset)")
                                          << ", setting \"" << c.setting << "\"");
        ScopedEnv env("KELVORA_AUDIO", c.env);
        SetDeviceSetting(c.setting);
        ::testing::internal::CaptureStderr();
        // Asked twice, as every open asks: an unknown name is said once.
        Backend first = ChosenBackend();
        Backend second = ChosenBackend();
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(first, c.chosen);
        EXPECT_EQ(second, c.chosen);
        // One line at most, although the backend was asked for twice.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.stderrLines) << said;
    }
    // The setting outlives the test, so it is cleared for those that follow.
    SetDeviceSetting("");
}

TEST(AudioBackend, KeepsTheSettingWithoutSurroundingBlanks) {
    SetDeviceSetting("  null \r");
    EXPECT_EQ(DeviceSetting(), "null");
    SetDeviceSetting("");
    EXPECT_EQ(DeviceSetting(), "");
}

}  // namespace
}  // namespace kelvora::audio
