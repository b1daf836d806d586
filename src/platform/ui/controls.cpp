/*
 * Builds child controls out of Qt widgets and turns their signals into calls on the parent window.
 * Each Create refuses a second call, builds the widget, stores text accessors in impl_ where the
 * control has text, connects signals and ends with Place. Later calls get the widget back from
 * impl_->widget by a cast and skip the widget work when it is null. Spin buttons and scroll bars
 * hold their position in the control object, and the widget follows it. Text is converted between
 * code page 932 and QString at this boundary.
 */
#include "platform/ui/controls.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "platform/ui/qt_host.h"

namespace kelvora::ui {
namespace {

QWidget* WidgetOf(Window* w) {
    return w != nullptr ? w->impl()->widget.data() : nullptr;
}

// Makes a control's widget a child of its parent, places it and shows it.
void Place(Window* control, QWidget* widget, Window* parent, int id, const gdi::Rect& r) {
    AttachWidget(control, widget, parent, id);
    // A negative width or height is raised to 0, so an empty or inverted rectangle gives a widget
    // of no size.
    widget->setGeometry(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
    // Qt leaves a child hidden when it is added to a parent that is already visible, so it must be
    // shown explicitly.
    widget->show();
}

// Buttons: double clicks reach the parent of radio and owner-drawn buttons, and
// check boxes that the program checks do not toggle themselves.
template <class Base>
class ButtonHost : public Base {
  public:
    ButtonHost(Button* owner, QWidget* parent, bool programChecks)
        : Base(parent), owner_(owner), programChecks_(programChecks) {}

  protected:
    // Qt calls this on a click before it emits clicked. Skipping the base keeps the check state as
    // it was, while the parent still gets kBnClicked and can answer with SetCheck.
    void nextCheckState() override {
        if (!programChecks_) Base::nextCheckState();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        ButtonKind kind = owner_->Kind();
        if (kind == ButtonKind::kOwnerDraw || kind == ButtonKind::kRadio ||
            kind == ButtonKind::kAutoRadio) {
            NotifyParent(owner_, kBnDoubleClicked);
        }
        // The base treats the double click as another press, so the parent gets kBnClicked,
        // kBnDoubleClicked and then a second kBnClicked at the last release.
        Base::mouseDoubleClickEvent(e);
    }
    Button* owner_;
    bool programChecks_;
};

// Lets the parent paint the button: each paint event prepares a fresh bitmap, passes it to
// OnDrawItem and copies the result to the widget. QAbstractButton supplies pressing, focus and the
// clicked signal.
class OwnerDrawHost : public ButtonHost<QAbstractButton> {
  public:
    using ButtonHost::ButtonHost;

  protected:
    void paintEvent(QPaintEvent*) override {
        int w = std::min(width(), gdi::Bitmap::kMaxSide);
        int h = std::min(height(), gdi::Bitmap::kMaxSide);
        // A button of no size is not painted, so the parent gets no OnDrawItem for it.
        if (w < 1 || h < 1) return;
        gdi::Bitmap bitmap(w, h);
        // Declared after the bitmap so that it is destroyed first, while the bitmap selected into
        // it still exists.
        gdi::Dc dc;
        dc.SelectBitmap(&bitmap);
        // Gives the pixels that the parent does not paint a defined colour; without a parent the
        // button is plain grey.
        dc.FillSolidRect(gdi::Rect{0, 0, w, h}, gdi::Rgb(240, 240, 240));
        DrawItem item;
        item.controlId = owner_->Id();
        item.dc = &dc;
        item.rect = gdi::Rect{0, 0, w, h};
        // The flags combine: a pressed button that has the focus gets kOdsSelected and kOdsFocus
        // together.
        if (isDown()) item.state |= kOdsSelected;
        if (!isEnabled()) item.state |= kOdsDisabled;
        if (hasFocus()) item.state |= kOdsFocus;
        if (Window* parent = owner_->Parent()) parent->OnDrawItem(owner_->Id(), item);
        QPainter painter(this);
        painter.drawImage(0, 0, gdi::ImageOf(bitmap));
    }
    QSize sizeHint() const override { return QSize(75, 23); }
};

// A push button whose caption wraps: a word-wrapping label inside the button.
class MultiLinePushHost : public ButtonHost<QPushButton> {
  public:
    MultiLinePushHost(Button* owner, QWidget* parent) : ButtonHost(owner, parent, false) {
        label_ = new QLabel(this);
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignCenter);
        // Without this the label would take the mouse events over the caption and the button would
        // not be pressed.
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(3, 3, 3, 3);
        layout->addWidget(label_);
    }
    QLabel* label() const { return label_; }

  private:
    QLabel* label_;
};

}  // namespace

// The kind picks the host class; since they all derive from QAbstractButton, the text accessors,
// focus policy, click signal and placing are shared after the switch. kButtonMultiLine has an
// effect on the two push kinds.
bool Button::Create(Window* parent, int id, std::string_view text, ButtonKind kind,
                    unsigned options, const gdi::Rect& r) {
    if (IsCreated()) return false;
    EnsureUi();
    kind_ = kind;
    QWidget* parentWidget = WidgetOf(parent);
    QString caption = gdi::FromCp932(text);
    QAbstractButton* button = nullptr;
    switch (kind) {
        case ButtonKind::kPush:
        case ButtonKind::kDefaultPush: {
            QPushButton* push;
            if (options & kButtonMultiLine) {
                auto* host = new MultiLinePushHost(this, parentWidget);
                QLabel* label = host->label();
                label->setText(caption);
                // The caption is in the label and the button's own text stays empty, so both
                // accessors must go to the label. Setting them here also makes the general pair
                // after the switch leave this button alone.
                impl_->setText = [label](const QString& s) { label->setText(s); };
                impl_->getText = [label] { return label->text(); };
                push = host;
            } else {
                push = new ButtonHost<QPushButton>(this, parentWidget, false);
                push->setText(caption);
            }
            push->setDefault(kind == ButtonKind::kDefaultPush);
            // Otherwise a push button in a dialog could become the default one just by getting the
            // focus.
            push->setAutoDefault(false);
            button = push;
            break;
        }
        case ButtonKind::kCheckBox:
        case ButtonKind::kAutoCheckBox:
            button = new ButtonHost<QCheckBox>(this, parentWidget, kind == ButtonKind::kCheckBox);
            button->setText(caption);
            break;
        case ButtonKind::kRadio:
        case ButtonKind::kAutoRadio:
            button = new ButtonHost<QRadioButton>(this, parentWidget, kind == ButtonKind::kRadio);
            // With this on, Qt unchecks the sibling radio buttons when one is checked. It is on by
            // default in QRadioButton, so it has to be turned off for kRadio, whose states the
            // program sets.
            button->setAutoExclusive(kind == ButtonKind::kAutoRadio);
            button->setText(caption);
            break;
        case ButtonKind::kOwnerDraw:
            button = new OwnerDrawHost(this, parentWidget, false);
            // OwnerDrawHost does not draw this caption; it is kept so that the text can be read
            // back.
            button->setText(caption);
            break;
    }
    if (!impl_->setText) {
        impl_->setText = [button](const QString& s) { button->setText(s); };
        impl_->getText = [button] { return button->text(); };
    }
    button->setFocusPolicy(Qt::StrongFocus);
    // clicked comes from a user's click or from click(), not from setChecked, so SetCheck does not
    // notify the parent. With the button as context object the connection ends when the widget is
    // destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this] { NotifyParent(this, kBnClicked); });
    Place(this, button, parent, id, r);
    return true;
}

void Button::SetCheck(int check) {
    if (auto* b = qobject_cast<QAbstractButton*>(impl_->widget.data())) {
        // Push and owner-drawn buttons are not checkable and ignore the call; any value other than
        // 0 checks the others.
        if (b->isCheckable()) b->setChecked(check != 0);
    }
}

int Button::GetCheck() const {
    auto* b = qobject_cast<QAbstractButton*>(impl_->widget.data());
    return b != nullptr && b->isChecked() ? 1 : 0;
}

void Button::Click() {
    // Takes Qt's own click path, so the check state changes by the same rules as for the mouse,
    // and a disabled button does nothing.
    if (auto* b = qobject_cast<QAbstractButton*>(impl_->widget.data())) b->click();
}

// ---------------------------------------------------------------- up-down

class SpinHost : public QWidget {
  public:
    // The widget holds just the two arrows; range and position stay in the SpinButton, which Move
    // changes directly as a friend.
    SpinHost(SpinButton* owner, QWidget* parent, bool horizontal)
        : QWidget(parent), owner_(owner), horizontal_(horizontal) {
        up_ = MakeArrow(horizontal ? Qt::RightArrow : Qt::UpArrow, +1);
        down_ = MakeArrow(horizontal ? Qt::LeftArrow : Qt::DownArrow, -1);
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        int w = width();
        int h = height();
        if (horizontal_) {
            // The second arrow takes the remainder, so an odd size leaves no gap: a width of 25
            // gives 12 and 13.
            down_->setGeometry(0, 0, w / 2, h);
            up_->setGeometry(w / 2, 0, w - w / 2, h);
        } else {
            up_->setGeometry(0, 0, w, h / 2);
            down_->setGeometry(0, h / 2, w, h - h / 2);
        }
    }

  private:
    QToolButton* MakeArrow(Qt::ArrowType arrow, int direction) {
        auto* b = new QToolButton(this);
        b->setArrowType(arrow);
        // While the arrow is held, Qt repeats the pressed signal, and each one makes another step.
        b->setAutoRepeat(true);
        // A click on an arrow leaves the keyboard focus where it was, for example in a
        // neighbouring edit cell.
        b->setFocusPolicy(Qt::NoFocus);
        QObject::connect(b, &QToolButton::pressed, this, [this, direction] { Move(direction); });
        QObject::connect(b, &QToolButton::released, this, [this, b] {
            // Auto-repeat also sends released between repeats; only the real one ends.
            if (!b->isDown()) owner_->Notify(kSbEndScroll);
        });
        return b;
    }
    // Moves one step toward the end of the range that the arrow stands for, whether that means
    // counting up or down. With the range 84 to 12 and position 81, the up arrow has target 12 and
    // gives 80; the down arrow has target 84 and gives 82. At the target nothing changes and
    // nothing is sent.
    void Move(int direction) {
        int target = direction > 0 ? owner_->last_ : owner_->first_;
        int pos = owner_->pos_;
        if (pos == target) return;
        // Stored before the notification, because Notify reads the new position through GetPos.
        owner_->pos_ = pos + (target > pos ? 1 : -1);
        owner_->Notify(kSbThumbPosition);
    }
    friend class SpinButton;
    SpinButton* owner_;
    bool horizontal_;
    QToolButton* up_;
    QToolButton* down_;
};

bool SpinButton::Create(Window* parent, int id, bool horizontal, const gdi::Rect& r) {
    if (IsCreated()) return false;
    EnsureUi();
    horizontal_ = horizontal;
    auto* host = new SpinHost(this, WidgetOf(parent), horizontal);
    Place(this, host, parent, id, r);
    return true;
}

// Both ends are held to signed 16 bits, which keeps the cast in GetPos lossless. The ends may be
// in descending order. pos_ is left as it is, so call SetPos afterwards to bring it into the new
// range.
void SpinButton::SetRange(int first, int last) {
    first_ = std::clamp(first, -32768, 32767);
    last_ = std::clamp(last, -32768, 32767);
}

void SpinButton::GetRange(int& first, int& last) const {
    first = first_;
    last = last_;
}

int SpinButton::SetPos(int pos) {
    int old = pos_;
    // std::clamp needs its lower bound first, and the range may run downward, so the ends are
    // sorted: with 84 to 12, SetPos(90) stores 84. The parent is not notified.
    pos_ = std::clamp(pos, std::min(first_, last_), std::max(first_, last_));
    return old;
}

int SpinButton::GetPos() const {
    return static_cast<std::int16_t>(pos_);
}

void SpinButton::Step(int direction) {
    auto* host = dynamic_cast<SpinHost*>(impl_->widget.data());
    if (host == nullptr) return;
    // At the end of the range Move sends nothing, but the parent still gets kSbEndScroll.
    host->Move(direction);
    Notify(kSbEndScroll);
}

// The orientation picks the parent's method; the id and the control pointer let one method serve
// several controls.
void SpinButton::Notify(int code) {
    Window* parent = Parent();
    if (parent == nullptr) return;
    if (horizontal_) {
        parent->OnHScroll(code, GetPos(), Id(), this);
    } else {
        parent->OnVScroll(code, GetPos(), Id(), this);
    }
}

// ---------------------------------------------------------------- scroll bar

class ScrollHost : public QScrollBar {
  public:
    ScrollHost(ScrollBar* owner, Qt::Orientation o, QWidget* parent)
        : QScrollBar(o, parent), owner_(owner) {
        // Qt emits actionTriggered after it has moved the slider position but before it takes that
        // over as the value, so the position can still be replaced here.
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
            int code = -1;
            switch (action) {
                case SliderSingleStepAdd:
                    code = kSbLineDown;
                    break;
                case SliderSingleStepSub:
                    code = kSbLineUp;
                    break;
                case SliderPageStepAdd:
                    code = kSbPageDown;
                    break;
                case SliderPageStepSub:
                    code = kSbPageUp;
                    break;
                case SliderToMinimum:
                    code = kSbTop;
                    break;
                case SliderToMaximum:
                    code = kSbBottom;
                    break;
                case SliderMove:
                    // While the thumb is dragged its tentative position is sent and not reset, so
                    // the thumb follows the pointer. info_.pos stays unchanged unless the parent
                    // sets it.
                    owner_->Notify(kSbThumbTrack, sliderPosition());
                    return;
                default:
                    return;
            }
            // The parent gets the position from before the action and may call SetScrollPos in
            // reply. At position 10, a reply of 20 puts the thumb at 20; with no reply it goes
            // back to 10.
            owner_->Notify(code, owner_->info_.pos);
            setSliderPosition(owner_->info_.pos);  // only the program moves the bar
        });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            owner_->Notify(kSbThumbPosition, sliderPosition());
            // Sent after kSbThumbPosition, so info_.pos already holds what the parent made of the
            // drag. If the thumb was dropped at 40 and the parent kept 10, this reports 10 and
            // ShowPosition takes the thumb back there.
            owner_->Notify(kSbEndScroll, owner_->info_.pos);
            owner_->ShowPosition();
        });
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Read before the base call, which ends the drag. A drag already reports its end through
        // sliderReleased, so without this flag the parent would get kSbEndScroll twice.
        bool dragging = isSliderDown();
        QScrollBar::mouseReleaseEvent(e);
        if (!dragging) owner_->Notify(kSbEndScroll, owner_->info_.pos);
    }

  private:
    ScrollBar* owner_;
};

bool ScrollBar::Create(Window* parent, int id, bool horizontal, const gdi::Rect& r) {
    if (IsCreated()) return false;
    EnsureUi();
    horizontal_ = horizontal;
    auto* host = new ScrollHost(this, horizontal ? Qt::Horizontal : Qt::Vertical, WidgetOf(parent));
    Place(this, host, parent, id, r);
    // Applies a range and position that were set before the widget existed.
    ShowPosition();
    return true;
}

void ScrollBar::ShowPosition() {
    auto* bar = qobject_cast<QScrollBar*>(impl_->widget.data());
    if (bar == nullptr) return;
    // With a page, the last position is the one where the page ends at max: 0 to 100 with page 10
    // gives 0 to 91.
    int top = info_.page > 0 ? info_.max - info_.page + 1 : info_.max;
    // Without the block, setting the slider position could trigger the actionTriggered handler and
    // report the program's own change to the parent as a drag.
    QSignalBlocker block(bar);
    bar->setRange(info_.min, std::max(top, info_.min));
    bar->setPageStep(std::max(info_.page, 1));
    bar->setValue(info_.pos);
    bar->setSliderPosition(info_.pos);
}

// Each limit depends on the one before, so the order is max, page, position. For 0 to 100 with
// page 150, the page becomes 101, the top position 0, and any position ends at 0.
void ScrollBar::SetScrollInfo(const ScrollInfo& info) {
    info_ = info;
    if (info_.max < info_.min) info_.max = info_.min;
    info_.page = std::clamp(info_.page, 0, info_.max - info_.min + 1);
    int top = info_.page > 0 ? info_.max - info_.page + 1 : info_.max;
    info_.pos = std::clamp(info_.pos, info_.min, std::max(top, info_.min));
    ShowPosition();
}

ScrollInfo ScrollBar::GetScrollInfo() const {
    return info_;
}

int ScrollBar::SetScrollPos(int pos) {
    int old = info_.pos;
    ScrollInfo next = info_;
    next.pos = pos;
    // Goes through SetScrollInfo so that the position is clamped and the widget is updated.
    SetScrollInfo(next);
    return old;
}

int ScrollBar::GetScrollPos() const {
    return info_.pos;
}

void ScrollBar::Scroll(int code) {
    // Does not move the bar itself; the parent has to answer the code with a new position, as it
    // does for a real click.
    Notify(code, info_.pos);
    Notify(kSbEndScroll, info_.pos);
}

// The position is a parameter because during a drag it is the slider's and not info_.pos.
void ScrollBar::Notify(int code, int pos) {
    Window* parent = Parent();
    if (parent == nullptr) return;
    if (horizontal_) {
        parent->OnHScroll(code, pos, Id(), this);
    } else {
        parent->OnVScroll(code, pos, Id(), this);
    }
}

// ---------------------------------------------------------------- rich edit

namespace {

class RichHost : public QTextEdit {
  public:
    RichHost(RichEdit* owner, QWidget* parent, bool multiLine)
        : QTextEdit(parent), owner_(owner), multiLine_(multiLine) {}
    // Starts at 0, so text changes are not reported until SetEventMask asks for them. It belongs
    // to the widget, so a mask set before Create is lost.
    unsigned eventMask = 0;

  protected:
    void focusInEvent(QFocusEvent* e) override {
        QTextEdit::focusInEvent(e);
        NotifyParent(owner_, kEnSetFocus);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTextEdit::focusOutEvent(e);
        NotifyParent(owner_, kEnKillFocus);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // A single-line cell takes no line break.
        if (!multiLine_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            // An ignored key event goes on to the parent widget, which can act on Enter; an
            // accepted one would end here.
            e->ignore();
            return;
        }
        QTextEdit::keyPressEvent(e);
    }

  private:
    RichEdit* owner_;
    bool multiLine_;
};

// Null before Create. RichHost has no Q_OBJECT macro, so qobject_cast cannot identify it and
// dynamic_cast is used.
RichHost* RichOf(const Window::Impl& impl) {
    return dynamic_cast<RichHost*>(impl.widget.data());
}

bool IsSurrogatePairAt(const QString& s, qsizetype i) {
    // Half a pair on its own is not a pair and counts as one character.
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate();
}

// Characters (code points) in the first `units` UTF-16 units of `s`; a
// position inside a pair counts the pair.
int UnitsToChars(const QString& s, int units) {
    int chars = 0;
    // For "A", a surrogate pair and "B" (4 units), 1 unit gives 1 character, 2 and 3 units both
    // give 2, and 4 units give 3.
    for (qsizetype i = 0; i < units && i < s.size(); i += IsSurrogatePairAt(s, i) ? 2 : 1) ++chars;
    return chars;
}

// UTF-16 units of the first `chars` characters of `s`.
int CharsToUnits(const QString& s, int chars) {
    qsizetype i = 0;
    // Steps over whole pairs, so the result does not split one: in the same text, 2 characters
    // give 3 units. A count beyond the end gives the text's length.
    for (int c = 0; c < chars && i < s.size(); ++c) i += IsSurrogatePairAt(s, i) ? 2 : 1;
    return static_cast<int>(i);
}

}  // namespace

bool RichEdit::Create(Window* parent, int id, unsigned options, const gdi::Rect& r) {
    if (IsCreated()) return false;
    EnsureUi();
    bool multiLine = (options & kRichMultiLine) != 0;
    auto* edit = new RichHost(this, WidgetOf(parent), multiLine);
    // Pasted text loses its formatting, in keeping with one character format for the whole cell.
    edit->setAcceptRichText(false);
    // Tab moves to the next control instead of being typed into the cell.
    edit->setTabChangesFocus(true);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setLineWrapMode(multiLine ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    edit->setFrameShape((options & kRichBorder) ? QFrame::Box : QFrame::NoFrame);
    edit->setLineWidth(1);
    edit->document()->setDocumentMargin(1);
    edit->setReadOnly((options & kRichReadOnly) != 0);
    edit->setUndoRedoEnabled((options & kRichNoUndo) == 0);
    impl_->setText = [edit](const QString& s) {
        edit->setPlainText(s);
        // Text set by the program does not count as an edit, so GetModify reports what was changed
        // after it.
        edit->document()->setModified(false);
    };
    impl_->getText = [edit] { return edit->toPlainText(); };
    QObject::connect(edit, &QTextEdit::textChanged, edit, [this, edit] {
        // The mask is read at each change, so SetEventMask takes effect at once. Qt also emits
        // textChanged when the program sets the text.
        if (edit->eventMask & kEnmChange) {
            NotifyParent(this, kEnUpdate);
            NotifyParent(this, kEnChange);
        }
    });
    Place(this, edit, parent, id, r);
    // Applies the default format or one set before Create. It follows Place because SetCharFormat
    // reaches the widget through impl_->widget.
    SetCharFormat(format_);
    return true;
}

void RichEdit::SetCharFormat(const CharFormat& format) {
    // Stored even without a widget, so that Create can apply it later.
    format_ = format;
    RichHost* edit = RichOf(*impl_);
    if (edit == nullptr) return;
    gdi::Font font;
    // At 15 twips to the pixel, 160 twips is 10.67 and rounds to 11, giving -11. The lower limit
    // of 1 keeps a tiny height from becoming 0.
    font.height = -std::max(1, static_cast<int>(std::lround(format.heightTwips / 15.0)));
    font.weight = format.bold ? gdi::kWeightBold : gdi::kWeightNormal;
    font.face = format.face;
    edit->setFont(gdi::Resolve(font).font);
    // Starts from the current palette so that a background set by SetBackColour survives;
    // SetBackColour keeps the text colour in the same way.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, QColor(gdi::RedOf(format.colour), gdi::GreenOf(format.colour),
                                            gdi::BlueOf(format.colour)));
    edit->setPalette(palette);
}

int RichEdit::TextWidth(std::string_view text) const {
    RichHost* edit = RichOf(*impl_);
    if (edit == nullptr) return 0;
    const QFontMetrics metrics(edit->font());
    // The document margin on both sides, the frame, and one pixel for the caret.
    const int margins = 2 * static_cast<int>(std::ceil(edit->document()->documentMargin())) +
                        2 * edit->frameWidth() + 1;
    return metrics.horizontalAdvance(gdi::FromCp932(text)) + margins;
}

void RichEdit::SetBackColour(gdi::Colour c) {
    RichHost* edit = RichOf(*impl_);
    if (edit == nullptr) return;
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, QColor(gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c)));
    edit->setPalette(palette);
}

void RichEdit::SetEventMask(unsigned mask) {
    if (RichHost* edit = RichOf(*impl_)) edit->eventMask = mask;
}

// Positions count UTF-16 units, and start is not greater than end whichever way the selection was
// made. Without a widget both are 0.
void RichEdit::GetSel(int& start, int& end) const {
    start = end = 0;
    RichHost* edit = RichOf(*impl_);
    if (edit == nullptr) return;
    QTextCursor c = edit->textCursor();
    start = c.selectionStart();
    end = c.selectionEnd();
}

void RichEdit::SetSel(int start, int end) {
    RichHost* edit = RichOf(*impl_);
    if (edit == nullptr) return;
    QTextCursor c = edit->textCursor();
    // characterCount includes the document's closing paragraph separator, which is not part of the
    // text.
    int length = static_cast<int>(edit->document()->characterCount()) - 1;
    if (start < 0) {
        c.clearSelection();
    } else {
        // For a text of length 5, (0, -1) selects 0 to 5, and (9, 20) puts the caret at 5 with
        // nothing selected.
        if (end < 0 || end > length) end = length;
        start = std::min(start, length);
        // The first call sets anchor and caret, the second moves the caret alone, so the caret
        // ends up at `end`.
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
    }
    // textCursor() returned a copy; the visible selection changes when it is set back.
    edit->setTextCursor(c);
}

void RichEdit::GetSelChars(int& start, int& end) const {
    GetSel(start, end);
    RichHost* edit = RichOf(*impl_);
    if (edit == nullptr) return;
    // In the plain text each paragraph break is one unit, as in the document, so document
    // positions can index it directly.
    const QString text = edit->toPlainText();
    start = UnitsToChars(text, start);
    end = UnitsToChars(text, end);
}

void RichEdit::SetSelChars(int start, int end) {
    RichHost* edit = RichOf(*impl_);
    if (edit == nullptr) return;
    const QString text = edit->toPlainText();
    // Negative values have a meaning of their own in SetSel and are passed on unconverted.
    SetSel(start < 0 ? start : CharsToUnits(text, start), end < 0 ? end : CharsToUnits(text, end));
}

void RichEdit::ReplaceSel(std::string_view text) {
    // Inserting replaces the selection, or adds at the caret if there is none. It counts as an
    // edit and marks the document modified.
    if (RichHost* edit = RichOf(*impl_)) edit->textCursor().insertText(gdi::FromCp932(text));
}

bool RichEdit::GetModify() const {
    RichHost* edit = RichOf(*impl_);
    return edit != nullptr && edit->document()->isModified();
}

void RichEdit::SetModify(bool modified) {
    if (RichHost* edit = RichOf(*impl_)) edit->document()->setModified(modified);
}

int RichEdit::GetLineCount() const {
    RichHost* edit = RichOf(*impl_);
    if (edit == nullptr) return 0;
    QTextDocument* doc = edit->document();
    doc->documentLayout()->documentSize();  // lays the text out
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // A block is one paragraph, and its layout holds the wrapped lines: a paragraph wrapped
        // onto 3 lines followed by a short one gives 4. A block without lines counts as 1.
        int n = b.layout() != nullptr ? b.layout()->lineCount() : 0;
        lines += std::max(n, 1);
    }
    return lines;
}

int RichEdit::GetTextLength() const {
    RichHost* edit = RichOf(*impl_);
    // Counts the same UTF-16 units as GetSel and SetSel, so a surrogate pair counts as two; the
    // closing separator is left out.
    return edit != nullptr ? static_cast<int>(edit->document()->characterCount()) - 1 : 0;
}

void RichEdit::Cut() {
    if (RichHost* edit = RichOf(*impl_)) edit->cut();
}
void RichEdit::Copy() {
    if (RichHost* edit = RichOf(*impl_)) edit->copy();
}
void RichEdit::Paste() {
    if (RichHost* edit = RichOf(*impl_)) edit->paste();
}

// ---------------------------------------------------------------- dialog controls

bool Edit::Create(Window* parent, int id, const gdi::Rect& r) {
    if (IsCreated()) return false;
    EnsureUi();
    auto* edit = new QLineEdit(WidgetOf(parent));
    impl_->setText = [edit](const QString& s) { edit->setText(s); };
    impl_->getText = [edit] { return edit->text(); };
    // textChanged also fires when the program sets a different text, so the parent gets kEnChange
    // then too.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [this] { NotifyParent(this, kEnChange); });
    Place(this, edit, parent, id, r);
    return true;
}

bool Static::Create(Window* parent, int id, std::string_view text, const gdi::Rect& r) {
    if (IsCreated()) return false;
    EnsureUi();
    auto* label = new QLabel(gdi::FromCp932(text), WidgetOf(parent));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    impl_->setText = [label](const QString& s) { label->setText(s); };
    impl_->getText = [label] { return label->text(); };
    Place(this, label, parent, id, r);
    return true;
}

void Static::SetBitmap(const gdi::Bitmap& picture) {
    auto* label = qobject_cast<QLabel*>(impl_->widget.data());
    // Without a label or a created bitmap, what is shown stays as it is.
    if (label == nullptr || picture.impl() == nullptr || !picture.IsCreated()) return;
    // A QLabel shows either text or a picture, so this replaces the text.
    label->setPixmap(QPixmap::fromImage(gdi::WholeImage(picture)));
}

namespace {
QComboBox* ComboOf(const Window::Impl& impl) {
    return qobject_cast<QComboBox*>(impl.widget.data());
}
}  // namespace

bool ComboBox::Create(Window* parent, int id, const gdi::Rect& r) {
    if (IsCreated()) return false;
    EnsureUi();
    auto* combo = new QComboBox(WidgetOf(parent));
    // The list is not editable, so this selects the item with that text and changes nothing if
    // there is none.
    impl_->setText = [combo](const QString& s) { combo->setCurrentText(s); };
    impl_->getText = [combo] { return combo->currentText(); };
    // activated is emitted when the user picks an item, even the one already selected, and not
    // when the program changes the index.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [this] { NotifyParent(this, kCbnSelChange); });
    Place(this, combo, parent, id, r);
    return true;
}

int ComboBox::AddString(std::string_view text) {
    QComboBox* combo = ComboOf(*impl_);
    if (combo == nullptr) return -1;
    QSignalBlocker block(combo);
    combo->addItem(gdi::FromCp932(text));
    // Qt selects the first item added to an empty list by itself, which is undone here.
    if (combo->count() == 1) combo->setCurrentIndex(-1);  // a new list selects nothing
    return combo->count() - 1;
}

void ComboBox::ResetContent() {
    if (QComboBox* combo = ComboOf(*impl_)) {
        QSignalBlocker block(combo);
        combo->clear();
    }
}

int ComboBox::GetCount() const {
    QComboBox* combo = ComboOf(*impl_);
    return combo != nullptr ? combo->count() : 0;
}

int ComboBox::SetCurSel(int index) {
    QComboBox* combo = ComboOf(*impl_);
    if (combo == nullptr) return -1;
    QSignalBlocker block(combo);
    // An index outside the list clears the selection: with 3 items, 3 acts like -1.
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return -1;
    }
    combo->setCurrentIndex(index);
    return index;
}

int ComboBox::GetCurSel() const {
    QComboBox* combo = ComboOf(*impl_);
    return combo != nullptr ? combo->currentIndex() : -1;
}

std::string ComboBox::GetLBText(int index) const {
    QComboBox* combo = ComboOf(*impl_);
    if (combo == nullptr || index < 0 || index >= combo->count()) return {};
    return gdi::ToCp932(combo->itemText(index));
}

void ComboBox::Select(int index) {
    // SetCurSel does not notify the parent, so it is done here. An invalid index clears the
    // selection and sends nothing.
    if (SetCurSel(index) >= 0) NotifyParent(this, kCbnSelChange);
}

}  // namespace kelvora::ui
