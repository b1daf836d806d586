// Child controls, created at run time by id as children of a window and placed
// at pixel positions: push, default, multi-line and owner-drawn buttons, check
// boxes and radio buttons, up-down controls, scroll bars, rich-edit cells, and
// for dialogs plain edit fields, static texts and drop-down lists. Controls tell
// their parent what happens: clicks and edit notifications through OnCommand
// (id, code), up-down controls and scroll bars through OnHScroll/OnVScroll,
// owner-drawn buttons through OnDrawItem. A control is hidden by moving it to
// the empty rectangle at 0,0; it still takes the keyboard focus then.
//
//   ui::Button start;  start.Create(view, 1102, "START", ui::ButtonKind::kDefaultPush);
//   start.MoveWindow(10, 10, 90, 70);
//   ui::SpinButton f0Upper;  f0Upper.Create(view, 1402, false);
//   f0Upper.SetRange(84, 12);  f0Upper.SetPos(81);     // up arrow moves toward 12
//   ui::RichEdit cell;  cell.Create(view, 2000, ui::kRichMultiLine | ui::kRichBorder);
//   cell.SetCharFormat({"Arial", 160, gdi::Rgb(0, 0, 0), false});
//   cell.SetWindowText(label.text1);  cell.SetSel(0, -1);
#pragma once

#include <string>
#include <string_view>

#include "platform/gdi/types.h"
#include "platform/ui/window.h"

namespace kelvora::ui {

enum class ButtonKind {
    kPush,
    kDefaultPush,
    kCheckBox,      // the program sets the check state
    kAutoCheckBox,  // a click toggles the check state
    kRadio,         // the program sets the check state
    kAutoRadio,     // a click checks it and clears the other automatic radio buttons
    kOwnerDraw,     // the parent paints it in OnDrawItem
};
// Button options.
constexpr unsigned kButtonMultiLine = 1;  // the caption wraps at word breaks
constexpr unsigned kButtonCentre = 2;     // the caption is centred (push buttons always are)

class Button : public Window {
  public:
    bool Create(Window* parent, int id, std::string_view text, ButtonKind kind = ButtonKind::kPush,
                unsigned options = 0, const gdi::Rect& r = {});
    ButtonKind Kind() const { return kind_; }
    void SetCheck(int check);  // 0 clear, 1 checked
    int GetCheck() const;
    // Clicks the button as the user does (the parent gets kBnClicked).
    void Click();

  private:
    ButtonKind kind_ = ButtonKind::kPush;
};

// An up-down control. Its range runs from `first` to `last`, either way round;
// the up arrow (the right one when horizontal) moves the position one step
// toward `last`, the down (left) arrow toward `first`. A step sends the parent
// kSbThumbPosition with the new position, the release of the arrow kSbEndScroll.
class SpinButton : public Window {
  public:
    bool Create(Window* parent, int id, bool horizontal, const gdi::Rect& r = {});
    void SetRange(int first, int last);
    void GetRange(int& first, int& last) const;
    // Sets the position (clamped to the range, signed 16-bit); returns the previous one.
    int SetPos(int pos);
    int GetPos() const;
    // One step as the user's arrow click: +1 up/right, -1 down/left, then the release.
    void Step(int direction);

  private:
    void Notify(int code);
    int first_ = 0;
    int last_ = 100;
    int pos_ = 0;
    bool horizontal_ = false;
    friend class SpinHost;
};

struct ScrollInfo {
    int min = 0;
    int max = 100;
    int page = 0;  // 0: no page; the position then runs min..max, else min..max-page+1
    int pos = 0;
};

// A scroll bar. As on Windows, only the program moves it: a click or key sends
// the parent its kSb* code and the thumb stays where the program puts it
// (dragging the thumb shows it moving and sends kSbThumbTrack, then
// kSbThumbPosition at the release).
class ScrollBar : public Window {
  public:
    bool Create(Window* parent, int id, bool horizontal, const gdi::Rect& r = {});
    void SetScrollInfo(const ScrollInfo& info);
    ScrollInfo GetScrollInfo() const;
    int SetScrollPos(int pos);  // returns the previous position
    int GetScrollPos() const;
    // Acts as a user's click would: kSbLineUp ... kSbBottom, then kSbEndScroll.
    void Scroll(int code);

  private:
    void Notify(int code, int pos);
    void ShowPosition();
    ScrollInfo info_;
    bool horizontal_ = false;
    friend class ScrollHost;
};

// Character format of a rich-edit cell (the whole cell).
struct CharFormat {
    std::string face = "Arial";  // Windows face name (gdi::Font)
    int heightTwips = 200;       // 1/20 point; 15 twips make a pixel
    gdi::Colour colour = 0;
    bool bold = false;
};
// Rich-edit options.
constexpr unsigned kRichMultiLine = 1;  // Enter starts a new line; long text wraps
constexpr unsigned kRichBorder = 2;     // a thin frame around the cell
constexpr unsigned kRichReadOnly = 4;
constexpr unsigned kRichNoUndo = 8;  // the cell keeps no undo history of its own
// Event mask: besides the focus notifications (always sent), kEnChange and
// kEnUpdate when the text changes.
constexpr unsigned kEnmChange = 1;

class RichEdit : public Window {
  public:
    bool Create(Window* parent, int id, unsigned options = 0, const gdi::Rect& r = {});
    void SetCharFormat(const CharFormat& format);
    CharFormat GetCharFormat() const { return format_; }
    void SetBackColour(gdi::Colour c);
    void SetEventMask(unsigned mask);
    // Selection in characters; SetSel(0, -1) selects all, SetSel(-1, 0) removes
    // the selection leaving the caret where it is.
    void GetSel(int& start, int& end) const;
    void SetSel(int start, int end);
    // The same in characters of the text GetWindowText returns: a character
    // outside the Basic Multilingual Plane (two units above, one "?" there)
    // counts once.
    void GetSelChars(int& start, int& end) const;
    void SetSelChars(int start, int end);
    void ReplaceSel(std::string_view text);
    bool GetModify() const;
    void SetModify(bool modified);
    int GetLineCount() const;   // lines as laid out (wrapped lines count)
    int GetTextLength() const;  // characters
    // Pixels the box must be wide to show `text` (Shift_JIS) on one line in
    // its character format, its margins and frame included.
    int TextWidth(std::string_view text) const;
    void Cut();
    void Copy();
    void Paste();

  private:
    CharFormat format_;
};

// A plain single-line edit field (dialogs); sends kEnChange on every change.
class Edit : public Window {
  public:
    bool Create(Window* parent, int id, const gdi::Rect& r = {});
};

// A static text, or a picture drawn by the program.
class Static : public Window {
  public:
    bool Create(Window* parent, int id, std::string_view text, const gdi::Rect& r = {});
    void SetBitmap(const gdi::Bitmap& picture);
};

// A drop-down list; sends kCbnSelChange when the user picks an item.
class ComboBox : public Window {
  public:
    bool Create(Window* parent, int id, const gdi::Rect& r = {});
    int AddString(std::string_view text);  // returns the item's index
    void ResetContent();
    int GetCount() const;
    int SetCurSel(int index);  // -1 clears; returns the index or -1
    int GetCurSel() const;     // -1 when nothing is selected
    std::string GetLBText(int index) const;
    // Picks an item as the user does (the parent gets kCbnSelChange).
    void Select(int index);
};

}  // namespace kelvora::ui
