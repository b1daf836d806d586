// A main frame holding a CKelvoraView on the offscreen platform, with a menu
// bar and a toolbar, and links to the surrounding subsystems whose states the
// tests set in code and whose calls they count.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/ui_codes.h"
#include "paint/state/view_globals.h"
#include "paint/state/view_state.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"
#include "view/window/kelvora_view.h"

namespace kelvora::testing {

// The states the fakes of the surrounding subsystems answer with, and the
// calls they saw.
struct FakeLinks {
    // Calls seen, in order ("panels", "edit", "cursor 17", "clear", "seek 5", "pause", "video 3",
    // "separate first last azimuth elevation range array").
    std::vector<std::string> calls;
    std::vector<std::pair<int, gdi::Rect>> videoWindows;
    std::function<void()> onPanels;  // runs inside DrawPanels

    int videos = 0;
    double aspect = 0.0;
    bool engineRunning = false;
    bool audioTracker = false;
    int robotType = 0;
    int inputChannels = 1;
    std::array<int, 5> motion{};
    int arrays = 0;
    int currentArray = 0;
    bool sensorSelected = false;
    bool arrayService = false;
};

struct FakePainter : PainterLinks {
    explicit FakePainter(FakeLinks& s) : state(s) {}
    FakeLinks& state;
    void ClearView(CKelvoraView&) override { state.calls.push_back("clear"); }
    void DrawPanels(CKelvoraView& v) override {
        state.calls.push_back("panels " + std::to_string(v.paintReason));
        if (state.onPanels) state.onPanels();
    }
    void DrawEditPanels(CKelvoraView& v) override {
        state.calls.push_back("edit " + std::to_string(v.editPaintReason));
    }
    void DrawCursorDisplays(CKelvoraView&, int sample) override {
        state.calls.push_back("cursor " + std::to_string(sample));
    }
};

struct FakeVideos : VideoLinks {
    explicit FakeVideos(FakeLinks& s) : state(s) {}
    FakeLinks& state;
    int OpenVideoCount() const override { return state.videos; }
    bool VideoSlotHasPlayer(int slot) const override { return slot < state.videos; }
    double FirstVideoAspect() const override { return state.aspect; }
    void UpdateVideoWindow(CKelvoraView&, int player, const gdi::Rect& r) override {
        state.videoWindows.emplace_back(player, r);
    }
    int SeekVideosToCursor(CKelvoraView&, int sample) override {
        state.calls.push_back("seek " + std::to_string(sample));
        return state.videos > 0 ? 0 : 1;
    }
    void PauseVideos(CKelvoraView&) override { state.calls.push_back("pause"); }
};

struct FakeOnline : OnlineLinks {
    explicit FakeOnline(FakeLinks& s) : state(s) {}
    FakeLinks& state;
    bool OnlineEngineRunning() const override { return state.engineRunning; }
    bool AudioTrackerMode() const override { return state.audioTracker; }
    int RobotType() const override { return state.robotType; }
    int InputChannels() const override { return state.inputChannels; }
    std::array<int, 5> MotionSwitches() const override { return state.motion; }
};

struct FakeArrays : ArrayLinks {
    explicit FakeArrays(FakeLinks& s) : state(s) {}
    FakeLinks& state;
    int NumArrays() const override { return state.arrays; }
    int CurrentArray() const override { return state.currentArray; }
    bool ArrayServiceRunning() const override { return state.arrayService; }
    int SeparateSoundByDirection(int first, int last, short azimuth, short elevation, short rangeMm,
                                 int beamformer) override {
        state.calls.push_back("separate " + std::to_string(first) + " " + std::to_string(last) +
                              " " + std::to_string(azimuth) + " " + std::to_string(elevation) +
                              " " + std::to_string(rangeMm) + " " + std::to_string(beamformer));
        return 0;
    }
};

struct FakeRoom : RoomLinks {
    explicit FakeRoom(FakeLinks& s) : state(s) {}
    FakeLinks& state;
    bool RoomSensorSelected() const override { return state.sensorSelected; }
};

// Records 0 and 1 (or the first `count` records) as before any recording was
// opened: no signal, no names, no samples, nobody working on them, the
// geometry of 16 kHz.
void ResetOpenedRecords(int count = 2);

// Makes tier t a modified tier of one label (0 to 1 s, text1 "hello") named
// `name`, read from `folder`.
void MakeModifiedTier(int t, const std::string& name, const std::string& folder);

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    int ClientHeight() const { return view->GetClientRect().Height(); }
    static gdi::Rect Place(const ui::Window& w) { return w.GetWindowRect(); }
    // Every surrounding subsystem back to the view's defaults.
    void UseDefaultLinks() {
        view->SetPainterLinks(nullptr);
        view->SetVideoLinks(nullptr);
        view->SetOnlineLinks(nullptr);
        view->SetArrayLinks(nullptr);
        view->SetRoomLinks(nullptr);
    }

    kelvora::testing::TempFolder program_;
    std::unique_ptr<FakeLinks> links;  // outlives the view, whose fakes refer to it
    std::unique_ptr<ui::FrameWindow> frame;
    CKelvoraView* view = nullptr;
};

// The room map's panel in the test window (its top at 100), and the client
// pixel of a room point (mm) in the unturned room -2000..2000.
constexpr PanelRect kRoomPanel{600, 500, 400, 400};
inline int RoomPixelX(int x) {
    return kRoomPanel.left + (x + 2000) / 10;
}
inline int RoomPixelY(int y) {
    return kRoomPanel.baseY - (y + 2000) / 10;
}

}  // namespace kelvora::testing
