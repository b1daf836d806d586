// A copy of the program with a short recording of a vowel between two quiet
// stretches and its label tier, opened from the command line and driven by a
// UI script, for the checks of what the window shows.
//
// In the test's folder T:
//   rec/v-c01.wav    3 s at 16 kHz: 1 s of quiet seeded noise (peak 40), 1.5 s
//                    of a vowel (a 150 Hz pulse train through resonators at
//                    700, 1200 and 2500 Hz, peak half full scale), 0.5 s of
//                    quiet noise
//   rec/v-text.ctr   0-1 s "sil", 1-2.5 s "a", 2.5-3 s "<笑>" (Shift_JIS)
//   config/config-kelvora.txt, and tmp/v-c01-workspace.txt: view 0..47999,
//                    selection 24000..40000
//
//   class MyRun : public testing::VowelRecordingRun {};
//   ASSERT_EQ(Run("wait-idle\ndump dump.txt\npng window.png\nclose\n"), 0);
//   gdi::Rect box = DumpedRect(Dump(), 1603);
//   PictureGreyBlock wave = FindMarkedWaveform(png);    // maps the dump into the picture
//   StoreParameters();    // before Run: param/ written, loaded at the opening
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/types.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

constexpr int kVowelRate = 16000;
constexpr int kVowelStart = 16000;  // samples
constexpr int kVowelEnd = 40000;
constexpr int kVowelRecordingLength = 48000;

// Filters an excitation at 16 kHz in place through resonators at 700, 1200
// and 2500 Hz (bandwidths 80, 100 and 120 Hz): an /a/-like vowel.
inline void ThroughVowelResonators(std::vector<double>& v) {
    const double formants[3][2] = {{700, 80}, {1200, 100}, {2500, 120}};
    for (const auto& f : formants) {
        const double r = std::exp(-M_PI * f[1] / kVowelRate);
        const double a1 = 2.0 * r * std::cos(2.0 * M_PI * f[0] / kVowelRate);
        const double a2 = -r * r;
        double y1 = 0.0, y2 = 0.0;
        for (double& s : v) {
            const double y = s + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            s = y;
        }
    }
}

// The recording's samples, the same on every call.
inline std::vector<int16_t> VowelRecordingSamples() {
    std::vector<double> x(kVowelRecordingLength, 0.0);
    // The vowel: a 150 Hz pulse train through three resonators.
    std::vector<double> v(kVowelEnd - kVowelStart, 0.0);
    for (size_t i = 0; i < v.size(); i += kVowelRate / 150) v[i] = 1.0;
    ThroughVowelResonators(v);
    double peak = 0.0;
    for (double s : v) peak = std::max(peak, std::abs(s));
    for (size_t i = 0; i < v.size(); ++i) x[kVowelStart + i] = v[i] * 16383.0 / peak;

    // Quiet noise before and after it.
    std::mt19937 noise(20240601);
    std::uniform_int_distribution<int> quiet(-40, 40);
    for (int i = 0; i < kVowelRecordingLength; ++i) {
        if (i < kVowelStart || i >= kVowelEnd) x[i] = quiet(noise);
    }
    std::vector<int16_t> samples(kVowelRecordingLength);
    for (int i = 0; i < kVowelRecordingLength; ++i)
        samples[i] = static_cast<int16_t>(std::lround(x[i]));
    return samples;
}

// A rectangle of a control in a "dump" file (view client coordinates), empty
// when the control is not listed.
inline gdi::Rect DumpedRect(const std::string& dump, int id) {
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream cells(line);
        std::string first;
        int x = 0, y = 0, w = 0, h = 0;
        if (!std::getline(cells, first, '\t') || first != std::to_string(id)) continue;
        if (cells >> x >> y >> w >> h) return gdi::RectAt(x, y, w, h);
    }
    return {};
}

// The text of a control in a "dump" file.
inline std::string DumpedText(const std::string& dump, int id) {
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(std::to_string(id) + "\t", 0) != 0) continue;
        return line.substr(line.rfind('\t') + 1);
    }
    return {};
}

// The numbers after the key of the dump line that starts with `key` and a
// tab; empty when there is no such line.
inline std::vector<int> DumpedNumbers(const std::string& dump, const std::string& key) {
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + "\t", 0) != 0) continue;
        std::istringstream cells(line.substr(key.size() + 1));
        std::vector<int> numbers;
        for (int n = 0; cells >> n;) numbers.push_back(n);
        return numbers;
    }
    return {};
}

// The column the program painted its panels in, from the "panels" line of a
// "dump" file: left edge and width; both 0 when the line is missing.
struct DumpedColumn {
    int left = 0;
    int width = 0;
};
inline DumpedColumn DumpedPanels(const std::string& dump) {
    const std::vector<int> n = DumpedNumbers(dump, "panels");
    return n.size() >= 2 ? DumpedColumn{n[0], n[1]} : DumpedColumn{};
}

// The width of the view's client area, from the "view" line of a "dump"
// file (x, y, width, height); 0 when the line is missing.
inline int DumpedClientRight(const std::string& dump) {
    const std::vector<int> n = DumpedNumbers(dump, "view");
    return n.size() >= 3 ? n[2] : 0;
}

// The marked interval of the waveform panel in a picture of the window: the
// topmost run of at least 100 grey (150, 150, 150) pixels; top -1 when there
// is none. The value box 1603 sits one row below the panel's top, which maps
// dumped rectangles into the picture: dy = top - (box.top - 1).
struct PictureGreyBlock {
    int top = -1;
    int left = -1;
    int width = 0;
};
inline PictureGreyBlock FindMarkedWaveform(const gdi::Bitmap& png) {
    constexpr gdi::Colour kGrey = gdi::Rgb(150, 150, 150);
    for (int y = 0; y < png.Height(); ++y) {
        for (int x = 0; x < png.Width(); ++x) {
            int run = 0;
            while (x + run < png.Width() && png.GetPixel(x + run, y) == kGrey) ++run;
            if (run >= 100) return {y, x, run};
            x += run;
        }
    }
    return {};
}

// The spectrogram panel in a picture of the window, from the dump's boxes
// 1611 (upper bound, at the panel's top) and 1612 (lower bound, at its
// bottom) and the waveform's place: rows top..bottom (bottom is 0 Hz) and the
// panels' width. problem names what did not fit; empty when all did.
struct PictureSonogram {
    int top = 0;
    int bottom = 0;
    int width = 0;
    std::string problem;
};
inline PictureSonogram FindSonogram(const std::string& dump, const gdi::Bitmap& png, int height) {
    const gdi::Rect waveBox = DumpedRect(dump, 1603);
    const gdi::Rect upper = DumpedRect(dump, 1611);
    const gdi::Rect lower = DumpedRect(dump, 1612);
    if (upper.IsEmpty()) return {0, 0, 0, "no upper bound box"};
    if (lower.bottom - upper.top != height) return {0, 0, 0, "the bound boxes span another height"};
    const int waveTop = FindMarkedWaveform(png).top;
    if (waveTop < 0) return {0, 0, 0, "no marked waveform"};
    const int dy = waveTop - (waveBox.top - 1);
    PictureSonogram p{upper.top + dy, lower.bottom + dy, DumpedPanels(dump).width, ""};
    if (p.bottom >= png.Height()) p.problem = "the panel lies below the window's picture";
    return p;
}

class VowelRecordingRun : public ::testing::Test {
  protected:
    void SetUp() override {
        exe = T / "kelvora";
        std::filesystem::copy_file(KELVORA_EXECUTABLE, exe);
        T.Write("config/config-kelvora.txt", "[tempdir]\n" + T.Path() +
                                                 "tmp/\n[load parameters]\n0\n"
                                                 "[panel spec]\n1\n[spec height]\n200\n");
        T.Write("tmp/v-c01-workspace.txt", "v-c01\n0\t47999\t24000\t40000\n");
        std::filesystem::create_directories(T / "rec");

        auto writer = std::make_unique<FeatExtr>();
        const std::vector<int16_t> samples = VowelRecordingSamples();
        FrameTrack track(samples.begin(), samples.end());
        ASSERT_EQ(writer->WriteWaveFile(T / "rec/v-c01.wav", track, 0, kVowelRecordingLength - 1),
                  0);

        LabelTier tier;
        tier.Allocate(10);
        const struct {
            float ti, tf;
            const char* text;
        } labels[] = {{0.0f, 1.0f, "sil"}, {1.0f, 2.5f, "a"}, {2.5f, 3.0f, "<\x8F\xCE>"}};
        for (int i = 0; i < 3; ++i) {
            tier.InsertLabel(labels[i].ti, labels[i].tf, i, "v-c01");
            tier.text1[i] = labels[i].text;
        }
        std::string ctr = T / "rec/v-text.ctr";
        ASSERT_EQ(tier.WriteCtrFile(ctr, 0, 0), 0);
    }

    // Runs the program on rec/v-c01.wav with `script`; its exit status.
    int Run(const std::string& script) {
        T.Write("ui.txt", script);
        const std::string cmd =
            "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_UI_SCRIPT='" +
            T.Path() + "ui.txt' '" + exe + "' '" + T.Path() + "rec/v-c01.wav' >'" + T.Path() +
            "out.txt' 2>&1";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // Writes the recording's parameter files into param/ with the program's
    // "-outff" run and has the program load them when it opens the recording.
    void StoreParameters() {
        std::filesystem::create_directories(T / "param");
        const std::string outff = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" +
                                  exe + "' '" + T.Path() + "rec/v-c01.wav' -outff '" + T.Path() +
                                  "param' >'" + T.Path() + "outff.txt' 2>&1";
        ASSERT_EQ(std::system(outff.c_str()), 0) << TempFolder::Read(T / "outff.txt");
        T.Write("config/config-kelvora.txt", "[tempdir]\n" + T.Path() +
                                                 "tmp/\n[load parameters]\n1\n"
                                                 "[panel spec]\n1\n[spec height]\n200\n");
    }
    std::string Output() const { return TempFolder::Read(T / "out.txt"); }
    std::string ScriptLog() const { return TempFolder::Read(T / "ui.txt.log"); }

    TempFolder T;
    std::string exe;
};

}  // namespace kelvora::testing
