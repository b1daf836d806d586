/*
 * Checks what a view sets up when it opens, from the path rules for companion files to the
 * records, label tiers and controls that result. The path tests call their functions directly,
 * without a window. The start-file tests write a configuration and waves made by sox into
 * temporary folders, then attach a view to a new frame and inspect it. Records and tiers are
 * global, so they are reset before each opening test, and configuration and data files must exist
 * before the view is attached.
 */
#include "view/window/initial_update.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "base/worker_registry.h"
#include "paint/state/view_globals.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"
#include "view/view_fixture.h"
#include "view/window/kelvora_view.h"

namespace kelvora {
namespace {

using testing::TempFolder;
using testing::ViewTest;

// The pair list doesn't exist here, so the endings of the name alone decide. "c01" and "-L" show
// that an ending may be the whole name, while "01", "gg" and "L" are shorter than any ending and
// give no path.
TEST(CompanionPath, SuffixesNameTheCompanionAndShortNamesNeverMatch) {
    struct Case {
        const char* base;
        const char* companion;  // after the folder "D/"; "" none
    } cases[] = {
        {"x-c01", "x-c02.wav"},
        {"x-c02", "x-c01.wav"},
        {"c01", "c02.wav"},
        {"take-egg", "take.wav"},
        {"take.egg", "take.wav"},
        {"s-L", "s-R.wav"},
        {"s-R", "s-L.wav"},
        {"-L", "-R.wav"},
        {"01", ""},
        {"gg", ""},
        {"L", ""},
        {"plain", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string path = CompanionPath("D/", c.base, "wav", "/nonexistent/pairs.txt");
        // An empty companion stands for an empty path, without even the folder.
        EXPECT_EQ(path, *c.companion ? std::string("D/") + c.companion : std::string()) << c.base;
    }
}

TEST(CompanionPath, PairListGivesThePartnerOfEitherField) {
    TempFolder tmp;
    const std::string list =
        tmp.Write("pairs.txt", "c.wav d.wav 3 4 more\r\na.wav  b.wav\nb.wav z.wav\n");
    // This starts out false and is handed over again in the "raw" call, which must set it back
    // from true to false. The calls in between leave it out, as the argument is optional.
    bool fromList = false;
    // The second line of the list gives "b.wav" although two blanks separate its fields. The
    // lookup of "d" below uses the first line, where the further fields and the carriage return
    // play no part.
    EXPECT_EQ(CompanionPath("F/", "a", "wav", list, &fromList), "F/b.wav");
    EXPECT_TRUE(fromList);
    EXPECT_EQ(CompanionPath("F/", "b", "wav", list), "F/a.wav");  // the first line wins
    EXPECT_EQ(CompanionPath("F/", "d", "wav", list), "F/c.wav");
    EXPECT_EQ(CompanionPath("F/", "a", "raw", list, &fromList), "");  // the extension counts
    EXPECT_FALSE(fromList);
    EXPECT_EQ(FindPairPartner(list, "A.wav"), "");  // case-sensitive
}

// The last four characters are replaced: "x-c01" keeps "x" and gains "-text.ctr". "-c1" is too
// short, and the last four of "x-c0" begin with "x", so both give an empty path.
TEST(ChannelTextLabelPath, OnlyAFourCharacterEndingThatBeginsWithDashC) {
    EXPECT_EQ(ChannelTextLabelPath("D/", "x-c01"), "D/x-text.ctr");
    EXPECT_EQ(ChannelTextLabelPath("D/", "-c01"), "D/-text.ctr");
    EXPECT_EQ(ChannelTextLabelPath("D/", "-c1"), "");
    EXPECT_EQ(ChannelTextLabelPath("D/", "x-c0"), "");
    EXPECT_EQ(ChannelTextLabelPath("D/", ""), "");
}

class NoStartFileTest : public ViewTest {};

// The base fixture opens its view without a start file, so these are the values the window set-up
// alone leaves behind.
TEST_F(NoStartFileTest, OnlyTheWindowIsSetUp) {
    EXPECT_EQ(view->selection.start + view->selection.end + view->viewStart + view->viewEnd, 0);
    EXPECT_EQ(nSignal, 1);
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(segListTier[39998], -2);
    EXPECT_EQ(segListTier[39999], -1);
    // YYYYMMDD-hhmmss
    ASSERT_EQ(runStamp.size(), 15u);
    // Position 8 is the dash between date and time; the other 14 must be digits. The length is
    // asserted first because the loop knows no other layout.
    for (size_t i = 0; i < runStamp.size(); ++i)
        EXPECT_TRUE(i == 8 ? runStamp[i] == '-' : runStamp[i] >= '0' && runStamp[i] <= '9')
            << runStamp;
    // A bitmap reports its width before it has any pixels, so the size can be checked without
    // drawing.
    for (const gdi::Bitmap& b : view->memBitmaps) {
        EXPECT_EQ(b.Width(), 4096);
        EXPECT_FALSE(b.IsAllocated());  // nothing drew into them
    }
    struct Spin {
        int id, first, last, pos;
    } spins[] = {{1401, 1, 13, 2},   {1402, 84, 12, 81}, {1403, 84, 12, 33}, {1405, 100, -200, -50},
                 {1408, 960, 0, 60}, {1411, -1, 1, 0},   {1415, 40, 80, 48}};
    // The limits come back in the order they were set, not sorted: spin 1402 gives first = 84 and
    // last = 12, with its position 81 between them.
    for (const Spin& s : spins) {
        int first = 0, last = 0;
        view->PanelSpin(s.id).GetRange(first, last);
        EXPECT_EQ(first, s.first) << s.id;
        EXPECT_EQ(last, s.last) << s.id;
        EXPECT_EQ(view->PanelSpin(s.id).GetPos(), s.pos) << s.id;
    }
    EXPECT_EQ(view->panelScrollBar.GetScrollInfo().min, -6000);
    EXPECT_EQ(view->textCells[0][0].GetCharFormat().heightTwips, view->textHeight * 8);
    // A twip is a twentieth of a point, so 220 means 11 points.
    EXPECT_EQ(view->InfoField(1620).GetCharFormat().heightTwips, 220);
}

// A frame whose view opens a start file, with the program folder's own
// configuration and waves made by sox.
class StartFileTest : public ::testing::Test {
  protected:
    // This fixture doesn't derive from ViewTest, so it resets the global records and tiers itself.
    // The program folder is set first because the view looks for its configuration there. The
    // stereo test writes 1 instead of this 0 to get its load threads.
    void SetUp() override {
        sys::SetProgramDir(program_.Path());
        testing::ResetOpenedRecords();
        nLabelTiers = 0;
        Config("[load parameters]\n0\n");
    }
    // Closing the frame ends the view and its load threads while the temporary folders still
    // exist. The pointer in view dangles from here on.
    void TearDown() override { frame.reset(); }

    // Call it before Open, since the view takes its settings while it is being attached.
    void Config(const std::string& extra) {
        program_.Write("config/config-kelvora.txt",
                       "[tempdir]\n" + program_.Path() + "tmp/\n" + extra);
        program_.Write("tmp/.keep", "");  // an existing folder, not "temp/" in the current folder
    }
    // A wave made by sox in the data folder: "sox -n [options] file synth ...".
    std::string Sox(const std::string& name, const std::string& synth,
                    const std::string& options = "") {
        const std::string path = data_ / name;
        // A name may hold a subfolder, as "f.x/solo.wav" does, and sox doesn't create it.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The options follow the defaults, so a later "-b 24" overrides "-b 16". The quotes keep a
        // path with blanks in one piece.
        const std::string cmd = "sox -n -r 16000 -b 16 " + options + " '" + path + "' " + synth;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return path;
    }
    void Open(StartKind kind, const std::string& folder, const std::string& base,
              const std::string& ext) {
        // The start file holds just kind, folder and extension; the view takes the base name from
        // record 0, so it must be there before the view is attached.
        myFeatExtr[0].wavBase = base;
        frame = std::make_unique<ui::FrameWindow>();
        ASSERT_TRUE(frame->Create("Kelvora V.21"));
        frame->ShowWindow(true);
        auto v = std::make_unique<CKelvoraView>();
        // This has to precede SetView, which hands the view to the frame and opens the file. The
        // frame owns the view afterwards, and the raw pointer kept below lasts only as long as the
        // frame.
        v->startFile = {kind, folder, ext};
        frame->SetView(std::move(v));
        view = static_cast<CKelvoraView*>(frame->View());
    }

    // Members are destroyed in reverse order, so the folders, declared before the frame, outlive
    // it even if TearDown doesn't run.
    TempFolder program_;
    TempFolder data_;
    std::unique_ptr<ui::FrameWindow> frame;
    CKelvoraView* view = nullptr;
};

// Each record holds its own channel in samples and the other one's in samples2. Two different
// tones are needed, as equal channels would also pass the comparisons; differ confirms that they
// aren't equal.
TEST_F(StartFileTest, StereoFileGivesRecordOneTheRightChannelAndBothLoadThreadsAreJoined) {
    Config("[load parameters]\n1\n");
    Sox("st.wav", "synth 1 sine 300 sine 500", "-c 2");
    Open(kStartWave, data_.Path(), "st", "wav");
    const FeatExtr& r0 = myFeatExtr[0];
    const FeatExtr& r1 = myFeatExtr[1];
    ASSERT_EQ(r0.nChannels, 2);
    ASSERT_EQ(r1.nstotal, 16000);
    EXPECT_EQ(r1.wavBase, "st-R");
    EXPECT_EQ(r1.nChannels, 1);
    bool differ = false;
    for (int i = 0; i < 16000; ++i) {
        ASSERT_EQ(r1.samples2[i], r0.samples[i]) << i;  // the left channel as its second
        ASSERT_EQ(r0.samples2[i], r1.samples[i]) << i;
        differ = differ || r0.samples[i] != r1.samples[i];
    }
    EXPECT_TRUE(differ);
    // The ids are copied because the view is gone after the reset, when the registry is asked
    // about them.
    const WorkerId first = view->loadThread;
    const WorkerId second = view->loadThread2;
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "Loading parameters...");
    frame.reset();  // the view's end stops and joins them
    EXPECT_FALSE(WorkerRunning(first));
    EXPECT_FALSE(WorkerRunning(second));
    EXPECT_EQ(RegisteredWorkerCount(), 0);
}

// No "name.ctr" is written, so the label argument merely supplies the base name, and no tier is
// opened.
TEST_F(StartFileTest, LabelFileArgumentOpensTheWaveOfTheSameName) {
    Sox("name.wav", "synth 1 sine 200");
    Open(kStartLabel, data_.Path(), "name", "ctr");
    EXPECT_EQ(myFeatExtr[0].wavExt, "wav");
    EXPECT_EQ(myFeatExtr[0].nstotal, 16000);
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(frame->GetWindowText(), data_.Path() + "name.wav");
    EXPECT_EQ(view->showWaveform, 1);
}

// At 16000 samples a second, 40 s are 640000 samples, of which the view shows the first 25 * 16000
// = 400000.
TEST_F(StartFileTest, LongRecordingWithoutWorkspaceShowsTwentyFiveSeconds) {
    Sox("long.wav", "synth 40 sine 200");
    Open(kStartWave, data_.Path(), "long", "wav");
    EXPECT_EQ(myFeatExtr[0].nstotal, 640000);
    EXPECT_EQ(view->viewStart, 0);
    EXPECT_EQ(view->viewEnd, 400000);
    EXPECT_EQ(view->viewLength, 400000);
    EXPECT_EQ(view->selection.start + view->selection.end, 0);
}

// The partner is half as long, 8000 samples, and is filled up to 16000. Sample 100 lies in its
// real part, so a value other than 0 there shows that the wave was read and not just padded.
TEST_F(StartFileTest, PairListPartnerBecomesTheSecondSignalAndRecordOne) {
    program_.Write("config/database-pair-wavlist.txt", "a.wav b.wav\n");
    Sox("a.wav", "synth 1 sine 200");
    Sox("b.wav", "synth 0.5 sine 700");
    Open(kStartWave, data_.Path(), "a", "wav");
    const FeatExtr& r0 = myFeatExtr[0];
    const FeatExtr& r1 = myFeatExtr[1];
    EXPECT_EQ(r0.wavBase, "a");
    EXPECT_EQ(r0.wavBase2, "b");
    EXPECT_EQ(r1.wavBase, "b");
    EXPECT_EQ(r1.nChannels, 1);
    EXPECT_EQ(r1.nstotal, 16000);  // padded to record 0's length
    EXPECT_NE(r1.samples[100], 0);
    EXPECT_EQ(r0.samples2[100], r1.samples[100]);
}

// The name matches no ending and there is no pair list, so record 1 keeps the empty state from
// SetUp. The dot in the folder's name must not disturb the file name.
TEST_F(StartFileTest, WithoutAPartnerNothingElseIsRead) {
    Sox("f.x/solo.wav", "synth 1 sine 200");
    Open(kStartWave, data_.Path() + "f.x/", "solo", "wav");
    EXPECT_EQ(myFeatExtr[0].nChannels, 1);
    EXPECT_TRUE(myFeatExtr[0].wavBase2.empty());
    EXPECT_EQ(myFeatExtr[1].nChannels, 0);
    EXPECT_EQ(myFeatExtr[1].nstotal, 0);
}

// The base name "x-c01" leads to "x-text.ctr" in the same folder. The tier written here is a local
// one, so the global tier checked below can only have come from the file.
TEST_F(StartFileTest, ChannelFileOpensItsTextTierInTheEditPanels) {
    Sox("x-c01.wav", "synth 1 sine 200");
    LabelTier tier;
    tier.Allocate(4);
    tier.InsertLabel(0.0f, 1.0f, 0, "x-c01");
    tier.text1[0] = "a";
    std::string ctr = data_ / "x-text.ctr";
    ASSERT_EQ(tier.WriteCtrFile(ctr, 0, 0), 0);
    Open(kStartWave, data_.Path(), "x-c01", "wav");
    ASSERT_EQ(nLabelTiers, 1);
    EXPECT_EQ(curLabelTier, 0);
    EXPECT_EQ(labelTiers[0].labelFolder, data_.Path());
    EXPECT_EQ(view->showEditPanels, 1);
    EXPECT_EQ(view->tierPanelCount, 1);
    EXPECT_EQ(view->textCells[0][0].GetWindowText(), "a");
    EXPECT_FALSE(view->textCells[0][0].GetWindowRect().IsEmpty());
    EXPECT_EQ(myFeatExtr[1].nChannels, 0);  // x-c02.wav does not exist
}

TEST_F(StartFileTest, UnreadableStartFileIsNamedInTheStatusBarAndOnStandardError) {
    Sox("three.wav", "synth 0.1 sine 200", "-c 3");
    Sox("deep.wav", "synth 0.1 sine 200", "-b 24");
    struct Case {
        const char* base;
        const char* reason;
    } cases[] = {{"missing", "No such file or directory"},
                 {"three", "3 channels (1 or 2 are read)"},
                 {"deep", "24-bit samples (16-bit PCM is read)"}};
    // Each case gets its own frame and its own capture, which must start before Open to catch the
    // message. The same line has to appear in both places, and record 0 stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        ::testing::internal::CaptureStderr();
        Open(kStartWave, data_.Path(), c.base, "wav");
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string line = "Can't read " + data_.Path() + c.base + ".wav: " + c.reason;
        EXPECT_EQ(frame->StatusText(ui::kPaneMessage), line);
        EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
        EXPECT_EQ(myFeatExtr[0].nChannels, 0);
        frame.reset();
    }
}

// The ending "-c01" makes the view look for "y-c02.wav". Its absence is reported, but record 0
// still opens.
TEST_F(StartFileTest, MissingCompanionOfAChannelRecordingIsReportedOnce) {
    Sox("y-c01.wav", "synth 0.2 sine 200");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Open(kStartWave, data_.Path(), "y-c01", "wav");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Can't open wavefile!");
    const std::string line =
        "Can't read " + data_.Path() + "y-c02.wav: No such file or directory\n";
    // This must be an ASSERT: without a match, find returns npos, and npos + 1 wraps to 0. The
    // next search starts one character past the first match, so finding nothing there proves a
    // single report.
    ASSERT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << err;
    EXPECT_EQ(myFeatExtr[0].nChannels, 1);
    EXPECT_EQ(myFeatExtr[1].nChannels, 0);
}

}  // namespace
}  // namespace kelvora
