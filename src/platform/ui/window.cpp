/*
 * Carries the program's window calls onto Qt widgets: each Window keeps an Impl whose widget does
 * the real work, and a shared registry leads from a widget back to its Window. EnsureUi starts Qt
 * and installs one application-wide filter, which offers keys and input method text to the focused
 * window and its parents and can swallow them, while pointer events are only reported. Drawing
 * goes into an off-screen front image through a device context, and painting copies that image to
 * the widget. A Window does little until AttachWidget has given it a widget; before that, and
 * after Qt deletes the widget, most calls do nothing or return an empty result.
 */
#include "platform/ui/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLayout>
#include <QNativeGestureEvent>
#include <QTabletEvent>
#include <QTouchEvent>
#include <algorithm>
#include <unordered_map>

#include "platform/gdi/qt_bridge.h"
#include "platform/ui/qt_host.h"

namespace kelvora::ui {
namespace {

std::unordered_map<const QObject*, Window*>& Registry() {
    // Allocated once and never freed, so a widget destroyed late during program exit can still
    // erase its entry.
    static auto* registry = new std::unordered_map<const QObject*, Window*>;
    return *registry;
}

// Sees every key and pointer message of the program's windows before the
// widget that receives it: the pre-translate hooks from that window up, then,
// for a key, the frame's accelerators.
class MessageRouter : public QObject {
  public:
    // True stops Qt from delivering the event, and only RouteKey can return it. Pointer, touch and
    // activation events always go on to their widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The application filter also sees events sent to QWindow objects, which Qt then forwards
        // to a widget. Dropping whatever is not a widget keeps one key press from being routed
        // twice.
        if (widget == nullptr) return false;
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::InputMethod:
                return RouteKey(widget, event);
            case QEvent::WindowActivate:
                // Activation can arrive before the press that caused it, when isActiveWindow() is
                // already true. The window is remembered here so that RouteSinglePoint can still
                // report that press as an activating one.
                if (widget->isWindow()) justActivated_ = widget;
                return false;
            case QEvent::MouseButtonPress:
            case QEvent::TabletPress:
            case QEvent::NativeGesture:
                RouteSinglePoint(widget, static_cast<QSinglePointEvent*>(event));
                return false;
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                RouteTouch(widget, static_cast<QTouchEvent*>(event));
                return false;
            default:
                return false;
        }
    }

  private:
    static bool RouteKey(QWidget* widget, QEvent* event) {
        // Qt hands an unaccepted key on to the parents; route it once, at the
        // widget that received it first (the focus widget, or the window).
        QWidget* focus = QApplication::focusWidget();
        // With a focus widget only that widget counts; without one, only a top-level window does.
        if (focus != nullptr ? widget != focus : !widget->isWindow()) return false;
        Window* target = WindowOf(widget);
        if (target == nullptr) return false;
        // A frame passes its keys to its view, as the view holds the frame's focus.
        if (Window* view = ViewOfFrame(target)) target = view;

        KeyMessage key;
        if (event->type() == QEvent::InputMethod) {
            auto* im = static_cast<QInputMethodEvent*>(event);
            key.kind = KeyKind::kInputMethod;
            key.preedit = gdi::ToCp932(im->preeditString());
            key.commit = gdi::ToCp932(im->commitString());
        } else {
            key = ToKeyMessage(*static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
        }
        key.focusId = FocusedControlId();
        // The innermost window is asked first, then its parents. The first to return true consumes
        // the key, so neither the accelerators nor the widget see it. Key releases and input
        // method text take the same path but never reach the accelerators.
        for (Window* w = target; w != nullptr; w = w->Parent()) {
            if (w->PreTranslateMessage(key)) return true;
        }
        if (key.kind == KeyKind::kKeyDown) return TranslateFrameAccelerator(widget->window(), key);
        return false;
    }

    static void RoutePointer(QWidget* widget, PointerMessage m) {
        m.focusId = FocusedControlId();
        // Each window up the chain is told; unlike in RouteKey, none can stop the message.
        for (Window* w = WindowOf(widget); w != nullptr; w = w->Parent()) w->PreTranslatePointer(m);
    }

    void RouteSinglePoint(QWidget* widget, QSinglePointEvent* e) {
        // Qt hands an unaccepted press on to the parents as a copy at the
        // parent's position; route it once, at the widget under the pointer.
        if (widget->childAt(e->position().toPoint()) != nullptr) return;
        PointerMessage m;
        m.x = qRound(e->globalPosition().x());
        m.y = qRound(e->globalPosition().y());
        if (e->type() == QEvent::MouseButtonPress) {
            // The mask keeps button bits only. A button that MouseFlags does not know, such as a
            // back button, gives 0.
            m.button = MouseFlags(e->button(), {}) & (kMkLButton | kMkRButton | kMkMButton);
            QWidget* top = widget->window();
            // An activating press sends two messages with the same position and button:
            // kMouseActivate, then kButtonDown. Clearing the mark first makes the next press in
            // the now active window an ordinary one.
            if (justActivated_ == top || !top->isActiveWindow()) {
                justActivated_ = nullptr;
                m.kind = PointerKind::kMouseActivate;
                RoutePointer(widget, m);
            }
            m.kind = PointerKind::kButtonDown;
        } else if (e->type() == QEvent::TabletPress) {
            auto* pen = static_cast<QTabletEvent*>(e);
            m.kind = PointerKind::kPenDown;
            m.detail =
                static_cast<unsigned long long>(pen->pointingDevice()->uniqueId().numericId());
            // Message values are integers, so pressure is carried in thousandths: 0.5 becomes 500.
            // Gesture values below are scaled the same way, and a zoom of -0.02 becomes -20.
            m.value = qRound64(pen->pressure() * 1000.0);
        } else {
            auto* gesture = static_cast<QNativeGestureEvent*>(e);
            m.kind = PointerKind::kGesture;
            m.detail = static_cast<unsigned long long>(gesture->gestureType());
            m.value = qRound64(gesture->value() * 1000.0);
        }
        RoutePointer(widget, m);
    }

    static void RouteTouch(QWidget* widget, QTouchEvent* e) {
        PointerMessage m;
        m.kind = PointerKind::kTouch;
        // front() needs at least one point; an event without points leaves the position as
        // PointerMessage sets it up.
        if (!e->points().isEmpty()) {
            m.x = qRound(e->points().front().globalPosition().x());
            m.y = qRound(e->points().front().globalPosition().y());
        }
        m.detail = static_cast<unsigned long long>(e->points().size());
        // The phase of the touch: 1 begins, 2 moves on, 3 ends. The number of points travels in
        // detail.
        m.value = e->type() == QEvent::TouchBegin ? 1 : e->type() == QEvent::TouchUpdate ? 2 : 3;
        RoutePointer(widget, m);
    }

    // The top-level window activated since its last press.
    QPointer<QWidget> justActivated_;
};

// Letters, digits and function keys are mapped by offset, as Qt numbers each of these ranges
// without gaps: Key_C gives 'A' + 2, which is 'C'. Keys that Shift turns into another Qt key, such
// as Tab into Backtab, map back to the same virtual key. Anything not listed gives 0.
int VirtualKeyOf(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vk::kF1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Backspace:
            return vk::kBack;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return vk::kTab;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return vk::kReturn;
        case Qt::Key_Shift:
            return vk::kShift;
        case Qt::Key_Control:
            return vk::kControl;
        case Qt::Key_Alt:
            return vk::kMenu;
        case Qt::Key_CapsLock:
            return vk::kCapital;
        case Qt::Key_Escape:
            return vk::kEscape;
        case Qt::Key_Space:
            return vk::kSpace;
        case Qt::Key_PageUp:
            return vk::kPrior;
        case Qt::Key_PageDown:
            return vk::kNext;
        case Qt::Key_End:
            return vk::kEnd;
        case Qt::Key_Home:
            return vk::kHome;
        case Qt::Key_Left:
            return vk::kLeft;
        case Qt::Key_Up:
            return vk::kUp;
        case Qt::Key_Right:
            return vk::kRight;
        case Qt::Key_Down:
            return vk::kDown;
        case Qt::Key_Insert:
            return vk::kInsert;
        case Qt::Key_Delete:
            return vk::kDelete;
        case Qt::Key_Slash:
        case Qt::Key_Question:
            return vk::kOemSlash;
        default:
            return 0;
    }
}

// PC keyboard scan codes of the keys whose codes the label editor reads, for
// platforms that report none.
int ScanCodeOf(int vkey) {
    static const char kRow1[] = "1234567890";  // 0x02..0x0B
    static const char kRow2[] = "QWERTYUIOP";  // 0x10..0x19
    static const char kRow3[] = "ASDFGHJKL";   // 0x1E..0x26
    static const char kRow4[] = "ZXCVBNM";     // 0x2C..0x32
    struct Row {
        const char* keys;
        int first;
    } rows[] = {{kRow1, 0x02}, {kRow2, 0x10}, {kRow3, 0x1E}, {kRow4, 0x2C}};
    // Letter and digit virtual keys equal their ASCII codes, so they compare directly with the row
    // strings. 'S' is at index 1 of the third row and gives 0x1E + 1 = 0x1F. A key of 0 matches
    // nothing, because the loop ends at the terminator before comparing it, and the result is 0.
    for (const Row& r : rows) {
        for (int i = 0; r.keys[i] != '\0'; ++i) {
            if (r.keys[i] == vkey) return r.first + i;
        }
    }
    switch (vkey) {
        case vk::kEscape:
            return 0x01;
        case vk::kBack:
            return 0x0E;
        case vk::kTab:
            return 0x0F;
        case vk::kReturn:
            return 0x1C;
        case vk::kSpace:
            return 0x39;
        case vk::kOemSlash:
            return 0x35;
        default:
            return 0;
    }
}

}  // namespace

// May be called any number of times; only the first call does the work. EnsureQt comes before the
// filter is installed, because qApp must exist by then. The router is never deleted and also
// serves as the context of the connection below.
void EnsureUi() {
    static MessageRouter* router = nullptr;
    if (router != nullptr) return;
    EnsureQt();
    router = new MessageRouter;
    qApp->installEventFilter(router);
    // The program's top-level windows and the frames' views hear when the
    // application as a whole becomes active or inactive.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, router,
                     [](Qt::ApplicationState state) {
                         bool active = state == Qt::ApplicationActive;
                         for (QWidget* top : QApplication::topLevelWidgets()) {
                             Window* w = WindowOf(top);
                             // WindowOf climbs through parents, so a top-level widget that is not
                             // registered itself may resolve to its owner's Window. Comparing the
                             // widgets keeps that owner from being told twice.
                             if (w == nullptr || w->impl()->widget != top) continue;
                             w->OnActivateApp(active);
                             if (Window* view = ViewOfFrame(w)) view->OnActivateApp(active);
                         }
                     });
}

// Links both directions: Window to widget, and widget to Window through the registry. The parent's
// child list holds plain pointers without owning them; ~Window takes itself out. The destroyed
// handler covers widgets that Qt deletes together with their parent, and uses the pointer only as
// a key.
void AttachWidget(Window* window, QWidget* widget, Window* parent, int id) {
    Window::Impl& impl = *window->impl();
    impl.widget = widget;
    impl.parent = parent;
    impl.id = id;
    if (parent != nullptr) parent->impl()->children.push_back(window);
    Registry()[widget] = window;
    QObject::connect(widget, &QObject::destroyed, [widget] { Registry().erase(widget); });
}

// Finds the nearest registered ancestor, the object itself included, so an inner widget of a
// compound control resolves to the control's Window. Null gives nullptr.
Window* WindowOf(const QObject* object) {
    auto& registry = Registry();
    for (const QObject* o = object; o != nullptr; o = o->parent()) {
        auto it = registry.find(o);
        if (it != registry.end()) return it->second;
    }
    return nullptr;
}

void NotifyParent(Window* control, int code) {
    Window* parent = control->Parent();
    if (parent != nullptr) parent->OnCommand(control->Id(), code);
}

unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    unsigned flags = 0;
    if (buttons & Qt::LeftButton) flags |= kMkLButton;
    if (buttons & Qt::RightButton) flags |= kMkRButton;
    if (buttons & Qt::MiddleButton) flags |= kMkMButton;
    if (mods & Qt::ShiftModifier) flags |= kMkShift;
    if (mods & Qt::ControlModifier) flags |= kMkControl;
    return flags;
}

KeyMessage ToKeyMessage(const QKeyEvent& e, bool down) {
    KeyMessage key;
    key.kind = down ? KeyKind::kKeyDown : KeyKind::kKeyUp;
    key.vk = VirtualKeyOf(e.key());
    // A native code of 8 or less, including the 0 of a platform that reports none, falls back to
    // ScanCodeOf. Both ways agree: the A key arrives as 38 on X11, and 38 - 8 = 30 is the table's
    // 0x1E.
    quint32 native = e.nativeScanCode();
    // X11 and Wayland key codes are the PC scan codes plus 8.
    key.scanCode = native > 8 ? static_cast<int>(native - 8) : ScanCodeOf(key.vk);
    Qt::KeyboardModifiers mods = e.modifiers();
    if (mods & Qt::ShiftModifier) key.modifiers |= kModShift;
    if (mods & Qt::ControlModifier) key.modifiers |= kModControl;
    if (mods & Qt::AltModifier) key.modifiers |= kModAlt;
    key.autoRepeat = e.isAutoRepeat();
    key.text = gdi::ToCp932(e.text());
    return key;
}

// Creates the image and its device context on first use and fits the image to the widget on each
// call, so callers come here before drawing or painting. The device context keeps a pointer to the
// bitmap and the hook one to the Impl, so neither may move while the context lives.
gdi::Bitmap& FrontImage(Window::Impl& impl) {
    if (!impl.front) {
        impl.front = std::make_unique<gdi::Bitmap>();
        impl.dc = std::make_unique<gdi::Dc>();
        impl.dc->SelectBitmap(impl.front.get());
        Window::Impl* self = &impl;
        impl.dc->SetDrawnHook([self](const gdi::Rect& r) {
            QRect rect(r.left, r.top, r.Width(), r.Height());
            // While OnDraw runs, the current paint will show the result, so the area is only
            // collected; PaintFrontImage later asks for whatever its own region missed.
            if (self->inPaint) {
                self->drawnDuringPaint += rect;
                return;
            }
            if (!self->widget) return;
            // Uniting QRects gives their bounding box: 10 by 10 areas at (0,0) and (50,50) become
            // one of 60 by 60 at (0,0). Many small drawings thus end in a single update request.
            self->pendingUpdate |= rect;
            if (self->updatePosted) return;
            self->updatePosted = true;
            // Queued, so it runs once control is back in the event loop. With the widget as
            // context, Qt drops the call if the widget is destroyed first.
            QMetaObject::invokeMethod(
                self->widget,
                [self] {
                    self->updatePosted = false;
                    if (self->widget) self->widget->update(self->pendingUpdate);
                    self->pendingUpdate = QRect();
                },
                Qt::QueuedConnection);
        });
    }
    if (impl.widget) {
        impl.front->Resize(std::max(impl.widget->width(), 1), std::max(impl.widget->height(), 1),
                           impl.eraseColour);
    }
    return *impl.front;
}

// OnDraw runs only after Invalidate has set needDraw; other paints, such as those for an uncovered
// area, just copy the existing image.
void PaintFrontImage(Window::Impl& impl, QPaintEvent* event) {
    gdi::Bitmap& front = FrontImage(impl);
    if (impl.needDraw && impl.owner != nullptr) {
        // Cleared before OnDraw, so that an Invalidate made while drawing stays in force for the
        // next paint.
        impl.needDraw = false;
        impl.inPaint = true;
        impl.drawnDuringPaint = QRegion();
        impl.owner->OnDraw(*impl.dc);
        impl.inPaint = false;
    }
    QPainter painter(impl.widget);
    const QImage& image = gdi::ImageOf(front);
    // The image and the widget share coordinates, so each rectangle is copied to its own position.
    for (const QRect& r : event->region()) painter.drawImage(r.topLeft(), image, r);
    // What OnDraw drew outside this paint's region is shown by one more paint.
    QRegion outside = impl.drawnDuringPaint - event->region();
    // Emptied so the extra paint does not ask for another: with needDraw false it skips OnDraw,
    // collects nothing and only copies.
    impl.drawnDuringPaint = QRegion();
    if (!outside.isEmpty()) impl.widget->update(outside);
}

Window::Window() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
}

// Child Windows are not owned; they live on without a parent. Unlinking from the parent, stopping
// the timers and detaching the host all come before the widget is deleted.
Window::~Window() {
    for (Window* child : impl_->children) child->impl_->parent = nullptr;
    if (impl_->parent != nullptr) {
        auto& siblings = impl_->parent->impl_->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (auto& [id, timer] : impl_->timers) {
        if (timer) timer->stop();
    }
    if (impl_->detachHost) impl_->detachHost();
    if (impl_->widget) {
        // Erased before the delete, so that WindowOf cannot find this Window while its widget is
        // being torn down. Deleting the widget also deletes its child widgets, after which their
        // Windows report IsCreated() as false.
        Registry().erase(impl_->widget.data());
        delete impl_->widget.data();
    }
}

bool Window::IsCreated() const {
    return !impl_->widget.isNull();
}
int Window::Id() const {
    return impl_->id;
}
Window* Window::Parent() const {
    return impl_->parent;
}

// Searches direct children only; with duplicate ids the one attached first wins.
Window* Window::GetDlgItem(int id) const {
    for (Window* child : impl_->children) {
        if (child->Id() == id) return child;
    }
    return nullptr;
}

// Lowest edge of the shown children in the parent's coordinates: controls at y 10 with height 20
// and y 40 with height 25 give 65. isHidden() rather than isVisible() is tested, so controls still
// count while the parent itself is not on screen yet. Without such children the result is 0.
int Window::ChildrenBottom() const {
    int bottom = 0;
    for (const Window* child : impl_->children) {
        const QWidget* w = child->impl_->widget;
        // A control moved to the empty rectangle is hidden in the program's sense.
        if (w == nullptr || w->isHidden() || w->width() <= 0 || w->height() <= 0) continue;
        bottom = std::max(bottom, w->y() + w->height());
    }
    return bottom;
}

void Window::MoveWindow(int x, int y, int width, int height) {
    if (!impl_->widget) return;
    impl_->widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
}

// Lays out the top-level window now when something changed in it, so that
// geometry read right after a change is the new one.
static void SettleLayout(QWidget* widget) {
    QWidget* top = widget->window();
    if (top == nullptr || top->layout() == nullptr) return;
    // The null receiver means pending layout requests of all widgets are handled first; activate()
    // then redoes the top-level layout if it is still marked as changed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    top->layout()->activate();
}

// For a child the position is relative to its parent widget, not to the screen; for a top-level
// window it is the screen position without the window frame.
gdi::Rect Window::GetWindowRect() const {
    if (!impl_->widget) return {};
    SettleLayout(impl_->widget);
    QRect g = impl_->widget->geometry();
    return gdi::RectAt(g.x(), g.y(), g.width(), g.height());
}

gdi::Rect Window::GetClientRect() const {
    if (!impl_->widget) return {};
    SettleLayout(impl_->widget);
    return gdi::Rect{0, 0, impl_->widget->width(), impl_->widget->height()};
}

void Window::ShowWindow(bool show) {
    if (impl_->widget) impl_->widget->setVisible(show);
}

bool Window::IsVisible() const {
    return impl_->widget && impl_->widget->isVisible();
}

void Window::EnableWindow(bool enable) {
    if (impl_->widget) impl_->widget->setEnabled(enable);
}

bool Window::IsEnabled() const {
    return impl_->widget && impl_->widget->isEnabled();
}

// Controls that install setText show the text their own way; other windows use it as their title.
// GetWindowText mirrors this with getText.
void Window::SetWindowText(std::string_view text) {
    if (!impl_->widget) return;
    QString s = gdi::FromCp932(text);
    if (impl_->setText) {
        impl_->setText(s);
    } else {
        impl_->widget->setWindowTitle(s);
    }
}

std::string Window::GetWindowText() const {
    if (!impl_->widget) return {};
    return gdi::ToCp932(impl_->getText ? impl_->getText() : impl_->widget->windowTitle());
}

void Window::SetFont(const gdi::Font& font) {
    if (impl_->widget) impl_->widget->setFont(gdi::Resolve(font).font);
}

void Window::SetFocus() {
    if (impl_->widget) impl_->widget->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const {
    return impl_->widget && impl_->widget->hasFocus();
}

// Asks for new content through OnDraw, where a plain widget update would only copy the old image
// again.
void Window::Invalidate() {
    impl_->needDraw = true;
    if (impl_->widget) impl_->widget->update();
}

// Each id has one QTimer, owned by the widget and connected only when created; connecting again on
// a restart would call OnTimer twice per tick. If the widget has gone, the pointer is null and a
// new timer is made for the new widget. A negative period counts as 0.
void Window::SetTimer(int id, int ms) {
    if (!impl_->widget) return;
    QPointer<QTimer>& timer = impl_->timers[id];
    if (!timer) {
        timer = new QTimer(impl_->widget);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, impl_->widget, [this, id] { OnTimer(id); });
    }
    timer->start(std::max(ms, 0));  // restarting replaces the running timer
}

// The stopped timer stays in the map for SetTimer to start again.
void Window::KillTimer(int id) {
    auto it = impl_->timers.find(id);
    if (it != impl_->timers.end() && it->second) it->second->stop();
}

// -1 means not running, since 0 is a valid period.
int Window::TimerPeriod(int id) const {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end() || !it->second || !it->second->isActive()) return -1;
    return it->second->interval();
}

// Drawing outside OnDraw goes through here: it changes the front image at once, and the drawn hook
// queues the update that brings it to the screen.
gdi::Dc& Window::ClientDc() {
    FrontImage(*impl_);
    return *impl_->dc;
}

// Renders the widget with its children. On failure `out` is left as it was, since it is released
// only once an image is there.
bool Window::Grab(gdi::Bitmap& out) const {
    if (!impl_->widget) return false;
    QImage image = impl_->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return false;
    out.Release();
    out.Resize(image.width(), image.height(), 0);
    gdi::ImageOf(out) = image;
    return true;
}

// Only stores the colour, which FrontImage hands to the next Resize; no repaint is requested.
void Window::SetBackgroundColour(gdi::Colour c) {
    impl_->eraseColour = c;
}

gdi::Colour Window::BackgroundColour() const {
    return impl_->eraseColour;
}

CommandMap& Window::Commands() {
    return impl_->commands;
}

// The window's own command map goes first; routeUp, when set, gets what it did not handle. False
// means neither took the command.
bool Window::OnCommand(int id, int code) {
    if (impl_->commands.Dispatch(id, code)) return true;
    if (impl_->routeUp) return impl_->routeUp(id, code);
    return false;
}

Window* FocusedWindow() {
    // Lets the focus be asked for before Qt has started.
    if (!QtStarted()) return nullptr;
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? WindowOf(focus) : nullptr;
}

// 0 stands for no focused window as well as for one whose id is 0.
int FocusedControlId() {
    Window* w = FocusedWindow();
    return w != nullptr ? w->Id() : 0;
}

// Asks for the modifier state at this moment instead of the one at the last event. Keys other than
// Shift, Control and Alt give false even while held.
bool IsKeyDown(int vkey) {
    if (!QtStarted()) return false;
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    switch (vkey) {
        case vk::kShift:
            return (mods & Qt::ShiftModifier) != 0;
        case vk::kControl:
            return (mods & Qt::ControlModifier) != 0;
        case vk::kMenu:
            return (mods & Qt::AltModifier) != 0;
        default:
            return false;
    }
}

}  // namespace kelvora::ui

namespace kelvora::ui {

// Fails if the view already has a widget. EnsureUi must run before the host is made, as Qt needs
// its application object before any widget.
bool FormView::Create(Window* parent, const gdi::Rect& r, int id) {
    if (IsCreated()) return false;
    EnsureUi();
    QWidget* parentWidget = parent != nullptr ? parent->impl()->widget.data() : nullptr;
    auto* host = new Host<QWidget>(this, parentWidget, true);
    // The guarded pointer makes the later call from ~Window harmless when Qt has already deleted
    // the host with its parent.
    impl_->detachHost = [h = QPointer<Host<QWidget>>(host)] {
        if (h) h->Detach();
    };
    AttachWidget(this, host, parent, id);
    host->setFocusPolicy(Qt::ClickFocus);
    host->setGeometry(r.left, r.top, std::max(r.Width(), 1), std::max(r.Height(), 1));
    // Qt does not show a child added to a parent that is already visible, so it is shown here. A
    // view without a parent widget is a top-level window and stays hidden until ShowWindow.
    if (parentWidget != nullptr) host->show();
    return true;
}

}  // namespace kelvora::ui
