// The real executable playing a recording through PortAudio, on an ALSA
// configuration of this test's own whose default device writes what it is
// given into a file: a recording opened with "Open wave" and played whole,
// from the cursor in continuous mode or as the whole-signal selection, reaches
// the device sample for sample. A default device that cannot be opened is
// named in the status bar, and the view stays stopped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "platform/gdi/bitmap.h"
#include "support/alsa_quoted.h"
#include "support/temp_folder.h"
#include "vowel_recording_fixture.h"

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
        fs::create_directories(tmp / "D");
        T = tmp / "T/";
        D = tmp / "D/";
        std::string cmd = "sox -n -r 16000 -b 16 '" + D + "tone.wav' synth 1 sine 440";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The default PCM is a file PCM over a null PCM, which takes samples
        // as fast as they come.
        tmp.Write("T/asound.conf",
                  "pcm.kvnull { type null }\n"
                  "pcm.!default { type file slave.pcm \"kvnull\" file " +
                      testing::AlsaQuoted(T + "out-%c-%r-%b.raw") + " format \"raw\" }\n");
        WriteConfig(1);
    }

    // The main configuration, with "[play continuous mode]" `continuous`, and
    // an empty temporary folder (no workspace of an earlier run).
    void WriteConfig(int continuous) {
        fs::remove_all(T + "tmp");
        fs::create_directories(T + "tmp");
        tmp.Write("config/config-kelvora.txt", "[tempdir]\n" + T +
                                                   "tmp/\n[load parameters]\n0\n"
                                                   "[play continuous mode]\n" +
                                                   std::to_string(continuous) +
                                                   "\n[audio player delay]\n0\n");
    }
    // Runs the program with the script (and `args` on its command line). ALSA
    // splits its path list at blanks and colons, which the temporary folder
    // may hold, so the configuration is handed over as an open descriptor.
    int Run(const std::string& script, const std::string& args = "") {
        tmp.Write("ui.txt", script);
        // In the test's folder, where the extraction writes its parameter files.
        std::string cmd = "cd '" + tmp.Path() +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY "
                          "QT_QPA_PLATFORM=offscreen KELVORA_AUDIO=portaudio "
                          "ALSA_CONFIG_PATH=/proc/self/fd/9 KELVORA_UI_SCRIPT='" +
                          tmp.Path() + "ui.txt' '" + exe + "' " + args + " 9<'" + T +
                          "asound.conf' >'" + tmp.Path() + "out.txt' 2>&1";
        int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    TempFolder tmp;
    std::string exe;
    std::string T;
    std::string D;
};

TEST_F(PlaybackRun, AnOpenedRecordingPlaysWholeSampleForSample) {
    const std::string open = "answer file " + D + "tone.wav\nanswer cancel\ncommand " +
                             std::to_string(kIdOpenWave) + "\n";
    const std::string play = "command " + std::to_string(kIdPlaySelection) + "\nwait 300\nclose\n";
    struct Case {
        int continuous;
        std::string script;
    };
    const Case cases[] = {
        // From the cursor (at the start) to the end of the signal.
        {1, open + play},
        // The selection of the whole signal, which ends on its last sample.
        {0, open + "command " + std::to_string(kIdSelectWholeSignal) + "\n" + play},
    };
    const std::string data = DataChunk(TempFolder::Read(D + "tone.wav"));
    ASSERT_EQ(data.size(), 32000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.continuous);
        WriteConfig(c.continuous);
        fs::remove(T + "out-1-16000-16.raw");
        ASSERT_EQ(Run(c.script), 0) << TempFolder::Read(tmp / "out.txt");
        const std::string played = TempFolder::Read(T + "out-1-16000-16.raw");
        EXPECT_EQ(played.size(), data.size()) << TempFolder::Read(tmp / "out.txt");
        EXPECT_TRUE(played == data);
    }
}

TEST_F(PlaybackRun, ADeviceThatCannotBeOpenedIsNamedAndTheViewStaysStopped) {
    // The only device stands on a PCM that does not exist.
    tmp.Write("T/asound.conf", "pcm.!default { type plug slave.pcm \"kvmissing\" }\n");
    WriteConfig(0);
    const std::string select = "command " + std::to_string(kIdSelectWholeSignal) + "\n";
    const std::string play = "command " + std::to_string(kIdPlaySelection) + "\n";
    ASSERT_EQ(
        Run(select + "wait 300\npng before.png\n" + play +
                "wait 400\ndump failed.txt\npng after.png\n" + play + "dump again.txt\nclose\n",
            "'" + D + "tone.wav'"),
        0)
        << TempFolder::Read(tmp / "out.txt");
    const std::string prefix = "status\tCan't open the audio output: ";
    for (const char* dump : {"failed.txt", "again.txt"}) {
        const std::string text = TempFolder::Read(tmp / dump);
        const size_t at = text.find(prefix);
        ASSERT_NE(at, std::string::npos) << dump << "\n" << text;
        EXPECT_GT(text.find('\n', at), at + prefix.size()) << text;  // a reason follows
    }
    // Stopped: no play cursor ran over the panels and the time line stayed
    // (the value boxes at the right and the status bar at the bottom are
    // controls of their own, drawn when they like).
    gdi::Bitmap before, after;
    ASSERT_TRUE(before.LoadPng(tmp / "before.png"));
    ASSERT_TRUE(after.LoadPng(tmp / "after.png"));
    ASSERT_EQ(before.Width(), after.Width());
    ASSERT_EQ(before.Height(), after.Height());
    constexpr int kStatusBarRows = 30;
    const int boxesLeft = testing::DumpedRect(TempFolder::Read(tmp / "failed.txt"), 1603).left;
    ASSERT_GT(boxesLeft, 100);
    int changed = 0;
    for (int y = 0; y < before.Height() - kStatusBarRows; ++y) {
        for (int x = 0; x < boxesLeft; ++x)
            changed += before.GetPixel(x, y) != after.GetPixel(x, y);
    }
    EXPECT_EQ(changed, 0);
}

// A sequence that cannot open the device says so at once and does not stay
// playing: pressed again (after another text took the status bar) it tries
// the device again and says so again, where a sequence still playing would
// only stop.
TEST_F(PlaybackRun, ASequenceThatCannotOpenTheDeviceIsNamedAndEnds) {
    tmp.Write("T/asound.conf", "pcm.!default { type plug slave.pcm \"kvmissing\" }\n");
    WriteConfig(0);
    const std::string sequence = "command " + std::to_string(kIdPlayModeSequence) + "\n";
    const std::string otherText = "command " + std::to_string(kIdFrameFeatureExtraction) +
                                  "\nwait-status \"Parameter extraction finished.\" 20000\n";
    ASSERT_EQ(Run("wait 300\n" + sequence + "dump first.txt\n" + otherText + "dump other.txt\n" +
                      sequence + "dump again.txt\nclose\n",
                  "'" + D + "tone.wav'"),
              0)
        << TempFolder::Read(tmp / "out.txt");
    const std::string prefix = "status\tCan't open the audio output: ";
    for (const char* dump : {"first.txt", "again.txt"}) {
        const std::string text = TempFolder::Read(tmp / dump);
        const size_t at = text.find(prefix);
        ASSERT_NE(at, std::string::npos) << dump << "\n" << text;
        EXPECT_GT(text.find('\n', at), at + prefix.size()) << text;  // a reason follows
    }
    EXPECT_EQ(TempFolder::Read(tmp / "other.txt").find(prefix), std::string::npos);
}

}  // namespace
}  // namespace kelvora
