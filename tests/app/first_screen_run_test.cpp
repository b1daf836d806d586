// The real executable with the shipped configuration, as a new user meets it:
// the first screen shows the whole recording at once with whole value boxes,
// the status bar tells what was loaded and what was left out, and a recording
// at another rate is analysed at its own rate.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "paint/pure_colours.h"
#include "platform/gdi/bitmap.h"
#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

using testing::kBlack;
using testing::kWhite;

// A control of the dump: its place in the view and its text.
struct Control {
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
    int Bottom() const { return y + height; }
};

// What a dump holds: the status text, where the view and the status bar lie
// in the frame's picture, and the shown controls by id.
struct Dump {
    std::string status;
    int viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    int statusBarTop = 0;
    int panelsLeft = 0, panelsWidth = 0;  // the column the panels were painted in
    std::map<int, Control> controls;
};

Dump ReadDump(const std::string& path) {
    Dump d;
    for (const std::string& line : testing::SplitText(TempFolder::Read(path), '\n')) {
        const std::vector<std::string> f = testing::SplitText(line, '\t');
        if (f.size() >= 2 && f[0] == "status") d.status = f[1];
        if (f.size() == 5 && f[0] == "view") {
            d.viewX = std::stoi(f[1]);
            d.viewY = std::stoi(f[2]);
            d.viewWidth = std::stoi(f[3]);
            d.viewHeight = std::stoi(f[4]);
        }
        if (f.size() == 2 && f[0] == "statusbar") d.statusBarTop = std::stoi(f[1]);
        if (f.size() == 3 && f[0] == "panels") {
            d.panelsLeft = std::stoi(f[1]);
            d.panelsWidth = std::stoi(f[2]);
        }
        // An empty text leaves the line's last field out.
        if ((f.size() == 5 || f.size() == 6) && std::isdigit(static_cast<unsigned char>(f[0][0]))) {
            d.controls[std::stoi(f[0])] = Control{std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]),
                                                  std::stoi(f[4]), f.size() == 6 ? f[5] : ""};
        }
    }
    return d;
}

// Black pixels in the frame's picture within columns x0..x1-1 and rows y0..y1-1.
int BlackPixels(const gdi::Bitmap& png, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, png.Height()); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, png.Width()); ++x) {
            n += png.GetPixel(x, y) == kBlack;
        }
    }
    return n;
}

// The first row from y0 on (before y1) holding a white run of at least `run`
// pixels: the inside of a label tier's box; -1 when there is none.
int WhiteRunRow(const gdi::Bitmap& png, int y0, int y1, int run) {
    for (int y = std::max(y0, 0); y < std::min(y1, png.Height()); ++y) {
        int longest = 0, current = 0;
        for (int x = 0; x < png.Width(); ++x) {
            current = png.GetPixel(x, y) == kWhite ? current + 1 : 0;
            longest = std::max(longest, current);
        }
        if (longest >= run) return y;
    }
    return -1;
}

// Runs copies of the executable with the shipped configuration, its folders
// moved into the test's own folder.
class FirstScreenRun : public ::testing::Test {
  protected:
    void SetUp() override {
        exe = T / "kelvora";
        fs::copy_file(KELVORA_EXECUTABLE, exe);
        fs::create_directories(T / "config");
        for (const auto& entry : fs::directory_iterator(KELVORA_SOURCE_DIR "/config")) {
            fs::copy_file(entry.path(), T / ("config/" + entry.path().filename().string()));
        }
        config = TempFolder::Read(T / "config/config-kelvora.txt");
        fs::create_directories(T / "tmp");
        SetConfig("tempdir", T / "tmp/");
        fs::create_directories(T / "D");
        D = T / "D/";
    }

    // Replaces the value of "[key]" in the configuration.
    void SetConfig(const std::string& key, const std::string& value) {
        const std::string tag = "[" + key + "]\n";
        const size_t at = config.find(tag);
        ASSERT_NE(at, std::string::npos) << key;
        const size_t start = at + tag.size();
        const size_t end = config.find('\n', start);
        config.replace(start, end - start, value);
        T.Write("config/config-kelvora.txt", config);
    }

    void Sox(const std::string& arguments) {
        const std::string cmd = "sox -n -b 16 " + arguments;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // A label file of `rows` labels 1 ms apart.
    std::string WriteLongLabelFile(const std::string& name, int rows) {
        std::string text = "dir\tti\ttf\ttext1\t\n";
        for (int i = 0; i < rows; ++i) {
            text += "x\t" + std::to_string(i * 0.0001) + "\t" +
                    std::to_string(i * 0.0001 + 0.00005) + "\tl" + std::to_string(i) + "\t\n";
        }
        return T.Write("D/" + name, text);
    }

    int Run(const std::string& script, const std::string& argument) {
        T.Write("ui.txt", script);
        // In the test's folder: the shipped configuration writes parameter
        // files into the current one.
        const std::string cmd = "cd '" + T.Path() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "
                                "KELVORA_UI_SCRIPT='" +
                                T.Path() + "ui.txt' '" + exe + "' '" + argument + "' >'" +
                                T.Path() + "out.txt' 2>&1";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string Output() const { return TempFolder::Read(T / "out.txt"); }

    TempFolder T;
    std::string exe;
    std::string config;
    std::string D;
};

// Half a second after the start, the ruler, the waveform with both bound
// boxes and (for a channel recording) the label tier are on the screen, whole
// and above the status bar.
TEST_F(FirstScreenRun, TheFirstScreenShowsEveryPanelWhole) {
    Sox("-r 16000 '" + D + "x-c01.wav' synth 2 square 100 vol 0.5");
    Sox("-r 16000 '" + D + "x-c02.wav' synth 2 sine 200");
    T.Write("D/x-text.ctr", "dir\tti\ttf\ttext1\t\nx-c01\t0.2\t1.2\ta\t\n");
    struct Case {
        const char* name;
        std::string recording;
        bool tier;
    };
    const Case cases[] = {
        {"the sample recording", KELVORA_SOURCE_DIR "/samples/sample.wav", false},
        {"a channel recording with its text tier", D + "x-c01.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run("wait 500\npng a.png\ndump a.txt\nclose\n", c.recording), 0) << Output();
        const Dump d = ReadDump(T / "a.txt");
        ASSERT_GT(d.statusBarTop, 0);
        EXPECT_LE(d.viewY + d.viewHeight, d.statusBarTop);
        ASSERT_EQ(d.controls.count(1003), 1u);
        ASSERT_EQ(d.controls.count(1603), 1u);
        ASSERT_EQ(d.controls.count(1604), 1u);
        const Control& upper = d.controls.at(1603);
        const Control& lower = d.controls.at(1604);
        // The bound boxes whole inside the view, right of the panels, and
        // their texts.
        ASSERT_GT(d.panelsWidth, 0);
        for (const Control* box : {&upper, &lower}) {
            EXPECT_GT(box->x, d.panelsLeft + d.panelsWidth);
            EXPECT_LE(box->x + box->width, d.viewWidth);
            EXPECT_LE(box->Bottom(), d.viewHeight);
        }
        EXPECT_EQ(upper.text, "16383");
        EXPECT_EQ(lower.text, "-16384");

        gdi::Bitmap png;
        ASSERT_TRUE(png.LoadPng(T / "a.png"));
        const int left = d.viewX + 40;
        const int right = d.viewX + upper.x - 20;
        // The ruler's ticks (four pixels long) under the time bar, at least five.
        const int rulerTop = d.viewY + d.controls.at(1003).Bottom();
        EXPECT_GE(BlackPixels(png, left, right, rulerTop, rulerTop + 20), 5 * 4);
        // The waveform between its bound boxes, its lowest rows included.
        const int waveTop = d.viewY + upper.y;
        const int waveBottom = d.viewY + lower.Bottom();
        EXPECT_LT(waveBottom, d.statusBarTop);
        EXPECT_GT(BlackPixels(png, left, right, waveTop, waveBottom), 500);
        EXPECT_GT(BlackPixels(png, left, right, waveBottom - 12, waveBottom), 20);
        // The tier's white box below the waveform.
        const int tierRow = WhiteRunRow(png, waveBottom, d.statusBarTop, 300);
        if (c.tier) {
            EXPECT_GT(tierRow, waveBottom);
        } else {
            EXPECT_EQ(tierRow, -1);
        }
    }
}

// The status bar's texts come and go with the work they name: without
// stored parameters it says, within a second of the start, where F0 and power
// come from (never that a loading finished); the extraction started from the
// tool bar is told finished within a second of its end, not at the next 6 s
// tick, and then the F0 and power panels are on. The script fails (and the
// program ends with status 1) when a text does not come in time.
TEST_F(FirstScreenRun, StatusTextsComeAndGoWithTheirWork) {
    Sox("-r 16000 '" + D + "a.wav' synth 1 sine 300");
    const std::string noParameters =
        "\"Frame level Acoustic Parameter Extraction\" (tool-bar button 2)";
    const std::string extract = "command " + std::to_string(kIdFrameFeatureExtraction) + "\n";
    ASSERT_EQ(Run("wait-status \"(tool-bar button 2)\" 1000\ndump a.txt\n" + extract +
                      "wait-status \"Parameter extraction finished.\" 2500\ndump b.txt\nclose\n",
                  D + "a.wav"),
              0)
        << Output() << TempFolder::Read(T / "ui.txt");
    const Dump d = ReadDump(T / "a.txt");
    EXPECT_NE(d.status.find(noParameters), std::string::npos) << d.status;
    EXPECT_EQ(d.status.find("Loading parameters"), std::string::npos) << d.status;
    const Dump after = ReadDump(T / "b.txt");
    EXPECT_EQ(after.status.find("Calculating parameters"), std::string::npos) << after.status;
    // The extraction the text points to shows what it says: F0 and power,
    // which nothing showed before.
    const std::string before = TempFolder::Read(T / "a.txt");
    const std::string extracted = TempFolder::Read(T / "b.txt");
    for (const char* panel : {"panel f0\t", "panel power\t"}) {
        EXPECT_NE(before.find(panel + std::string("0\n")), std::string::npos) << before;
        EXPECT_NE(extracted.find(panel + std::string("1\n")), std::string::npos) << extracted;
    }
}

// A label file of 9000 rows fills a tier of 8000 labels: the status bar names
// the 1000 rows left out whether the file was opened at the start or by Open
// Label, and still does after the parameter loading ended.
TEST_F(FirstScreenRun, TheStatusBarNamesTheRowsLeftOutOnBothPaths) {
    Sox("-r 16000 '" + D + "x-c01.wav' synth 1 sine 300");
    Sox("-r 16000 '" + D + "y.wav' synth 1 sine 300");
    const std::string atStart = WriteLongLabelFile("x-text.ctr", 9000);
    const std::string byCommand = WriteLongLabelFile("y-long.ctr", 9000);
    struct Case {
        const char* name;
        std::string recording;
        std::string script;
        std::string labelFile;
    };
    const Case cases[] = {
        {"at the start", D + "x-c01.wav", "", atStart},
        {"by Open Label", D + "y.wav",
         "answer files " + byCommand + "\ncommand " + std::to_string(kIdOpenLabel) + "\n",
         byCommand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Until the loading has ended and its text is up.
        ASSERT_EQ(Run(c.script + "wait-status \"No parameter files were found\" 3000\n"
                                 "dump a.txt\nclose\n",
                      c.recording),
                  0)
            << Output();
        const std::string status = ReadDump(T / "a.txt").status;
        EXPECT_NE(status.find(c.labelFile + ": only the first 8000 labels were read; 1000 rows "
                                            "were dropped"),
                  std::string::npos)
            << status;
    }
}

// Opening a 44.1 kHz recording after a 16 kHz one: the spectrogram's upper
// bound is the new half rate and the frame display analyses at the new rate
// (the smoothing width of box 1614 is 7 bins of the new frame length).
TEST_F(FirstScreenRun, ARecordingAtAnotherRateIsAnalysedAtItsOwnRate) {
    SetConfig("panel spec", "1");
    SetConfig("panel frame", "1");
    Sox("-r 16000 '" + D + "a16.wav' synth 1 sine 300");
    Sox("-r 44100 '" + D + "b44.wav' synth 1 sine 300");
    const std::string open = "answer file " + D + "b44.wav\nanswer cancel\ncommand " +
                             std::to_string(kIdOpenWave) + "\n";
    ASSERT_EQ(Run("wait 300\ndump a.txt\n" + open + "wait 300\ndump b.txt\nclose\n", D + "a16.wav"),
              0)
        << Output();
    const Dump before = ReadDump(T / "a.txt");
    const Dump after = ReadDump(T / "b.txt");
    ASSERT_EQ(before.controls.count(1611), 1u);
    ASSERT_EQ(after.controls.count(1611), 1u);
    EXPECT_EQ(before.controls.at(1611).text, "8000 Hz");
    EXPECT_EQ(after.controls.at(1611).text, "22000 Hz");  // 220.5 hundreds, truncated
    ASSERT_EQ(before.controls.count(1614), 1u);
    ASSERT_EQ(after.controls.count(1614), 1u);
    EXPECT_EQ(before.controls.at(1614).text, "109.4 Hz");  // 7 / 512 x 8000
    EXPECT_EQ(after.controls.at(1614).text, "150.7 Hz");   // 7 / 1024 x 22050
    // Every value box is whole inside the view, and those beside the panels
    // stand right of them.
    ASSERT_GT(after.panelsWidth, 0);
    for (const auto& [id, box] : after.controls) {
        if (id < 1603 || id > 1621) continue;
        EXPECT_GE(box.x, 0) << id;
        EXPECT_LE(box.x + box.width, after.viewWidth) << id;
        EXPECT_LE(box.Bottom(), after.viewHeight) << id;
        if (id <= 1612) {
            EXPECT_GT(box.x, after.panelsLeft + after.panelsWidth) << id;
        }
    }
}

}  // namespace
}  // namespace kelvora
