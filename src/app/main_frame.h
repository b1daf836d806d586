// The main frame: the window titled "Kelvora V.21" with its toolbar of 19
// buttons in six groups, its five-pane status bar and the 16 accelerator keys.
// Both bars are published in pStatusBar and pToolBar so that the view and its
// commands reach them without the frame.
//
//   auto frame = std::make_unique<CMainFrame>();
//   if (!frame->Create()) return false;
//   frame->SetView(...);
//   pStatusBar->SetPaneText(ui::kPaneMessage, "Loading parameters...");
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/frame.h"

namespace kelvora {

// The frame's status bar as the commands see it.
class CStatusBar {
  public:
    explicit CStatusBar(ui::FrameWindow& frame) : frame_(frame) {}
    void SetPaneText(int pane, std::string_view text) { frame_.SetStatusText(pane, text); }
    std::string GetPaneText(int pane) const { return frame_.StatusText(pane); }
    void ShowWindow(bool show) { frame_.ShowStatusBar(show); }
    bool IsVisible() const { return frame_.IsStatusBarVisible(); }

  private:
    ui::FrameWindow& frame_;
};

// The frame's toolbar as the layout and the teleoperation command see it.
class CToolBar {
  public:
    explicit CToolBar(ui::FrameWindow& frame) : frame_(frame) {}
    void ShowWindow(bool show) { frame_.ShowToolBar(show); }
    bool IsVisible() const { return frame_.IsToolBarVisible(); }

  private:
    ui::FrameWindow& frame_;
};

extern CStatusBar* pStatusBar;
extern CToolBar* pToolBar;

// The window's title and the idle text of the message pane (Shift_JIS).
extern const char* const kMainWindowTitle;
std::string IdleStatusText();

// The toolbar's buttons in order; an id of 0 is a separator.
std::vector<ui::ToolbarButton> MainToolbarButtons();
// The accelerator keys, all without modifier keys.
std::vector<ui::Accelerator> MainAccelerators();

class CMainFrame : public ui::FrameWindow {
  public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the window with its menu bar, toolbar, status bar and accelerators.
    bool Create();
    // The frame closes (Exit or the close box): the view ends its work and
    // asks its questions while every window still exists.
    bool OnClose() override;

  private:
    CStatusBar statusBar_;
    CToolBar toolBar_;
};

}  // namespace kelvora
