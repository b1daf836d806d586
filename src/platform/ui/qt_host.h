// Internal to platform/ui: the Qt side of windows. Only .cpp files of
// platform/ui include this header.
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/qt_bridge.h"
#include "platform/ui/commands.h"
#include "platform/ui/window.h"

namespace kelvora::ui {

struct Window::Impl {
    Window* owner = nullptr;
    QPointer<QWidget> widget;
    Window* parent = nullptr;
    int id = 0;
    std::vector<Window*> children;
    CommandMap commands;
    // The front image behind ClientDc, made on first use.
    std::unique_ptr<gdi::Bitmap> front;
    std::unique_ptr<gdi::Dc> dc;
    gdi::Colour eraseColour = gdi::Rgb(240, 240, 240);
    bool needDraw = true;  // a paint message is due: OnDraw runs at the next paint
    bool inPaint = false;  // OnDraw is running inside a paint event
    QRegion drawnDuringPaint;
    // What drawing on the window changed since the last repaint request: one
    // bounding rectangle per turn of the message loop, however many primitives.
    QRect pendingUpdate;
    bool updatePosted = false;
    std::map<int, QPointer<QTimer>> timers;
    // For the frame's view: where a command goes when the view has no handler.
    std::function<bool(int id, int code)> routeUp;
    // Text of the control (defaults to the window title) and unhooking of a host
    // widget before it is deleted.
    std::function<void(const QString&)> setText;
    std::function<QString()> getText;
    std::function<void()> detachHost;
};

// Creates the layer's Qt application and key routing when needed.
void EnsureUi();

// Binds a new widget to its window: registers it, parents it and remembers the id.
void AttachWidget(Window* window, QWidget* widget, Window* parent, int id);
// The window that owns this widget or its nearest ancestor, nullptr when none.
Window* WindowOf(const QObject* object);

// Sends a control's notification to its parent window.
void NotifyParent(Window* control, int code);

// Sizes the front image to the widget and returns it (allocated lazily by gdi).
gdi::Bitmap& FrontImage(Window::Impl& impl);

// Applies the accelerators of the frame whose top-level widget this is; true
// when the key was an accelerator (it is then consumed).
bool TranslateFrameAccelerator(QWidget* topLevel, const KeyMessage& key);
// The view of a frame window, nullptr for other windows.
Window* ViewOfFrame(Window* window);

// Converts a Qt key event into the layer's key message.
KeyMessage ToKeyMessage(const QKeyEvent& e, bool down);
unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);

// The paint of a window with a front image: runs OnDraw when a paint message
// is due, then copies the front image.
void PaintFrontImage(Window::Impl& impl, QPaintEvent* event);

// Shared event handling of the layer's own widgets (form views, frames, dialogs).
template <class Base>
class Host : public Base {
  public:
    // A host that paints its front image covers its whole client area with it;
    // a frame leaves its painting to Qt.
    Host(Window* owner, QWidget* parent, bool paintsFront)
        : Base(parent), owner_(owner), paintsFront_(paintsFront) {
        this->setMouseTracking(true);
        if (paintsFront_) this->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    Window* owner() const { return owner_; }
    void Detach() { owner_ = nullptr; }

  protected:
    void paintEvent(QPaintEvent* e) override {
        if (owner_ != nullptr && paintsFront_) {
            PaintFrontImage(*owner_->impl(), e);
        } else {
            Base::paintEvent(e);
        }
    }
    void resizeEvent(QResizeEvent* e) override {
        Base::resizeEvent(e);
        if (owner_ == nullptr) return;
        if (owner_->impl()->front) FrontImage(*owner_->impl());
        owner_->impl()->needDraw = true;
        owner_->OnSize(this->width(), this->height());
    }
    void moveEvent(QMoveEvent* e) override {
        Base::moveEvent(e);
        if (owner_ != nullptr) owner_->OnMove(this->x(), this->y());
    }
    void showEvent(QShowEvent* e) override {
        Base::showEvent(e);
        if (owner_ != nullptr) {
            owner_->impl()->needDraw = true;
            owner_->OnShowWindow(true);
        }
    }
    void hideEvent(QHideEvent* e) override {
        Base::hideEvent(e);
        if (owner_ != nullptr) owner_->OnShowWindow(false);
    }
    void changeEvent(QEvent* e) override {
        Base::changeEvent(e);
        if (owner_ != nullptr && e->type() == QEvent::ActivationChange) {
            owner_->OnNcActivate(this->isActiveWindow());
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (owner_ == nullptr) return Base::mouseMoveEvent(e);
        QPoint p = e->position().toPoint();
        owner_->OnMouseMove(MouseFlags(e->buttons(), e->modifiers()), p.x(), p.y());
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (owner_ == nullptr) return Base::mousePressEvent(e);
        QPoint p = e->position().toPoint();
        unsigned flags = MouseFlags(e->buttons(), e->modifiers());
        if (e->button() == Qt::LeftButton) owner_->OnLButtonDown(flags, p.x(), p.y());
        if (e->button() == Qt::RightButton) owner_->OnRButtonDown(flags, p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (owner_ == nullptr) return Base::mouseReleaseEvent(e);
        QPoint p = e->position().toPoint();
        unsigned flags = MouseFlags(e->buttons(), e->modifiers());
        if (e->button() == Qt::LeftButton) owner_->OnLButtonUp(flags, p.x(), p.y());
        if (e->button() == Qt::RightButton) owner_->OnRButtonUp(flags, p.x(), p.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (owner_ == nullptr) return Base::mouseDoubleClickEvent(e);
        QPoint p = e->position().toPoint();
        unsigned flags = MouseFlags(e->buttons(), e->modifiers());
        if (e->button() == Qt::LeftButton) owner_->OnLButtonDblClk(flags, p.x(), p.y());
        if (e->button() == Qt::RightButton) owner_->OnRButtonDblClk(flags, p.x(), p.y());
    }
    void wheelEvent(QWheelEvent* e) override {
        if (owner_ == nullptr) return Base::wheelEvent(e);
        QPoint p = e->position().toPoint();
        owner_->OnMouseWheel(MouseFlags(e->buttons(), e->modifiers()), e->angleDelta().y(), p.x(),
                             p.y());
    }

  private:
    Window* owner_;
    bool paintsFront_;
};

}  // namespace kelvora::ui
