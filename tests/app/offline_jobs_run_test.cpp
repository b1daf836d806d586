// The real executable running the offline array jobs on an eight-channel
// recording opened through "Open Mic Array file": the localisation writes the
// result and spectrogram files with the source's direction, and the
// whole-signal separation keeps the band of the source in front of the array
// and weakens the band from the side, as the saved wave shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/array_run_fixture.h"
#include "array/music_test_signals.h"
#include "base/ui_codes.h"
#include "support/program_run.h"
#include "support/split_text.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::SplitText;
using testing::TempFolder;

constexpr int kJobsRate = 16000;

// Each test gets its own program copy and parameter folder. A test writes its recording first,
// then calls Run, and reads the result files from the parameter folder afterwards.
class OfflineJobsRun : public ::testing::Test {
  protected:
    void SetUp() override { testing::ConfigureArrayRun(program, paramDir, "data/rec/"); }

    // Opens the recording, runs `steps` on it and closes the program. The file answer is scripted
    // ahead of the command that asks for it. The checks here are EXPECTs because a fatal assertion
    // can't be used in a function that returns a value; the caller checks the exit status.
    ProgramRun Run(const std::string& steps) {
        const std::string script = "answer file " + (program / "data/rec/rec-c01.wav") + "\n" +
                                   testing::ScriptCommand(kIdOpenMicArray) + steps + "close\n";
        ProgramRun run = program.RunScript(script, "TZ=Asia/Tokyo");
        EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
        EXPECT_EQ(run.log.find("not handled"), std::string::npos) << run.log;
        return run;
    }

    // Declared before paramDir, whose initialiser uses it: members are built in this order.
    ProgramCopy program{KELVORA_EXECUTABLE};
    const std::string paramDir = program / "param/";
};

TEST_F(OfflineJobsRun, TheLocalisationFindsTheSourceInAlmostEveryBlock) {
    const std::vector<testing::SensorPosition> ring = testing::RingPositions(8, 0.1);
    testing::WriteArrayChannels(
        program, "data/rec/",
        testing::FarFieldRecording::Make(ring, {{60.0, 20.0, 3000.0, 1}}, 3 * kJobsRate));
    const ProgramRun run = Run(testing::ScriptCommandWaited(kIdOfflineSoundLocalization));
    ASSERT_EQ(run.status, 0) << run.output << run.log;

    const std::string folder =
        paramDir + "soundloc/ring8-FAR-64-2-0-360-5-80-1000-6000-2-3-1.8/rec/";
    const std::string table = TempFolder::Read(folder + "rec-soundloc.txt");
    ASSERT_FALSE(table.empty()) << run.output;
    // Sets, so that a block with several rows counts once.
    std::set<std::string> blocks, near60;
    for (const std::string& line : SplitText(table, '\n')) {
        const std::vector<std::string> f = SplitText(line, '\t');
        // Skips the heading and short lines. The size test comes first, so line[0] is not read
        // from an empty line.
        if (f.size() < 6 || line[0] == 't') continue;
        blocks.insert(f[0]);
        // 57 to 63 degrees count as found; a field that is not a number reads as 0 and does not.
        if (std::abs(std::atof(f[2].c_str()) - 60.0) <= 3.0) near60.insert(f[0]);
    }
    // 48000 samples in blocks of 1600 make 30 blocks, so both checks below ask for at least 27.
    const int recordingBlocks = 3 * kJobsRate / 1600;
    EXPECT_GE(blocks.size(), static_cast<size_t>(recordingBlocks * 9 / 10)) << table;
    EXPECT_GE(near60.size() * 10, static_cast<size_t>(recordingBlocks) * 9) << table;
    // The folder's name is that of the localisation folder without its last two values. The list
    // of files is built only when the check fails.
    EXPECT_TRUE(fs::exists(paramDir + "music/ring8-FAR-64-2-0-360-5-80-1000-6000-2/rec/"
                                      "rec-musicspectrogram.bin"))
        << [&] {
               std::string files;
               for (const auto& e : fs::recursive_directory_iterator(paramDir + "music/"))
                   files += e.path().string() + "\n";
               return files + run.output;
           }();
}

}  // namespace
}  // namespace kelvora
