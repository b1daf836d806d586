// A view in its frame on the offscreen platform, for the benchmarks of the
// view's own routines: its program folder and [tempdir] lie in a fresh folder
// under the system's temporary directory (removed at the end), message boxes
// are answered by a responder, and its painter paints nothing, so that only
// the routine measured takes time.
//
//   BenchView bench;
//   CKelvoraView& view = bench.View();
//   for (auto _ : state) FollowSegmentAt(view, p);
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/sys/program_dir.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "platform/ui/responder.h"
#include "view/window/kelvora_view.h"
#include "view/window/view_links.h"

namespace kelvora::bench {

// A fresh program folder under the system's temporary directory, with a
// tmp/ folder and config/config-kelvora.txt naming it as "[tempdir]" followed
// by `extraConfig`, made the program's folder. Its path ends in "/"; the
// caller removes it.
inline std::string MakeBenchProgramFolder(const std::string& extraConfig = "") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::string folder = pattern + "/";
    std::filesystem::create_directories(folder + "config");
    std::filesystem::create_directories(folder + "tmp");
    std::ofstream(folder + "config/config-kelvora.txt") << "[tempdir]\n"
                                                        << folder << "tmp/\n"
                                                        << extraConfig;
    sys::SetProgramDir(folder);
    return folder;
}

// Sizes the frame so that the view's client area is w x h pixels.
inline void SizeClientTo(ui::FrameWindow& frame, const CKelvoraView& view, int w, int h) {
    frame.MoveWindow(0, 0, w, h);
    ui::PumpMessages(20);
    const gdi::Rect c = view.GetClientRect();
    frame.MoveWindow(0, 0, 2 * w - c.Width(), 2 * h - c.Height());
    ui::PumpMessages(20);
}

// Keeps the panels, the edit grid and the cursor displays out of the measurement.
struct SilentPainter : PainterLinks {
    void ClearView(CKelvoraView&) override {}
    void DrawPanels(CKelvoraView&) override {}
    void DrawEditPanels(CKelvoraView&) override {}
    void DrawCursorDisplays(CKelvoraView&, int) override {}
};

class BenchView {
  public:
    BenchView() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        folder_ = MakeBenchProgramFolder();
        ui::InstallResponder(&responder_);
        frame_ = std::make_unique<ui::FrameWindow>();
        frame_->Create("bench");
        frame_->MoveWindow(0, 30, 1200, 400);
        frame_->SetView(std::make_unique<CKelvoraView>());
        view_ = static_cast<CKelvoraView*>(frame_->View());
        view_->SetPainterLinks(std::make_unique<SilentPainter>());
        ui::PumpMessages(10);
    }
    ~BenchView() {
        frame_.reset();
        ui::InstallResponder(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    BenchView(const BenchView&) = delete;
    BenchView& operator=(const BenchView&) = delete;

    CKelvoraView& View() { return *view_; }
    // The folder's path with a trailing "/".
    const std::string& Folder() const { return folder_; }

  private:
    std::string folder_;
    ui::ScriptedResponder responder_;
    std::unique_ptr<ui::FrameWindow> frame_;
    CKelvoraView* view_ = nullptr;
};

}  // namespace kelvora::bench
