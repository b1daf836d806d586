// The main frame: a top-level window with a menu bar built from a table, a
// toolbar of 30 x 30 flat buttons whose icons the program draws, a status bar
// of five panes (the message, then the Kana, Caps, Num and Scroll indicators),
// accelerators, and the one form view in its client area. Commands from the
// menu, the toolbar and the accelerators go to the view first (its OnCommand),
// then to the application's command table, then to the frame's own (Exit
// 57665, Tool Bar 59392, Status Bar 59393). Update handlers run when a menu
// opens; an item whose command has no handler anywhere is shown disabled.
// Commands not handled by the view are asked of the view's document, the frame
// and the application, in that order; availability follows the same route.
// While a menu item is highlighted its prompt shows in the message pane.
//
//   auto frame = std::make_unique<ui::FrameWindow>();
//   frame->Create("Kelvora V.21");
//   frame->SetMenu({ui::Popup("Wave(&W)", {ui::Item(57601, "Open wave (&O)...\tCtrl+O"),
//                                          ui::Separator(), ui::Item(57665, "Exit (&X)")})});
//   frame->SetToolBar({{57601, "Open a wav file", "Open a wav file", DrawOpenIcon}, {}});
//   frame->SetAccelerators({{ui::vk::kF1, 7099}, {ui::vk::kReturn, 32609}});
//   frame->SetView(std::make_unique<MyView>());   // runs the view's OnInitialUpdate
//   frame->ShowWindow(true);
//   frame->SetStatusText(ui::kPaneMessage, "Loading parameters...");
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/commands.h"
#include "platform/ui/window.h"

namespace kelvora::ui {

// Command ids the frame handles itself.
constexpr int kIdAppExit = 57665;
constexpr int kIdViewToolbar = 59392;
constexpr int kIdViewStatusBar = 59393;

// Status bar panes.
constexpr int kPaneMessage = 0;
constexpr int kPaneKana = 1;
constexpr int kPaneCaps = 2;
constexpr int kPaneNum = 3;
constexpr int kPaneScroll = 4;

struct MenuItem {
    int id = 0;                   // 0 and no popup: a separator
    std::string text;             // Shift_JIS; "&" marks the mnemonic, "\t" a key name shown right
    bool disabled = false;        // marked disabled; availability still follows the handlers
    std::vector<MenuItem> popup;  // not empty: a popup named `text`
    std::string prompt;           // Shift_JIS; shown in the message pane while highlighted
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
MenuItem Item(int id, std::string_view text, bool disabled = false);
MenuItem Separator();
MenuItem Popup(std::string_view text, std::vector<MenuItem> items);

struct ToolbarButton {
    int id = 0;           // 0: a separator
    std::string tooltip;  // Shift_JIS
    std::string prompt;   // shown in the message pane while the pointer rests on the button
    // Draws the 24 x 24 icon on a button-coloured bitmap.
    std::function<void(gdi::Dc& dc, const gdi::Rect& rect)> drawIcon;
};

struct Accelerator {
    int vk = 0;  // virtual-key code (window.h)
    int id = 0;  // command sent when the key is pressed without modifiers
};

// A menu item as it shows after its update handler ran.
struct MenuItemState {
    bool found = false;
    bool enabled = false;
    int check = 0;
    std::string text;
};

class FrameWindow : public Window {
  public:
    FrameWindow();
    ~FrameWindow() override;  // destroys the view first

    bool Create(std::string_view title);

    // A frame's title is a path as the file system holds it (UTF-8 on this
    // system) or ASCII text, never Shift_JIS text: these two take the place of
    // Window's, which read and give Shift_JIS, and give the title back in the
    // file system's bytes.
    void SetWindowText(std::string_view path);
    std::string GetWindowText() const;

    // Builds the menu bar from a table, replacing the present one (also after
    // the bar was hidden: the new bar shows).
    void SetMenu(const std::vector<MenuItem>& bar);
    // Builds the menu bar again from the table last given to SetMenu.
    void ReloadMenu();
    // The menu bar as built: popups, items, separators, disabled marks and prompts.
    std::vector<MenuItem> MenuBar() const;
    // Chooses the item at `path` (indices into the bar, then into each popup)
    // as the user does: its popup opens (update handlers run) and, when the item
    // is enabled, its command is sent. False when nothing was sent.
    bool ChooseMenuItem(const std::vector<int>& path);
    // Highlights the item at `path` as the pointer does; its prompt shows.
    bool HighlightMenuItem(const std::vector<int>& path);
    void ShowMenuBar(bool show);
    bool IsMenuBarVisible() const;
    void SetToolBar(const std::vector<ToolbarButton>& buttons);
    void ShowToolBar(bool show);
    bool IsToolBarVisible() const;
    void ShowStatusBar(bool show);
    bool IsStatusBarVisible() const;
    void SetStatusText(int pane, std::string_view text);
    std::string StatusText(int pane) const;
    // Paints the status bar at once, for work that holds the window's thread
    // (the message loop would paint it only when the work ends).
    void PaintStatusBarNow();
    // The message pane's text when no prompt is shown.
    void SetIdleMessage(std::string_view text);
    void SetAccelerators(std::vector<Accelerator> table);
    const std::vector<Accelerator>& Accelerators() const;

    // Places the view in the client area, routes unhandled commands upward and
    // runs its OnInitialUpdate. The frame owns the view.
    void SetView(std::unique_ptr<FormView> view);
    FormView* View() const;
    // Keeps the frame's position and width and makes the view's client area
    // `height` pixels high (0 allowed). The new client rectangle can be read at once.
    void SetClientHeight(int height);
    // The view's client height with the frame as tall as the room its screen
    // leaves it (the screen less task bars and the frame's own border, bars
    // and status bar); 0 before the frame is created.
    int ScreenClientHeight();
    // The document's command table, asked after the view's.
    void SetDocumentCommands(CommandMap* commands);
    // The application's command table, asked last (after the frame's own).
    void SetApplicationCommands(CommandMap* commands);
    // Called after the frame was closed (the application ends its message loop).
    void SetClosedHook(std::function<void()> hook);

    // Sends a command as the menu would; false when nobody handles it.
    bool RouteCommand(int id);
    // The menu entry's or tool-bar button's name of command `id` as a caption
    // (CommandCaption); "" when neither has it.
    std::string CommandName(int id) const;
    // Runs the update routing of a command id as an opening menu would: the
    // first update handler along the route decides the check mark and text; the
    // item is enabled when that handler enabled it or, when it did not say, when
    // a command handler exists along the route.
    CommandUi QueryCommand(int id);
    // The menu item of this id, updated as when its menu opens.
    MenuItemState QueryMenuItem(int id);

    // Closes the frame as its close box does.
    void Close();
    // Asked when the frame is to close; false keeps it open.
    virtual bool OnClose() { return true; }

    struct FrameImpl;
    FrameImpl* frameImpl() const { return frame_.get(); }

  private:
    std::unique_ptr<FrameImpl> frame_;
};

}  // namespace kelvora::ui
