/*
 * Puts a table-driven main window on top of a Qt main window. Menu items, toolbar buttons and
 * accelerator keys all end in RouteCommand(), which hands the command id to the view, or without a
 * view to the document, the frame and the application in turn. QueryCommand() walks the same four
 * command tables to decide the state an item shows. The widgets belong to Qt and the view to the
 * frame, with FrameImpl holding the links between them. Create() must come first: until then the
 * menu, toolbar and view setters return without effect.
 */
#include "platform/ui/frame.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include "platform/ui/dialogs.h"
#include "platform/ui/qt_host.h"

namespace kelvora::ui {

MenuItem Item(int id, std::string_view text, bool disabled) {
    return MenuItem{id, std::string(text), disabled, {}, {}};
}
// The default values, id 0 and no popup, are what marks a separator.
MenuItem Separator() {
    return MenuItem{};
}
// The id stays 0, so inside another popup an empty `items` list reads as a separator; directly on
// the bar it still gives a popup, with nothing in it.
MenuItem Popup(std::string_view text, std::vector<MenuItem> items) {
    return MenuItem{0, std::string(text), false, std::move(items), {}};
}

namespace {

// The Qt widget behind a FrameWindow. It passes false for paintsFront, so Qt paints it. `frame_`
// is the same object as the base's owner, kept with its own type so that OnClose() and the closed
// hook can be reached.
class FrameHost : public Host<QMainWindow> {
  public:
    FrameHost(FrameWindow* owner) : Host<QMainWindow>(owner, nullptr, false), frame_(owner) {}
    // Hides the base's Detach(), which is not virtual, so it has to be called through a FrameHost
    // pointer for both back pointers to be cleared. After it a close event goes straight to
    // QMainWindow.
    void Detach() {
        Host<QMainWindow>::Detach();
        frame_ = nullptr;
    }
    std::function<void(const QString&)> onStatusTip;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::StatusTip && onStatusTip) {
            onStatusTip(static_cast<QStatusTipEvent*>(e)->tip());
            // Consuming the event keeps QMainWindow from showing the tip as a temporary status bar
            // message, which would cover the message pane.
            return true;
        }
        return Host<QMainWindow>::event(e);
    }
    void closeEvent(QCloseEvent* e) override;

  private:
    FrameWindow* frame_;
};

}  // namespace

// The frame's state. The host, toolbar and panes are plain pointers to widgets that Qt owns; the
// view is owned here.
struct FrameWindow::FrameImpl {
    FrameHost* host = nullptr;
    QToolBar* toolbar = nullptr;
    // Null until Create() makes the labels, which is why the pane functions test for null.
    QLabel* panes[5] = {};
    QString idle;
    std::vector<Accelerator> accelerators;
    std::unique_ptr<FormView> view;
    // The two command tables are borrowed: whoever sets them must keep them alive or set nullptr
    // before they go. A null table is skipped in the routing.
    CommandMap* document = nullptr;
    CommandMap* app = nullptr;
    std::function<void()> closedHook;
    // QPointer, because an action dies with the menu that owns it and the entry then reads as
    // null.
    std::vector<QPointer<QAction>> menuActions;
    std::vector<QPointer<QMenu>> menus;  // every popup of the bar, deleted when it is rebuilt
    std::vector<MenuItem> menuTable;     // the table the bar was built from
    std::vector<QPointer<QAction>> toolActions;
    QPointer<QTimer> toolbarUpdate;
};

namespace {

void FrameHost::closeEvent(QCloseEvent* e) {
    if (frame_ == nullptr) return QMainWindow::closeEvent(e);
    // OnClose() decides before anything else happens. Refusing leaves the window open and the hook
    // uncalled.
    if (!frame_->OnClose()) {
        e->ignore();
        return;
    }
    e->accept();
    // Runs inside the close event, so Qt has not hidden the window yet.
    if (frame_->frameImpl()->closedHook) frame_->frameImpl()->closedHook();
}

// Gives an action the state its update routing decides.
void ApplyUpdate(QAction* action, const CommandUi& ui) {
    action->setEnabled(ui.enabled);
    // An action once made checkable stays so, and a later update with check 0 then clears its
    // mark. A radio item with check 0 becomes checkable but unmarked.
    if (ui.check != 0 || ui.radio) action->setCheckable(true);
    if (action->isCheckable()) action->setChecked(ui.check != 0);
    // Without a text from the handler the action keeps the one it has, including one set by an
    // earlier update.
    if (ui.text) action->setText(gdi::FromCp932(*ui.text));
}

// Draws on a magenta ground and turns the pixels left in that colour into transparent ones. A
// button without a draw function gets a fully transparent icon.
QIcon DrawIcon(const ToolbarButton& b) {
    constexpr gdi::Colour kKey = gdi::Rgb(255, 0, 255);  // becomes transparent
    gdi::Bitmap bitmap(24, 24);
    gdi::Dc dc;
    dc.SelectBitmap(&bitmap);
    dc.FillSolidRect(gdi::Rect{0, 0, 24, 24}, kKey);
    dc.SetBkColour(gdi::Rgb(255, 255, 255));
    if (b.drawIcon) b.drawIcon(dc, gdi::Rect{0, 0, 24, 24});
    // With 32 bits a pixel and an alpha channel, each row can be read as QRgb values and a pixel
    // cleared by writing 0.
    QImage image = gdi::ImageOf(bitmap).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte before comparing. Magenta is 0xFF00FF whether red or
            // blue comes first, so the order of the channels does not matter. The match is exact:
            // a pixel blended with the ground keeps its tint.
            if ((row[x] & 0xFFFFFF) == kKey) row[x] = 0;
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

// Registers the frame's own commands. They may arrive before Create(), since the functions they
// call test for a missing host or toolbar themselves.
FrameWindow::FrameWindow() : frame_(std::make_unique<FrameImpl>()) {
    Commands().On(kIdAppExit, [this] { Close(); });
    Commands().On(kIdViewToolbar, [this] { ShowToolBar(!IsToolBarVisible()); });
    Commands().OnUpdate(kIdViewToolbar, [this](CommandUi& ui) { ui.SetCheck(IsToolBarVisible()); });
    Commands().On(kIdViewStatusBar, [this] { ShowStatusBar(!IsStatusBarVisible()); });
    Commands().OnUpdate(kIdViewStatusBar,
                        [this](CommandUi& ui) { ui.SetCheck(IsStatusBarVisible()); });
}

FrameWindow::~FrameWindow() {
    // The view's destruction is the program's shutdown: it runs while the frame
    // still exists.
    frame_->view.reset();
    // `host` does not turn null when Qt deletes the widget, but `impl_->widget` is a QPointer and
    // does, so it tells whether `host` may still be used.
    if (frame_->host != nullptr && impl_->widget) frame_->host->Detach();
}

void FrameWindow::SetWindowText(std::string_view path) {
    if (!impl_->widget) return;
    // The length is passed along because a string_view need not end in a zero byte.
    impl_->widget->setWindowTitle(
        QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))));
}

std::string FrameWindow::GetWindowText() const {
    if (!impl_->widget) return {};
    return QFile::encodeName(impl_->widget->windowTitle()).toStdString();
}

bool FrameWindow::Create(std::string_view title) {
    if (IsCreated()) return false;
    // Qt needs its application object before the first widget is made.
    EnsureUi();
    auto* host = new FrameHost(this);
    frame_->host = host;
    // The QPointer makes a late call harmless when the widget has already gone.
    impl_->detachHost = [h = QPointer<FrameHost>(host)] {
        if (h) h->Detach();
    };
    AttachWidget(this, host, nullptr, 0);
    host->setWindowTitle(gdi::FromCp932(title));

    QStatusBar* bar = host->statusBar();
    // These texts only measure the width of the panes; the labels start empty and are filled
    // through SetStatusText().
    static const char* const kIndicators[] = {"", "KANA", "CAP", "NUM", "SCRL"};
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(bar);
        frame_->panes[i] = label;
        // The message pane has stretch 1 and takes the spare width. The indicators are permanent
        // widgets, which Qt places at the right end.
        if (i == 0) {
            bar->addWidget(label, 1);
        } else {
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(kIndicators[i]) + 10);
            label->setAlignment(Qt::AlignCenter);
            bar->addPermanentWidget(label);
        }
    }
    host->onStatusTip = [this](const QString& tip) {
        // Qt sends an empty tip when the pointer leaves an item, which brings the idle text back.
        frame_->panes[kPaneMessage]->setText(tip.isEmpty() ? frame_->idle : tip);
    };
    MinMaxInfo limits;
    OnGetMinMaxInfo(limits);
    // A limit counts when its width is above 0, and its height is then applied with it.
    if (limits.minTrackSize.cx > 0)
        host->setMinimumSize(limits.minTrackSize.cx, limits.minTrackSize.cy);
    if (limits.maxTrackSize.cx > 0)
        host->setMaximumSize(limits.maxTrackSize.cx, limits.maxTrackSize.cy);
    return true;
}

void FrameWindow::SetMenu(const std::vector<MenuItem>& bar) {
    if (!IsCreated()) return;
    // ReloadMenu() passes the stored table itself, which needs no copy.
    if (&bar != &frame_->menuTable) frame_->menuTable = bar;
    QMenuBar* menuBar = frame_->host->menuBar();
    menuBar->clear();
    // The popups belong to the bar until it is destroyed: a rebuilt bar (the
    // analysis view returning from the teleoperation view) replaces them.
    for (const QPointer<QMenu>& menu : frame_->menus) delete menu.data();
    // A popup stands in the list before its submenus and deletes them as its children, so their
    // entries were already null when the loop reached them.
    frame_->menus.clear();
    frame_->menuActions.clear();
    // Makes the action for one command. The id travels in the action's data, where the update code
    // and CommandName() find it again.
    auto addCommand = [this](QWidget* owner, const MenuItem& item) {
        QAction* action = new QAction(gdi::FromCp932(item.text), owner);
        action->setData(item.id);
        action->setEnabled(!item.disabled);
        // The table's mark is kept apart from the enabled state, which ApplyUpdate() overwrites;
        // MenuBar() reads it back from here.
        action->setProperty("kelvoraDisabled", item.disabled);
        action->setStatusTip(gdi::FromCp932(item.prompt));
        int id = item.id;
        // With the host as context, Qt drops the connection when the host is destroyed.
        QObject::connect(action, &QAction::triggered, frame_->host,
                         [this, id] { RouteCommand(id); });
        frame_->menuActions.push_back(action);
        return action;
    };
    // Fills one popup and calls itself for nested ones, hence the std::function. Its captures by
    // reference end with SetMenu(), while the handlers connected inside capture by value because
    // they run later.
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill =
        [&](QMenu* menu, const std::vector<MenuItem>& items) {
            frame_->menus.push_back(menu);
            for (const MenuItem& item : items) {
                // The popup is tested first, so an entry with both an id and a popup becomes a
                // popup and its id is not used.
                if (!item.popup.empty()) {
                    fill(menu->addMenu(gdi::FromCp932(item.text)), item.popup);
                } else if (item.id == 0) {
                    menu->addSeparator();
                } else {
                    menu->addAction(addCommand(menu, item));
                }
            }
            // Update handlers run when the popup opens.
            QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
                // Covers this popup's own level; a submenu refreshes its items when it opens
                // itself.
                for (QAction* action : menu->actions()) {
                    if (action->menu() == nullptr && !action->isSeparator()) {
                        ApplyUpdate(action, QueryCommand(action->data().toInt()));
                    }
                }
            });
            // The highlighted item's prompt, or the idle text, in the message pane.
            QObject::connect(menu, &QMenu::hovered, menu, [this](QAction* action) {
                QString tip = action != nullptr ? action->statusTip() : QString();
                frame_->panes[kPaneMessage]->setText(tip.isEmpty() ? frame_->idle : tip);
            });
            QObject::connect(menu, &QMenu::aboutToHide, menu,
                             [this] { frame_->panes[kPaneMessage]->setText(frame_->idle); });
        };
    menuBar->setVisible(!bar.empty());
    for (const MenuItem& top : bar) {
        // On the bar itself an entry with id 0 becomes a popup even when empty, so the bar gets no
        // separators.
        if (!top.popup.empty() || top.id == 0) {
            fill(menuBar->addMenu(gdi::FromCp932(top.text)), top.popup);
        } else {
            menuBar->addAction(addCommand(menuBar, top));
        }
    }
}

void FrameWindow::ReloadMenu() {
    // The actions are made anew, so texts, check marks and states set by update handlers go back
    // to those of the table.
    SetMenu(frame_->menuTable);
}

namespace {

// Rebuilds the table from the live actions. The text is the one now shown, perhaps changed by an
// update handler, while `disabled` is the mark from the table.
std::vector<MenuItem> ReadMenu(const QList<QAction*>& actions) {
    std::vector<MenuItem> items;
    for (QAction* action : actions) {
        MenuItem item;
        if (action->isSeparator()) {
            items.push_back(item);
            continue;
        }
        item.text = gdi::ToCp932(action->text());
        if (action->menu() != nullptr) {
            item.popup = ReadMenu(action->menu()->actions());
        } else {
            item.id = action->data().toInt();
            item.disabled = action->property("kelvoraDisabled").toBool();
            item.prompt = gdi::ToCp932(action->statusTip());
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The action at `path` and the menus that lead to it (outermost first).
QAction* FindMenuAction(QMenuBar* bar, const std::vector<int>& path, std::vector<QMenu*>* menus) {
    // Separators are actions too and count in the indices: {0, 2} is the third entry of the bar's
    // first popup, even if the second is a separator. An empty path gives nullptr.
    QList<QAction*> actions = bar->actions();
    QAction* action = nullptr;
    for (size_t k = 0; k < path.size(); ++k) {
        if (path[k] < 0 || path[k] >= actions.size()) return nullptr;
        action = actions[path[k]];
        // Stops before going down, so the path may end on a popup's own entry; the callers decide
        // whether to accept that.
        if (k + 1 == path.size()) break;
        if (action->menu() == nullptr) return nullptr;
        menus->push_back(action->menu());
        actions = action->menu()->actions();
    }
    return action;
}

}  // namespace

std::vector<MenuItem> FrameWindow::MenuBar() const {
    if (!IsCreated()) return {};
    return ReadMenu(frame_->host->menuBar()->actions());
}

bool FrameWindow::ChooseMenuItem(const std::vector<int>& path) {
    if (!IsCreated() || path.empty()) return false;
    std::vector<QMenu*> menus;
    QAction* action = FindMenuAction(frame_->host->menuBar(), path, &menus);
    if (action == nullptr || action->isSeparator() || action->menu() != nullptr) return false;
    // Sending the signals by hand runs the handlers set in SetMenu() without putting a menu on
    // screen. The popups open from the outermost and close from the innermost. They close before
    // the command runs, so a message the command writes is not replaced by the idle text.
    for (QMenu* menu : menus) emit menu->aboutToShow();
    for (auto it = menus.rbegin(); it != menus.rend(); ++it) emit(*it)->aboutToHide();
    // Tested only now because the update handlers run above may have changed the state.
    if (!action->isEnabled()) return false;
    action->trigger();
    return true;
}

bool FrameWindow::HighlightMenuItem(const std::vector<int>& path) {
    if (!IsCreated() || path.empty()) return false;
    std::vector<QMenu*> menus;
    QAction* action = FindMenuAction(frame_->host->menuBar(), path, &menus);
    // An item directly on the bar lies in no popup, so it is refused.
    if (action == nullptr || menus.empty()) return false;
    emit menus.back()->aboutToShow();
    // The menu passes this on as its hovered signal, whose handler writes the prompt. No closing
    // signal follows, so the prompt stays.
    action->hover();
    return true;
}

void FrameWindow::ShowMenuBar(bool show) {
    if (IsCreated()) frame_->host->menuBar()->setVisible(show);
}

bool FrameWindow::IsMenuBarVisible() const {
    // isHidden() reads the bar's own state; isVisible() would also be false while the frame is off
    // screen.
    return IsCreated() && !frame_->host->menuBar()->isHidden();
}

// The toolbar and its timer are made on the first call. Later calls only replace the buttons.
void FrameWindow::SetToolBar(const std::vector<ToolbarButton>& buttons) {
    if (!IsCreated()) return;
    if (frame_->toolbar == nullptr) {
        frame_->toolbar = frame_->host->addToolBar(QStringLiteral("Standard"));
        frame_->toolbar->setObjectName(QStringLiteral("toolbar"));
        frame_->toolbar->setIconSize(QSize(24, 24));
        frame_->toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Toolbar buttons follow their update handlers while the program idles.
        frame_->toolbarUpdate = new QTimer(frame_->host);
        QObject::connect(frame_->toolbarUpdate, &QTimer::timeout, frame_->host, [this] {
            if (!IsToolBarVisible()) return;
            for (const QPointer<QAction>& action : frame_->toolActions) {
                if (action) ApplyUpdate(action, QueryCommand(action->data().toInt()));
            }
        });
        frame_->toolbarUpdate->start(250);
        // Marks the bar as shown in its own right, so IsToolBarVisible() holds before the frame is
        // on screen.
        frame_->toolbar->show();
    }
    frame_->toolbar->clear();
    // Keeps the timer and CommandName() to the buttons now on the bar.
    frame_->toolActions.clear();
    for (const ToolbarButton& b : buttons) {
        if (b.id == 0) {
            frame_->toolbar->addSeparator();
            continue;
        }
        QAction* action = frame_->toolbar->addAction(DrawIcon(b), gdi::FromCp932(b.tooltip));
        // Set explicitly because Qt otherwise derives the tooltip from the text, which an update
        // handler may change.
        action->setToolTip(gdi::FromCp932(b.tooltip));
        action->setStatusTip(gdi::FromCp932(b.prompt));
        action->setData(b.id);
        int id = b.id;
        QObject::connect(action, &QAction::triggered, frame_->host,
                         [this, id] { RouteCommand(id); });
        if (QWidget* button = frame_->toolbar->widgetForAction(action))
            button->setFixedSize(30, 30);
        frame_->toolActions.push_back(action);
    }
}

void FrameWindow::ShowToolBar(bool show) {
    if (frame_->toolbar != nullptr) frame_->toolbar->setVisible(show);
}

bool FrameWindow::IsToolBarVisible() const {
    return frame_->toolbar != nullptr && !frame_->toolbar->isHidden();
}

void FrameWindow::ShowStatusBar(bool show) {
    if (IsCreated()) frame_->host->statusBar()->setVisible(show);
}

bool FrameWindow::IsStatusBarVisible() const {
    return IsCreated() && !frame_->host->statusBar()->isHidden();
}

void FrameWindow::SetStatusText(int pane, std::string_view text) {
    // An unknown pane or a frame not yet created is ignored.
    if (pane < 0 || pane > 4 || frame_->panes[pane] == nullptr) return;
    frame_->panes[pane]->setText(gdi::FromCp932(text));
}

void FrameWindow::PaintStatusBarNow() {
    for (QLabel* pane : frame_->panes) {
        // repaint() paints before it returns, where update() would wait for the event loop.
        if (pane != nullptr && pane->isVisible()) pane->repaint();
    }
}

std::string FrameWindow::StatusText(int pane) const {
    if (pane < 0 || pane > 4 || frame_->panes[pane] == nullptr) return {};
    return gdi::ToCp932(frame_->panes[pane]->text());
}

void FrameWindow::SetIdleMessage(std::string_view text) {
    frame_->idle = gdi::FromCp932(text);
    // A pane that shows something keeps it, even the former idle text; the new one appears when
    // the next prompt ends.
    if (frame_->panes[kPaneMessage] != nullptr && frame_->panes[kPaneMessage]->text().isEmpty()) {
        frame_->panes[kPaneMessage]->setText(frame_->idle);
    }
}

void FrameWindow::SetAccelerators(std::vector<Accelerator> table) {
    frame_->accelerators = std::move(table);
}

const std::vector<Accelerator>& FrameWindow::Accelerators() const {
    return frame_->accelerators;
}

// Without a created frame the view passed in is destroyed on return. The order matters: the view
// is stored before its widget is made, and OnInitialUpdate() runs last, when the widget is in
// place and commands can already travel upward.
void FrameWindow::SetView(std::unique_ptr<FormView> view) {
    if (!IsCreated() || !view) return;
    frame_->view = std::move(view);
    FormView* v = frame_->view.get();
    constexpr int kFirstPaneId = 0xE900;  // the id Windows frames give their view
    v->Create(this, gdi::Rect{0, 0, 100, 100}, kFirstPaneId);
    // The main window takes over the widget and its layout sizes it, so the 100 x 100 above is
    // only a starting size.
    frame_->host->setCentralWidget(v->impl()->widget);
    frame_->host->setFocusProxy(v->impl()->widget);
    v->impl()->routeUp = [this](int id, int code) {
        // A code other than 0 is a control's notification, not a command, and goes no further than
        // the view.
        if (code != 0) return false;
        // The tables are looked up at each call, so they may be set or changed after the view is
        // placed.
        if (frame_->document != nullptr && frame_->document->Dispatch(id)) return true;
        if (Commands().Dispatch(id)) return true;
        return frame_->app != nullptr && frame_->app->Dispatch(id);
    };
    v->OnInitialUpdate();
}

FormView* FrameWindow::View() const {
    return frame_->view.get();
}

namespace {

// The frame's rows that are not the view: the bars above it and the status
// bar below it.
int RowsBesideView(QMainWindow* host, QWidget* central) {
    // Before the frame is first shown no child counts as visible and the
    // status bar's place is not settled; it takes its room unless it was hidden.
    const QStatusBar* bar = host->statusBar();
    const int below = bar->isHidden()     ? 0
                      : host->isVisible() ? host->height() - bar->y()
                                          : bar->sizeHint().height();
    // The view's y is the height of the bars above it. With the view at y 60 and the status bar at
    // y 578 in a shown host 600 high, this gives 60 + 22 = 82.
    return central->y() + below;
}

}  // namespace

int FrameWindow::ScreenClientHeight() {
    FormView* view = View();
    if (!IsCreated() || view == nullptr || !view->impl()->widget) return 0;
    QMainWindow* host = frame_->host;
    const QScreen* screen = host->screen();
    if (screen == nullptr) return 0;
    view->GetClientRect();  // settles the frame's layout
    // What the window system adds around the client area: the title bar and the borders.
    const int border = host->frameGeometry().height() - host->geometry().height();
    const int rows = RowsBesideView(host, view->impl()->widget);
    // With 1040 rows available, a border of 30 and 82 rows of bars, the view can have 928. A
    // screen too small gives 0.
    return std::max(screen->availableGeometry().height() - border - rows, 0);
}

void FrameWindow::SetClientHeight(int height) {
    FormView* view = View();
    if (!IsCreated() || view == nullptr || !view->impl()->widget) return;
    QMainWindow* host = frame_->host;
    QWidget* central = view->impl()->widget;
    view->GetClientRect();  // settles the frame's layout
    // Measured before the resize; the bars are taken to keep their heights. With 60 above, 22
    // below and a height of 400 the host becomes 482 high.
    const int above = central->y();
    const int below = RowsBesideView(host, central) - above;
    height = std::max(height, 0);
    QRect g = host->geometry();
    host->setGeometry(g.x(), g.y(), g.width(), above + below + height);
    view->GetClientRect();
    // The frame's layout leaves a view of no height where it was: size it here.
    if (central->height() != height)
        central->setGeometry(central->x(), above, central->width(), height);
}

void FrameWindow::SetDocumentCommands(CommandMap* commands) {
    frame_->document = commands;
}

void FrameWindow::SetApplicationCommands(CommandMap* commands) {
    frame_->app = commands;
}

void FrameWindow::SetClosedHook(std::function<void()> hook) {
    frame_->closedHook = std::move(hook);
}

// Takes the first match, menu before toolbar, so a command in both is named by its menu text.
std::string FrameWindow::CommandName(int id) const {
    for (const QPointer<QAction>& action : frame_->menuActions) {
        if (action && action->data().toInt() == id)
            return CommandCaption(gdi::ToCp932(action->text()));
    }
    for (const QPointer<QAction>& action : frame_->toolActions) {
        if (action && action->data().toInt() == id)
            return CommandCaption(gdi::ToCp932(action->toolTip()));
    }
    return {};
}

bool FrameWindow::RouteCommand(int id) {
    // The file dialogs the command opens carry its name.
    CommandCaptionScope caption(CommandName(id));
    // The view gets the command with code 0 and passes on what it does not handle through the
    // function set in SetView(). The lines below follow the same order for a frame without a view.
    if (frame_->view) return frame_->view->OnCommand(id, 0);
    if (frame_->document != nullptr && frame_->document->Dispatch(id)) return true;
    if (Commands().Dispatch(id)) return true;
    return frame_->app != nullptr && frame_->app->Dispatch(id);
}

CommandUi FrameWindow::QueryCommand(int id) {
    CommandUi ui;
    ui.id = id;
    // The same order as for commands, with nullptr for a missing stage.
    const CommandMap* route[] = {frame_->view ? &frame_->view->Commands() : nullptr,
                                 frame_->document, &Commands(), frame_->app};
    for (const CommandMap* map : route) {
        if (map != nullptr && map->Update(ui)) break;
    }
    // No handler decided availability, so a command handler at any stage enables the item: one in
    // the application's table is enough, even if the view's update handler set just the check
    // mark.
    if (!ui.enableSet) {
        ui.enabled = false;
        for (const CommandMap* map : route) {
            if (map != nullptr && map->HasHandler(id)) ui.enabled = true;
        }
    }
    return ui;
}

MenuItemState FrameWindow::QueryMenuItem(int id) {
    MenuItemState state;
    for (const QPointer<QAction>& action : frame_->menuActions) {
        if (!action || action->data().toInt() != id) continue;
        // Updates the real action and reads the answer back from it, so the result and the menu
        // agree. An unknown id returns with `found` false.
        ApplyUpdate(action, QueryCommand(id));
        state.found = true;
        state.enabled = action->isEnabled();
        state.check = action->isChecked() ? 1 : 0;
        state.text = gdi::ToCp932(action->text());
        break;
    }
    return state;
}

void FrameWindow::Close() {
    // Goes through closeEvent(), so OnClose() can still refuse.
    if (frame_->host != nullptr) frame_->host->close();
}

Window* ViewOfFrame(Window* window) {
    auto* frame = dynamic_cast<FrameWindow*>(window);
    return frame != nullptr ? frame->View() : nullptr;
}

bool TranslateFrameAccelerator(QWidget* topLevel, const KeyMessage& key) {
    auto* frame = dynamic_cast<FrameWindow*>(WindowOf(topLevel));
    // Keys held with a modifier are left to others. Key code 0 is refused because it would match a
    // table entry left at its default.
    if (frame == nullptr || key.modifiers != 0 || key.vk == 0) return false;
    for (const Accelerator& a : frame->Accelerators()) {
        if (a.vk == key.vk) {
            // The key is the command's, whether or not something handles it.
            frame->RouteCommand(a.id);
            // Returning at once also matters because the command may have replaced the table this
            // loop walks.
            return true;
        }
    }
    return false;
}

}  // namespace kelvora::ui
