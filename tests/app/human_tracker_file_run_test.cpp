// The real executable reading a human-tracker file with command 33014 (no
// menu item sends it; the script does) while an eight-channel array recording
// shows its room map. A file that cannot be read clears the area below the
// top panels, the room map's place included, and says in the status bar which
// file could not be read; a readable file leaves the room map standing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/array_run_fixture.h"
#include "array/array_signal_generator.h"
#include "base/ui_codes.h"
#include "platform/gdi/bitmap.h"
#include "support/program_run.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

constexpr char kSetpriv[] = "/usr/bin/setpriv";

// A rectangle of the view in a picture of the window, and what it holds.
struct PictureArea {
    int left = 0, top = 0, width = 0, height = 0;

    // The count of pixels of colour c.
    int Count(const gdi::Bitmap& picture, gdi::Colour c) const {
        int n = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) n += picture.GetPixel(x, y) == c;
        return n;
    }
    // The count of pixels that differ between two pictures.
    int Differing(const gdi::Bitmap& a, const gdi::Bitmap& b) const {
        int n = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) n += a.GetPixel(x, y) != b.GetPixel(x, y);
        return n;
    }
};

// The view's rectangle `key` of a dump moved into the window's picture.
PictureArea AreaOf(const std::string& dump, const std::string& key) {
    const std::vector<int> view = testing::DumpedNumbers(dump, "view");
    const std::vector<int> r = testing::DumpedNumbers(dump, key);
    if (view.size() != 4 || r.size() < 4) return {};
    return {view[0] + r[0], view[1] + r[1], r[2], r[3]};
}

struct TrackerFileCase {
    const char* name;
    bool readable;
};

class HumanTrackerFileRun : public ::testing::TestWithParam<TrackerFileCase> {
  protected:
    void SetUp() override {
        testing::ConfigureArrayRun(program_, program_.Path() + "param/", "data/rec/");
        program_.Write("config/roomgeometry.txt",
                       "-3000 -3000 0\n-3000 3000 0\n3000 3000 2500\n3000 -3000 0\n");
        testing::ArrayChannels x(8, std::vector<double>(16000, 0.0));
        testing::AddWhiteNoise(x, 300.0, 1);
        testing::WriteArrayChannels(program_, "data/rec/", testing::ToInt16(x));
    }

    ProgramCopy program_{KELVORA_EXECUTABLE};
};

TEST_P(HumanTrackerFileRun, OnlyAFileThatCannotBeReadClearsTheAreaBelowThePanels) {
    const TrackerFileCase& c = GetParam();
    const std::string track = program_.Write("data/rec/people.txt", "id\ttime\n");
    std::string environment;
    if (!c.readable) {
        fs::permissions(track, fs::perms::none);
        // Root reads any file: the run then goes without the capabilities that allow it.
        if (geteuid() == 0) {
            if (!fs::exists(kSetpriv))
                GTEST_SKIP() << "root cannot be refused a file without " << kSetpriv;
            environment =
                std::string(kSetpriv) + " --bounding-set -dac_override,-dac_read_search -- env";
        }
    }
    const std::string script = "answer file " + (program_ / "data/rec/rec-c01.wav") + "\ncommand " +
                               std::to_string(kIdOpenMicArray) +
                               "\nwait-idle\npng before.png\ndump before.txt\nanswer file " +
                               track + "\ncommand " + std::to_string(kIdOpenHumanTrackerFile) +
                               "\npng after.png\ndump after.txt\nclose\n";
    // The environment's last word, "env", runs the rest of the command line.
    const ProgramRun run = program_.RunScript(script, environment);
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
    EXPECT_NE(run.log.find(track), std::string::npos) << "the dialog took the file\n" << run.log;

    const std::string before = TempFolder::Read(program_ / "before.txt");
    const std::string after = TempFolder::Read(program_ / "after.txt");
    const PictureArea room = AreaOf(before, "room rect");
    const PictureArea wave = AreaOf(before, "panel rect\twaveform");
    ASSERT_GT(room.width, 20) << before;
    ASSERT_GT(room.height, 20) << before;
    ASSERT_GT(wave.width, 20) << before;
    gdi::Bitmap first, second;
    ASSERT_TRUE(first.LoadPng(program_ / "before.png"));
    ASSERT_TRUE(second.LoadPng(program_ / "after.png"));
    const gdi::Colour white = gdi::Rgb(255, 255, 255);
    ASSERT_GT(room.Count(first, white), room.width * room.height / 2) << "the room map's field";

    const std::string status = testing::DumpedStatus(after);
    if (c.readable) {
        EXPECT_EQ(room.Differing(first, second), 0);
        EXPECT_EQ(status.find("Can't"), std::string::npos) << status;
        return;
    }
    // The room map's place holds the view's background alone; the panels above stay.
    const gdi::Colour background = second.GetPixel(room.left, room.top);
    EXPECT_NE(background, white);
    EXPECT_EQ(room.Count(second, background), room.width * room.height);
    EXPECT_EQ(wave.Differing(first, second), 0);
    EXPECT_NE(status.find("Can't read the human tracker file"), std::string::npos) << status;
    EXPECT_NE(status.find(track), std::string::npos) << status;
}

INSTANTIATE_TEST_SUITE_P(BothReads, HumanTrackerFileRun,
                         ::testing::Values(TrackerFileCase{"Unreadable", false},
                                           TrackerFileCase{"Readable", true}),
                         [](const ::testing::TestParamInfo<TrackerFileCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kelvora
