// The real executable opening an eight-channel array recording through
// "Open Mic Array file": the ring geometry lies in the recording's config
// folder (a folder whose name holds a space), and stored results lie in the
// parameter folder. The title names the recording's first channel, the room
// panel and the direction lines are on, and the source panel shows a marker
// at each stored azimuth.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/array_run_fixture.h"
#include "app/global_records.h"
#include "array/core/mic_array.h"
#include "array/files/array_open.h"
#include "array/files/array_recording.h"
#include "base/ui_codes.h"
#include "platform/gdi/bitmap.h"
#include "support/program_run.h"
#include "support/split_text.h"
#include "view/array_results_fixture.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::SplitText;
using testing::TempFolder;

// The fields after `key` of the dump line that starts with it (tab-separated).
std::vector<std::string> DumpFields(const std::string& dump, const std::string& key) {
    for (const std::string& line : SplitText(dump, '\n')) {
        std::vector<std::string> f = SplitText(line, '\t');
        if (!f.empty() && f[0] == key) return {f.begin() + 1, f.end()};
    }
    return {};
}

class OpenArraysRun : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ConfigureArrayRun(program, paramDir, "data/rec 1/", {{"[angle step]", "20"}});
        for (int c = 1; c <= 8; ++c) {
            char name[32];
            std::snprintf(name, sizeof name, "rec-c%02d.wav", c);
            const std::string sox = "sox -n -r 16000 -b 16 '" + folder + name + "' synth 1 sine " +
                                    std::to_string(300 + 50 * c) + " vol 0.3";
            ASSERT_EQ(std::system(sox.c_str()), 0);
        }
    }

    // Loading the recording here filled the analysis records of this process
    // (one per channel); the tests that run after this one in the same
    // process expect them as before any recording was opened.
    void TearDown() override { testing::ResetOpenedRecords(kAnalysisRecords); }

    // Loads the recording in this process, as the program will, and stores
    // one source in each block b >= 1 at 10 b degrees. Returns the block count.
    int StoreResults() {
        GlobalRecords records;
        std::string path = folder + "rec-c01.wav";
        if (ReadMicArrayFiles(path, 0, 0, -1, paramDir) <= 0) return 0;
        numArrays = 1;
        const int blocks = myMicArray[0].nstotal / myMicArray[0].BLOCK_LENGTH;
        std::vector<int> counts(static_cast<size_t>(blocks), 1);
        counts[0] = 0;
        const int written = kelvora::testing::WriteStoredArrayResults(0, paramDir, counts);
        ReleaseMicArrays();
        return written == 0 ? blocks : 0;
    }

    ProgramCopy program{KELVORA_EXECUTABLE};
    const std::string folder = program / "data/rec 1/";
    const std::string paramDir = program / "pa ram/";
};

TEST_F(OpenArraysRun, AnEightChannelRecordingShowsItsPanelsAndStoredSources) {
    const int blocks = StoreResults();
    ASSERT_GE(blocks, 6);
    const std::string script = "answer file " + folder + "rec-c01.wav\ncommand " +
                               std::to_string(kIdOpenMicArray) +
                               "\nwait-idle\npng shown.png\ndump dump.txt\nclose\n";
    const ProgramRun run = program.RunScript(script, "TZ=Asia/Tokyo");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
    EXPECT_EQ(run.log.find("no such file"), std::string::npos) << run.log;

    const std::string dump = TempFolder::Read(program / "dump.txt");
    EXPECT_EQ(DumpFields(dump, "title"), std::vector<std::string>{folder + "rec-c01.wav"}) << dump;
    // Nothing is loading (8 channels) and no error is shown: the status is the idle prompt.
    EXPECT_EQ(dump.find("status\tLoading"), std::string::npos) << dump;
    EXPECT_EQ(run.log.find("Can't open mic array files"), std::string::npos) << run.log;
    for (const char* on : {"panel room", "panel direction lines", "panel soundloc",
                           "panel detected sources", "panel music spectrogram"})
        EXPECT_EQ(DumpFields(dump, on), std::vector<std::string>{"1"}) << on << "\n" << dump;
    EXPECT_EQ(DumpFields(dump, "panel masked spectrogram"), std::vector<std::string>{"0"});

    // The panel in the picture: the view's origin plus the panel's place in it.
    const std::vector<std::string> view = DumpFields(dump, "view");
    const std::vector<std::string> rect = DumpFields(dump, "soundloc rect");
    ASSERT_EQ(view.size(), 4u) << dump;
    ASSERT_EQ(rect.size(), 4u) << dump;
    const int left = std::stoi(view[0]) + std::stoi(rect[0]);
    const int top = std::stoi(view[1]) + std::stoi(rect[1]);
    const int w = std::stoi(rect[2]);
    const int h = std::stoi(rect[3]);
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 40);
    gdi::Bitmap picture;
    ASSERT_TRUE(picture.LoadPng(program / "shown.png"));
    // Block b's column is at b / blocks of the width; +a degrees lies a / 360
    // of the height above the middle. Blocks 1 .. 8 (10 .. 80 degrees) stay
    // off the grid lines at 0 and +-90 degrees; none has a marker below the middle.
    for (int b = 1; b <= 8 && b < blocks; ++b) {
        const int x = left + b * w / blocks;
        const int above = top + h / 2 - 10 * b * h / 360;
        const int below = top + h / 2 + 10 * b * h / 360;
        EXPECT_GE(testing::BlackAround(picture, x, above), 4) << "block " << b;
        EXPECT_EQ(testing::BlackAround(picture, x, below), 0) << "block " << b;
    }
}

}  // namespace
}  // namespace kelvora
