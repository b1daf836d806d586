// A view whose record 0 holds a short signal in a temporary folder, with a
// scripted responder for the dialogs, for the tests of the export, resynthesis
// and label-tool commands. Everything it changes goes back at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "array/core/mic_array.h"
#include "paint/state/view_globals.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora::testing {

// The samples after the 44-byte header of a wave file we wrote.
inline std::vector<int16_t> WaveFileSamples(const std::string& path) {
    const std::string bytes = TempFolder::Read(path);
    std::vector<int16_t> v(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    if (!v.empty()) std::memcpy(v.data(), bytes.data() + 44, v.size() * 2);
    return v;
}

// The little-endian 32-bit value at `at` of a file's bytes.
inline uint32_t LeAt(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

class ExportViewTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ResetOpenedRecords();
        ui::InstallResponder(&responder);
        nSignal = 1;
        savedParamDir = paramDir;
        paramDir = tmp.Path() + "param/";
        std::filesystem::create_directories(paramDir);
        savedFolder = std::filesystem::current_path();
    }
    void TearDown() override {
        ui::InstallResponder(nullptr);
        for (LabelTier& tier : labelTiers) tier = LabelTier{};
        nLabelTiers = 0;
        curLabelTier = 0;
        nSignal = 1;
        ResetOpenedRecords();
        for (int k = 0; k < 2; ++k) {
            myFeatExtr[k].motion = MotionTracks{};
            myFeatExtr[k].wavOutDir.clear();
            for (auto& t : myFeatExtr[k].parcor) t.assign(t.size(), 0);
        }
        if (myMicArray.Exists()) myMicArray.Destroy();
        numArrays = 0;
        paramDir = savedParamDir;
        // A file dialog makes the chosen file's folder the current one.
        std::filesystem::current_path(savedFolder);
        ViewTest::TearDown();
    }

    // Record k holds n samples s(i) = f(i) as "<base>" in the test's folder.
    template <class F>
    FeatExtr& Signal(int k, int n, F f, const std::string& base = "rec") {
        FeatExtr& rec = myFeatExtr[k];
        SetAnalysisGeometry(rec, 16000.0f);
        rec.nChannels = 1;
        rec.nstotal = n;
        rec.nframes = n / rec.frameshift;
        ResizeSignalBuffers(rec, n);
        ResizeFrameArrays(rec, rec.nframes);
        for (int i = 0; i < n; ++i) rec.samples[i] = static_cast<int16_t>(f(i));
        rec.wavDir = tmp.Path();
        rec.wavBase = base;
        return rec;
    }
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)) << id; }

    TempFolder tmp;
    ui::ScriptedResponder responder;
    std::string savedParamDir;
    std::filesystem::path savedFolder;
};

}  // namespace kelvora::testing
