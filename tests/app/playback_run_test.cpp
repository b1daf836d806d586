// The real executable playing a recording through PortAudio, on an ALSA
// configuration of this test's own whose default device writes what it is
// given into a file: a recording opened with "Open wave" and played with Play
// Selection in continuous mode reaches the device sample for sample.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "support/alsa_quoted.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The bytes of the "data" chunk of a RIFF wave.
std::string DataChunk(const std::string& bytes) {
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

class PlaybackRun : public ::testing::Test {
  protected:
    void SetUp() override {
        exe = tmp / "kelvora";
        fs::copy_file(KELVORA_EXECUTABLE, exe);
        fs::create_directories(tmp / "T/tmp");
        fs::create_directories(tmp / "D");
        T = tmp / "T/";
        D = tmp / "D/";
        tmp.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + T +
                      "tmp/\n[load parameters]\n0\n"
                      "[play continuous mode]\n1\n[audio player delay]\n0\n");
        // The default PCM is a file PCM over a null PCM, which takes samples
        // as fast as they come.
        tmp.Write("T/asound.conf",
                  "pcm.kvnull { type null }\n"
                  "pcm.!default { type file slave.pcm \"kvnull\" file " +
                      testing::AlsaQuoted(T + "out-%c-%r-%b.raw") + " format \"raw\" }\n");
        std::string cmd = "sox -n -r 16000 -b 16 '" + D + "tone.wav' synth 1 sine 440";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Runs the program with the script. ALSA splits its path
    // list at blanks and colons, which the temporary folder may hold, so the
    // configuration is handed over as an open descriptor.
    int Run(const std::string& script) {
        tmp.Write("ui.txt", script);
        std::string cmd =
            "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_AUDIO=portaudio "
            "ALSA_CONFIG_PATH=/proc/self/fd/9 KELVORA_UI_SCRIPT='" +
            tmp.Path() + "ui.txt' '" + exe + "' 9<'" + T + "asound.conf' >'" + tmp.Path() +
            "out.txt' 2>&1";
        int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    TempFolder tmp;
    std::string exe;
    std::string T;
    std::string D;
};

TEST_F(PlaybackRun, AnOpenedRecordingPlaysWholeInContinuousMode) {
    const std::string script = "answer file " + D + "tone.wav\nanswer cancel\ncommand " +
                               std::to_string(kIdOpenWave) + "\ncommand " +
                               std::to_string(kIdPlaySelection) + "\nwait 300\nclose\n";
    ASSERT_EQ(Run(script), 0) << TempFolder::Read(tmp / "out.txt");
    const std::string played = TempFolder::Read(T + "out-1-16000-16.raw");
    const std::string data = DataChunk(TempFolder::Read(D + "tone.wav"));
    ASSERT_EQ(data.size(), 32000u);
    EXPECT_EQ(played.size(), data.size()) << TempFolder::Read(tmp / "out.txt");
    EXPECT_TRUE(played == data);
}

}  // namespace
}  // namespace kelvora
