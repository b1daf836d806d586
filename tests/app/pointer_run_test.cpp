// The real executable selecting with the mouse and playing through PortAudio
// on an ALSA configuration of this test's own, whose default device writes
// what it is given into a file: a right click and a left click on the
// waveform mark the stretch between them, and Play Selection plays exactly it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "support/alsa_quoted.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::DumpedClientRight;
using testing::DumpedColumn;
using testing::DumpedPanels;
using testing::DumpedRect;
using testing::TempFolder;

class PointerRun : public testing::VowelRecordingRun {
  protected:
    void SetUp() override {
        VowelRecordingRun::SetUp();
        T.Write("config/config-kelvora.txt", "[tempdir]\n" + T.Path() +
                                                 "tmp/\n[load parameters]\n0\n"
                                                 "[audio player delay]\n0\n");
        // The default PCM is a file PCM over a null PCM, which takes samples
        // as fast as they come.
        T.Write("asound.conf",
                "pcm.kvnull { type null }\n"
                "pcm.!default { type file slave.pcm \"kvnull\" file " +
                    testing::AlsaQuoted(T.Path() + "out-%c-%r-%b.raw") + " format \"raw\" }\n");
    }

    // Runs the program on rec/v-c01.wav with `script` on the real PortAudio
    // path. ALSA splits its path list at blanks and colons, which the
    // temporary folder may hold, so the configuration goes in as a descriptor.
    int RunPlaying(const std::string& script) {
        T.Write("ui.txt", script);
        const std::string cmd =
            "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_AUDIO=portaudio "
            "ALSA_CONFIG_PATH=/proc/self/fd/9 KELVORA_UI_SCRIPT='" +
            T.Path() + "ui.txt' '" + exe + "' '" + T.Path() + "rec/v-c01.wav' 9<'" + T.Path() +
            "asound.conf' >'" + T.Path() + "out.txt' 2>&1";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

TEST_F(PointerRun, ARightAndALeftClickMarkTheStretchThatPlays) {
    // Where the panels lie: the program's column, and the box beside the
    // waveform one row below its top.
    ASSERT_EQ(RunPlaying("wait-idle\ndump dump.txt\nclose\n"), 0) << Output();
    const std::string dump = TempFolder::Read(T / "dump.txt");
    const gdi::Rect box = DumpedRect(dump, 1603);
    ASSERT_FALSE(box.IsEmpty()) << dump;
    const DumpedColumn panels = DumpedPanels(dump);
    ASSERT_GT(panels.width, 0) << dump;
    const int left = panels.left, width = panels.width;
    const int zeroLine = box.top - 1 + 40;
    const int x1 = left + width / 4;
    const int x2 = left + width / 2;
    // The sample under a column of the view 0..47999, as the program takes it.
    auto sample = [&](int x) {
        const float v = static_cast<float>(x - left) / static_cast<float>(width) * 47999.0f;
        return static_cast<int>(v + 0.5f);
    };

    const std::string script = "wait-idle\ndump dump.txt\nclick " + std::to_string(x2) + " " +
                               std::to_string(zeroLine) + " right\nclick " + std::to_string(x1) +
                               " " + std::to_string(zeroLine) + "\ncommand " +
                               std::to_string(kIdPlaySelection) + "\nwait 300\nclose\n";
    ASSERT_EQ(RunPlaying(script), 0) << Output();
    EXPECT_NE(ScriptLog().find("done\n"), std::string::npos) << ScriptLog();

    const std::string played = TempFolder::Read(T / "out-1-16000-16.raw");
    const std::vector<int16_t> samples = testing::VowelRecordingSamples();
    const int s1 = sample(x1);
    const int s2 = sample(x2);
    ASSERT_LT(s1, s2);
    const std::string expected(reinterpret_cast<const char*>(samples.data() + s1),
                               static_cast<size_t>(s2 - s1) * 2);
    EXPECT_EQ(played.size(), expected.size()) << Output();
    EXPECT_TRUE(played == expected);
}

}  // namespace
}  // namespace kelvora
