// The real executable laying out its panels and the displays below them: after
// each switch (spectrogram, frame display, every panel through the extraction,
// video, pose data, an array recording's maps and its localisation) no control
// or picture of the displays stands over a panel,
// and the videos and the skeletons share the room below without growing the
// window past the screen. The mel-cepstrum panel of a recording extracted
// while it was shown equals a fresh repaint of the same view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/array_run_fixture.h"
#include "array/music_test_signals.h"
#include "base/ui_codes.h"
#include "dated_recording_run.h"
#include "platform/gdi/bitmap.h"
#include "support/pose_records.h"
#include "support/program_run.h"
#include "support/video_clips.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

// A named rectangle of a dump.
struct Named {
    std::string name;
    gdi::Rect rect;
};

// The dump lines "KIND\tNAME\tleft\ttop\twidth\theight".
std::vector<Named> DumpedRects(const std::string& dump, const std::string& kind) {
    std::vector<Named> rects;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(kind + "\t", 0) != 0) continue;
        std::istringstream cells(line.substr(kind.size() + 1));
        std::string name;
        int x = 0, y = 0, w = 0, h = 0;
        if (std::getline(cells, name, '\t') && cells >> x >> y >> w >> h)
            rects.push_back({name, gdi::RectAt(x, y, w, h)});
    }
    return rects;
}

// The frame display's spins and value boxes.
constexpr int kFrameDisplayControls[] = {1410, 1412, 1413, 1414, 1415,
                                         1613, 1614, 1615, 1616, 1617};

// Every frame-display control and every picture of `dump` against every
// panel, and the pictures against each other.
void ExpectNothingOverAPanel(const std::string& dump, const std::string& step) {
    SCOPED_TRACE(step);
    const std::vector<Named> panels = DumpedRects(dump, "panel rect");
    ASSERT_FALSE(panels.empty()) << dump;
    std::vector<Named> displays = DumpedRects(dump, "picture rect");
    for (int id : kFrameDisplayControls) {
        const gdi::Rect r = testing::DumpedRect(dump, id);
        if (!r.IsEmpty()) displays.push_back({"control " + std::to_string(id), r});
    }
    for (const Named& d : displays) {
        for (const Named& p : panels)
            EXPECT_TRUE(gdi::Intersect(d.rect, p.rect).IsEmpty())
                << d.name << " over " << p.name << "\n"
                << dump;
    }
    const std::vector<Named> pictures = DumpedRects(dump, "picture rect");
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_TRUE(gdi::Intersect(pictures[i].rect, pictures[j].rect).IsEmpty())
                << pictures[i].name << " over " << pictures[j].name << "\n"
                << dump;
    }
}

bool HasRect(const std::string& dump, const std::string& kind, const std::string& name) {
    for (const Named& r : DumpedRects(dump, kind)) {
        if (r.name == name) return true;
    }
    return false;
}

// The panel `name` of `dump`; empty when it is not listed.
gdi::Rect PanelRectNamed(const std::string& dump, const std::string& name) {
    for (const Named& r : DumpedRects(dump, "panel rect")) {
        if (r.name == name) return r.rect;
    }
    return {};
}

// Every one of `names` among the `kind` lines of `dump`.
void ExpectRects(const std::string& dump, const std::string& step, const std::string& kind,
                 const std::vector<std::string>& names) {
    for (const std::string& name : names)
        EXPECT_TRUE(HasRect(dump, kind, name)) << step << " " << name << "\n" << dump;
}

// A dump a run took after a step, and the rectangles it must hold by then.
struct LayoutStep {
    const char* step;
    const char* file;
    std::vector<std::string> names;
};

class DisplayLayoutRun : public ::testing::Test {
  protected:
    // The configuration of a dated-recording run with `more` settings after it.
    void Configure(const std::string& more) {
        program_.Write("config/config-kelvora.txt",
                       "[tempdir]\n" + program_.Path() + "tmp/\n[load parameters]\n0\n" + more);
    }
    std::string Open() const {
        return "answer file " + recording_ + "\nanswer cancel\n" +
               testing::ScriptCommandWaited(kIdOpenWave);
    }
    ProgramRun Run(const std::string& script) {
        return program_.RunScript(script + "close\n", "TZ=Asia/Tokyo");
    }
    std::string Dump(const std::string& name) const { return TempFolder::Read(program_ / name); }

    ProgramCopy program_{KELVORA_EXECUTABLE};
    std::string recording_ = testing::MakeDatedRecording(program_);
};

// Switched on one after another, each with the layout of the window at once
// (no click in between).
TEST_F(DisplayLayoutRun, SwitchedPanelsKeepTheFrameDisplayBelowThem) {
    ASSERT_FALSE(recording_.empty());
    Configure(
        "[panel pitch]\n1\n[panel power]\n1\n[panel autocorr]\n1\n[panel mcepspec]\n1\n"
        "[panel frame]\n0\n[panel spec]\n0\n");
    const ProgramRun run =
        Run(Open() + testing::ScriptCommandWaited(kIdFrame) + "dump frame.txt\n" +
            testing::ScriptCommandWaited(kIdSpectrogram) + "dump spectrogram.txt\n" +
            testing::ScriptCommandWaited(kIdFrameFeatureExtraction) +
            "wait-status \"Parameter extraction finished.\" 20000\n"
            "dump every.txt\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    const LayoutStep steps[] = {
        {"frame display on", "frame.txt", {"waveform"}},
        {"spectrogram on", "spectrogram.txt", {"waveform", "spectrogram 0"}},
        {"every panel on",
         "every.txt",
         {"waveform", "f0", "autocorrelation", "power", "spectrogram 0", "mcep spectrogram"}},
    };
    for (const auto& s : steps) {
        const std::string dump = Dump(s.file);
        ExpectRects(dump, s.step, "panel rect", s.names);
        EXPECT_FALSE(testing::DumpedRect(dump, 1617).IsEmpty()) << s.step << dump;
        ExpectNothingOverAPanel(dump, s.step);
    }
}

// The video of the recording's camera (which switches the frame display off;
// it is switched on again), then the skeletons of its pose data beside it:
// below the panels and the frame display, side by side, and the window no
// taller than the screen.
TEST_F(DisplayLayoutRun, VideoAndSkeletonsShareTheRoomBelowThePanels) {
    ASSERT_FALSE(recording_.empty());
    ASSERT_TRUE(testing::SharedVideoClips().made) << "ffmpeg could not make the clips";
    Configure("[panel spec]\n1\n");
    fs::create_directories(program_ / "data/video1a/20240102");
    fs::copy_file(testing::SharedVideoClips().lossless,
                  program_ / "data/video1a/20240102/101500.avi");
    constexpr int kStart = 1704158100;  // 2024-01-02 10:15:00 in Tokyo
    std::string pose;
    for (int i = 0; i < 50; ++i)
        pose += testing::PoseRecordBytes(kStart + i / 5, 200 * (i % 5), i, 0, {}, 18);
    program_.Write("data/rec1/joint1c/20240102/101500-pose.bin", pose);

    const ProgramRun run =
        Run(testing::ScriptCommandWaited(kIdVideo) + Open() +
            testing::ScriptCommandWaited(kIdFrame) + "dump video.txt\nanswer cancel\n" +
            testing::ScriptCommandWaited(kIdReadCudaPose) + "dump pose.txt\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    const LayoutStep steps[] = {
        {"video on", "video.txt", {"frame display", "video 0"}},
        {"pose read", "pose.txt", {"frame display", "video 0", "skeletons"}},
    };
    for (const auto& s : steps) {
        const std::string dump = Dump(s.file);
        ExpectRects(dump, s.step, "picture rect", s.names);
        ExpectNothingOverAPanel(dump, s.step);
        const std::vector<int> screen = testing::DumpedNumbers(dump, "screen");
        ASSERT_EQ(screen.size(), 2u) << dump;
        EXPECT_LE(screen[1], screen[0]) << s.step << ": the window is taller than the screen";
    }
}

// The mel-cepstrum panel computed while the extraction was filling its tracks
// is computed anew at the end: the picture after the extraction equals the
// one a later layout paints from the same tracks.
TEST_F(DisplayLayoutRun, TheMelCepstrumPanelAfterExtractionEqualsAFreshRepaint) {
    // A minute, shown whole: the extraction is still filling its tracks when
    // the panel is first painted.
    Configure("[panel mcepspec]\n1\n[panel spec]\n1\n[panel time interval]\n-1\n");
    recording_ = program_ / "data/rec1/minute.wav";
    const std::string sox = "sox -n -r 16000 -b 16 '" + recording_ + "' synth 60 sine 300";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    const ProgramRun run = Run(Open() + testing::ScriptCommandWaited(kIdFrameFeatureExtraction) +
                               "wait-status \"Parameter extraction finished.\" 20000\n"
                               "png extracted.png\ndump extracted.txt\n" +
                               testing::ScriptCommandWaited(kIdFrame) +
                               testing::ScriptCommandWaited(kIdFrame) + "png fresh.png\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    const std::string dump = Dump("extracted.txt");
    const gdi::Rect panel = PanelRectNamed(dump, "mcep spectrogram");
    ASSERT_FALSE(panel.IsEmpty()) << dump;
    const std::vector<int> view = testing::DumpedNumbers(dump, "view");
    ASSERT_EQ(view.size(), 4u) << dump;
    gdi::Bitmap extracted, fresh;
    ASSERT_TRUE(extracted.LoadPng(program_ / "extracted.png"));
    ASSERT_TRUE(fresh.LoadPng(program_ / "fresh.png"));
    int differ = 0, dark = 0;
    for (int y = panel.top; y < panel.bottom; ++y) {
        for (int x = panel.left; x < panel.right; ++x) {
            const gdi::Colour a = extracted.GetPixel(view[0] + x, view[1] + y);
            differ += a != fresh.GetPixel(view[0] + x, view[1] + y);
            dark += gdi::RedOf(a) < 128;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(dark, 0) << "the panel shows no envelope";
}

// An eight-channel ring recording of one talker at azimuth 60 degrees, with
// the sound-localisation map and the room map on, localised offline to its
// end: the window says so, the source panel shows the talker's markers up to
// the recording's last blocks, and both maps stand below the panels (and
// below the frame display once that is on), clear of them and of each other.
TEST(ArrayDisplayLayoutRun, ALocalisedRecordingShowsItsMarkersToTheEndAndItsMapsBelowThePanels) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    testing::ConfigureArrayRun(program, program / "param/", "data/rec/", {{"[max_nos]", "1"}});
    program.Write("config/roomgeometry.txt",
                  "-3000 -2500 0\n-3000 2500 0\n3000 2500 3000\n3000 -2500 0\n");
    constexpr int kRate = 16000, kSeconds = 6, kBlockLength = 1600;
    testing::WriteArrayChannels(
        program, "data/rec/",
        testing::FarFieldRecording::Make(testing::RingPositions(8, 0.1), {{60.0, 20.0, 3000.0, 1}},
                                         kSeconds * kRate));
    const ProgramRun run = program.RunScript(
        "answer file " + (program / "data/rec/rec-c01.wav") + "\n" +
            testing::ScriptCommandWaited(kIdOpenMicArray) +
            testing::ScriptCommandWaited(kIdSoundLocFrame) + "dump opened.txt\ncommand " +
            std::to_string(kIdOfflineSoundLocalization) +
            "\nwait-status \"Sound localization finished\" 120000\nwait-idle\n"
            "png localised.png\ndump localised.txt\n" +
            testing::ScriptCommandWaited(kIdFrame) + "dump frame.txt\nclose\n",
        "TZ=Asia/Tokyo");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
    const int blocks = kSeconds * kRate / kBlockLength;

    const LayoutStep steps[] = {
        {"opened, map on", "opened.txt", {"waveform", "spectrogram 0"}},
        {"localised", "localised.txt", {"waveform", "spectrogram 0", "soundloc 0"}},
        {"frame display on", "frame.txt", {"waveform", "spectrogram 0", "soundloc 0"}},
    };
    for (const auto& s : steps) {
        const std::string dump = TempFolder::Read(program / s.file);
        ExpectRects(dump, s.step, "panel rect", s.names);
        ExpectRects(dump, s.step, "picture rect", {"soundloc map", "room"});
        ExpectNothingOverAPanel(dump, s.step);
    }

    const std::string dump = TempFolder::Read(program / "localised.txt");
    EXPECT_NE(dump.find("status\tSound localization finished: " + std::to_string(blocks) +
                        " blocks, " + std::to_string(blocks) + " sources."),
              std::string::npos)
        << dump;
    // The talker's markers in the last quarter of the source panel: +a degrees
    // lies a / 360 of the height above the middle; nothing at -60 degrees.
    const gdi::Rect panel = PanelRectNamed(dump, "soundloc 0");
    ASSERT_FALSE(panel.IsEmpty()) << dump;
    const std::vector<int> view = testing::DumpedNumbers(dump, "view");
    ASSERT_EQ(view.size(), 4u) << dump;
    gdi::Bitmap picture;
    ASSERT_TRUE(picture.LoadPng(program / "localised.png"));
    const int w = panel.Width(), h = panel.Height() - 1;
    const int middle = view[1] + panel.top + h / 2;
    constexpr int kReach = 3;  // a marker a pixel off the block's column is found
    int marked = 0, counted = 0;
    for (int b = blocks * 3 / 4; b < blocks; ++b, ++counted) {
        const int x = view[0] + panel.left + b * w / blocks;
        marked += testing::BlackAround(picture, x, middle - 60 * h / 360, kReach) >= 4;
        EXPECT_EQ(testing::BlackAround(picture, x, middle + 60 * h / 360, kReach), 0)
            << "block " << b;
    }
    EXPECT_GE(marked * 10, counted * 9) << marked << " of " << counted << " blocks marked";
}

}  // namespace
}  // namespace kelvora
