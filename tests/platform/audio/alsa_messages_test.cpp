// The ALSA library's own messages reach standard error only when asked for.
#include "platform/audio/alsa_messages.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <string>

namespace kelvora::audio {
namespace {

TEST(AlsaMessages, ReachStandardErrorOnlyWhenAsked) {
    detail::InstallLibraryMessageHandler();
    struct Case {
        bool show;
        const char* expected;  // "" for nothing at all
    };
    for (const Case c :
         {Case{false, ""},
          Case{true, "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM kv_none\n"},
          Case{false, ""}}) {
        SCOPED_TRACE(c.show);
        ShowLibraryMessages(c.show);
        EXPECT_EQ(LibraryMessagesShown(), c.show);
        ::testing::internal::CaptureStderr();
        // As the library reports a PCM name its configuration lacks.
        snd_lib_error("pcm.c", 2666, "snd_pcm_open_noupdate", 0, "Unknown PCM %s", "kv_none");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
    }
    // The library's error text follows the message when it names one.
    ShowLibraryMessages(true);
    ::testing::internal::CaptureStderr();
    snd_lib_error("conf.c", 10, "snd_config_load", -ENOENT, "cannot open %s", "x.conf");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ALSA lib conf.c:10:(snd_config_load) cannot open x.conf: " +
                  std::string(snd_strerror(-ENOENT)) + "\n");
    ShowLibraryMessages(false);
}

}  // namespace
}  // namespace kelvora::audio
