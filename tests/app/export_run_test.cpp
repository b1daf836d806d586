// The real executable exporting the selection of the recording it opened and
// one small wave per label segment, driven by a UI script.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::TempFolder;

class ExportRun : public testing::VowelRecordingRun {
  protected:
    void SetUp() override {
        VowelRecordingRun::SetUp();
        std::filesystem::create_directories(T / "out");
        std::filesystem::create_directories(T / "param");
        T.Write("config/config-kelvora.txt",
                "[tempdir]\n" + T.Path() + "tmp/\n[load parameters]\n0\n[wavoutdir]\n" + T.Path() +
                    "out/\n[paramdir]\n" + T.Path() + "param/\n");
    }
    // The samples of a wave file with a 44-byte header, and whether the
    // header's data size counts exactly the bytes after it.
    static std::vector<int16_t> Samples(const std::string& path, bool& sizeMatches) {
        const std::string bytes = TempFolder::Read(path);
        sizeMatches = false;
        if (bytes.size() < 44) return {};
        uint32_t declared = 0;
        std::memcpy(&declared, bytes.data() + 40, 4);
        sizeMatches = declared == bytes.size() - 44;
        std::vector<int16_t> v((bytes.size() - 44) / 2);
        std::memcpy(v.data(), bytes.data() + 44, v.size() * 2);
        return v;
    }
    static std::vector<int16_t> Recording(int first, int last) {
        const std::vector<int16_t> all = testing::VowelRecordingSamples();
        return std::vector<int16_t>(all.begin() + first, all.begin() + last + 1);
    }
};

TEST_F(ExportRun, MiniWavesOfTheLabelSegmentsAndTheSelectionAsAWave) {
    ASSERT_EQ(Run("wait-idle\nanswer ok\ncommand " + std::to_string(kIdSaveMiniWaveFiles) +
                  "\nanswer file " + T / "out/sel.wav" + "\ncommand " +
                  std::to_string(kIdSaveSelectionWav) + "\nwait-idle\nclose\n"),
              0)
        << Output();
    const std::string log = ScriptLog();
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;

    // One wave per segment of the tier the start opened, in "[wavoutdir]".
    EXPECT_NE(log.find("3 wav files saved in " + T / "out/."), std::string::npos) << log;
    bool sizeMatches = false;
    EXPECT_EQ(Samples(T / "out/v-c01-1.0000-2.5000.wav", sizeMatches), Recording(16000, 40000));
    EXPECT_TRUE(sizeMatches);
    EXPECT_EQ(Samples(T / "out/v-c01-0.0000-1.0000.wav", sizeMatches).size(), 16001u);

    // The workspace's selection, 1.5 to 2.5 s, proposed by its times in the
    // recording's own folder.
    EXPECT_NE(log.find("name=\"v-c01-1.500-2.500.wav\""), std::string::npos) << log;
    EXPECT_EQ(Samples(T / "out/sel.wav", sizeMatches), Recording(24000, 40000));
    EXPECT_TRUE(sizeMatches);
}

}  // namespace
}  // namespace kelvora
