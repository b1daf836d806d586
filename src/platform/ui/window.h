// Windows of the program: the base of every window and control, with the
// messages a Windows window receives as virtual handlers, window timers by id,
// and the window's own device context. A FormView is the large client window of
// the main frame; its child controls (controls.h) are created at run time by id
// and placed at pixel positions.
//
//   class MyView : public ui::FormView {
//       void OnInitialUpdate() override { startButton.Create(this, 1102, "START"); }
//       void OnTimer(int id) override { ... }
//       void OnLButtonDown(unsigned flags, int x, int y) override { ... }
//       bool PreTranslateMessage(const ui::KeyMessage& key) override { ... }
//       void PreTranslatePointer(const ui::PointerMessage& m) override { ... }
//       ui::Button startButton;
//   };
//   view->SetTimer(1, 10);                 // re-setting id 1 replaces it
//   gdi::Dc& dc = view->ClientDc();        // draw on the window at any time
//   dc.BitBlt(30, 60, 800, 81, memDc, 0, 0);
//   startButton.MoveWindow(10, 10, 90, 70);
//   startButton.MoveWindow(0, 0, 0, 0);    // "hidden"
//
// All windows belong to the window's thread (the thread that started the
// layer). Texts are Shift_JIS bytes, as the program holds them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/dc.h"
#include "platform/gdi/types.h"

namespace kelvora::ui {

class CommandMap;

// Mouse message flags.
constexpr unsigned kMkLButton = 0x1;
constexpr unsigned kMkRButton = 0x2;
constexpr unsigned kMkShift = 0x4;
constexpr unsigned kMkControl = 0x8;
constexpr unsigned kMkMButton = 0x10;

// Scroll notification codes (OnHScroll, OnVScroll).
constexpr int kSbLineUp = 0;  // also line left
constexpr int kSbLineDown = 1;
constexpr int kSbPageUp = 2;
constexpr int kSbPageDown = 3;
constexpr int kSbThumbPosition = 4;
constexpr int kSbThumbTrack = 5;
constexpr int kSbTop = 6;
constexpr int kSbBottom = 7;
constexpr int kSbEndScroll = 8;

// Notification codes that controls send to their parent's OnCommand.
constexpr int kBnClicked = 0;  // also menu items, toolbar buttons, accelerators
constexpr int kBnDoubleClicked = 5;
constexpr int kEnSetFocus = 0x100;
constexpr int kEnKillFocus = 0x200;
constexpr int kEnChange = 0x300;
constexpr int kEnUpdate = 0x400;
constexpr int kCbnSelChange = 1;

// Virtual-key codes of the keys the program names.
namespace vk {
constexpr int kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kShift = 0x10, kControl = 0x11,
              kMenu = 0x12, kCapital = 0x14, kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21,
              kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27,
              kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E, kF1 = 0x70, kF12 = 0x7B,
              kOemSlash = 0xBF, kProcessKey = 0xE5;
// Letters and digits are their upper-case ASCII codes ('A', '0').
}  // namespace vk

// Modifier bits of a key message.
constexpr unsigned kModShift = 1;
constexpr unsigned kModControl = 2;
constexpr unsigned kModAlt = 4;

enum class KeyKind {
    kKeyDown,
    kKeyUp,
    kInputMethod,  // an input-method composition changed or was committed (see texts)
};

// A keyboard message as the pre-translate hook sees it, before the focused
// control and before the frame's accelerators.
struct KeyMessage {
    KeyKind kind = KeyKind::kKeyDown;
    int vk = 0;              // virtual-key code, 0 for keys without one
    int scanCode = 0;        // PC keyboard scan code when known, else 0
    unsigned modifiers = 0;  // kMod* bits held with the key
    bool autoRepeat = false;
    std::string text;     // the characters the key types (Shift_JIS), may be empty
    std::string preedit;  // kInputMethod: the composition being typed (Shift_JIS)
    std::string commit;   // kInputMethod: the text committed (Shift_JIS)
    int focusId = 0;      // control id of the window that has the focus, 0 for none
};

enum class PointerKind {
    kButtonDown,     // a mouse button was pressed
    kMouseActivate,  // the first press into a window that was just activated (before its
                     // kButtonDown)
    kTouch,          // touch points began, moved or ended on a widget that takes touch input
    kPenDown,        // a pen touched the tablet
    kGesture,        // a touchpad gesture (pinch, rotation, swipe)
};

// A pointer message as the pre-translate hook sees it, before the control
// under the pointer.
struct PointerMessage {
    PointerKind kind = PointerKind::kButtonDown;
    unsigned button = 0;  // kButtonDown, kMouseActivate: kMkLButton, kMkRButton or kMkMButton
    int x = 0;            // the pointer on the screen, pixels
    int y = 0;
    // kTouch: the number of touch points; kPenDown: the pen's id; kGesture: its kind.
    unsigned long long detail = 0;
    // kTouch: 1 began, 2 moved, 3 ended; kPenDown: pressure x 1000; kGesture: its value x 1000.
    long long value = 0;
    int focusId = 0;  // control id of the window that has the focus, 0 for none
};

// What OnDrawItem receives for an owner-drawn button.
constexpr unsigned kOdsSelected = 0x1;  // pressed
constexpr unsigned kOdsDisabled = 0x4;
constexpr unsigned kOdsFocus = 0x10;
struct DrawItem {
    int controlId = 0;
    unsigned state = 0;     // kOds* bits
    gdi::Dc* dc = nullptr;  // draws on the button; state persists for the call only
    gdi::Rect rect;         // the button's client rectangle
};

// Limits a frame offers for its size (OnGetMinMaxInfo).
struct MinMaxInfo {
    gdi::Size minTrackSize;  // 0 x 0: no limit
    gdi::Size maxTrackSize;  // 0 x 0: no limit
};

class Window {
  public:
    Window();
    virtual ~Window();  // destroys the window and its children
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool IsCreated() const;
    int Id() const;
    Window* Parent() const;
    // The child window with this control id, or nullptr.
    Window* GetDlgItem(int id) const;
    // The lowest bottom edge of the shown children that have a size, in this
    // window's client coordinates; 0 when there is none.
    int ChildrenBottom() const;

    // Geometry in the parent's client coordinates (a frame: on the screen,
    // without the window manager's decorations).
    void MoveWindow(int x, int y, int width, int height);
    void MoveWindow(const gdi::Rect& r) { MoveWindow(r.left, r.top, r.Width(), r.Height()); }
    gdi::Rect GetWindowRect() const;
    gdi::Rect GetClientRect() const;  // (0, 0, width, height)

    void ShowWindow(bool show);
    bool IsVisible() const;
    void EnableWindow(bool enable);
    bool IsEnabled() const;
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;
    void SetFont(const gdi::Font& font);
    void SetFocus();
    bool HasFocus() const;
    // Asks for a paint message: OnDraw runs before the window is next shown.
    void Invalidate();

    // Window timers on the window's thread: OnTimer(id) every `ms` milliseconds
    // until KillTimer(id). Setting an id that runs replaces it.
    void SetTimer(int id, int ms);
    void KillTimer(int id);
    // The period (ms) of timer `id` while it runs; -1 when it does not.
    int TimerPeriod(int id) const;

    // The window's own device context, drawing into its front image (the size of
    // its client area); what it draws appears at the next repaint. Its selected
    // objects and state persist between calls.
    gdi::Dc& ClientDc();
    // Renders the window as it shows, with its children, into `out` (re-created
    // at the window's size). False when the window does not exist.
    bool Grab(gdi::Bitmap& out) const;
    // Colour of areas never drawn (after a resize); the form's default is (240, 240, 240).
    void SetBackgroundColour(gdi::Colour c);
    gdi::Colour BackgroundColour() const;

    // The window's command table (handlers by id, see commands.h).
    CommandMap& Commands();

    // Messages. The defaults do nothing.
    virtual void OnSize(int /*width*/, int /*height*/) {}
    virtual void OnMove(int /*x*/, int /*y*/) {}
    virtual void OnShowWindow(bool /*show*/) {}
    virtual void OnActivateApp(bool /*active*/) {}
    virtual void OnNcActivate(bool /*active*/) {}
    virtual void OnGetMinMaxInfo(MinMaxInfo& /*info*/) {}
    virtual void OnTimer(int /*id*/) {}
    virtual void OnMouseMove(unsigned /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLButtonDown(unsigned /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLButtonUp(unsigned /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnLButtonDblClk(unsigned /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnRButtonDown(unsigned /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnRButtonUp(unsigned /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnRButtonDblClk(unsigned /*flags*/, int /*x*/, int /*y*/) {}
    // delta: 120 per notch, positive away from the user; x, y in client coordinates.
    virtual bool OnMouseWheel(unsigned /*flags*/, int /*delta*/, int /*x*/, int /*y*/) {
        return false;
    }
    // Scroll bars and up-down controls: code kSb*, pos the position, the
    // control's id and the control itself (controls may share an id).
    virtual void OnHScroll(int /*code*/, int /*pos*/, int /*controlId*/, Window* /*control*/) {}
    virtual void OnVScroll(int /*code*/, int /*pos*/, int /*controlId*/, Window* /*control*/) {}
    virtual void OnDrawItem(int /*controlId*/, DrawItem& /*item*/) {}
    // The paint message: draw what the window shows (on dc, the window's own context).
    virtual void OnDraw(gdi::Dc& /*dc*/) {}
    // Commands (code 0: menu, toolbar, accelerator or button click) and control
    // notifications. The default runs this window's command table, then, for the
    // frame's view, the application's and the frame's; true when handled.
    virtual bool OnCommand(int id, int code);
    // Sees key messages for this window and its children before they do; true
    // consumes the message. Runs from the focused window up to the frame.
    virtual bool PreTranslateMessage(const KeyMessage& /*key*/) { return false; }
    // Sees pointer messages for this window and its children before they do;
    // they always go on. Runs from the window under the pointer up to the frame.
    virtual void PreTranslatePointer(const PointerMessage& /*message*/) {}

    // For the layer's own code.
    struct Impl;
    Impl* impl() const { return impl_.get(); }

  protected:
    std::unique_ptr<Impl> impl_;
};

// The client window of the main frame: an empty form whose controls the program
// creates at run time.
class FormView : public Window {
  public:
    // Creates the view's window at `r` in `parent` (a top-level window when
    // parent is nullptr). A frame creates its view itself (FrameWindow::SetView).
    bool Create(Window* parent, const gdi::Rect& r, int id = 0);
    // Runs once after the frame created the view, before the frame is shown.
    virtual void OnInitialUpdate() {}
    // Lines a UI script's "dump" adds for the view, each ending in a line end;
    // none by default.
    virtual std::string ScriptDumpLines() const { return {}; }
};

// The control id of the window holding the keyboard focus, 0 when none of ours.
int FocusedControlId();
// The window holding the keyboard focus, nullptr when none of ours.
Window* FocusedWindow();

// True while the key is held (vk::kShift, vk::kControl, vk::kMenu only).
bool IsKeyDown(int vkey);

}  // namespace kelvora::ui
