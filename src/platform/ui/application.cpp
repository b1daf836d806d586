/*
 * Carries the application from start to exit and lets other threads hand work to the window's
 * thread. Run publishes the application object, enters Qt's loop only after a successful start,
 * and raises the shutdown flag before it destroys the frame. Calls from workers travel as queued
 * Qt events, either posted without waiting or tracked by a shared request that the worker waits
 * on. The loop and shutdown flags tie the two sides together: one limits when quitting has an
 * effect, the other releases waiting workers.
 */
#include "platform/ui/application.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/ui_script.h"

namespace kelvora::ui {
namespace {

Application* gRunning = nullptr;
std::atomic<bool> gLoopRunning{false};
std::atomic<bool> gShuttingDown{false};

// The value of an environment variable, "" when unset.
std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// True when an X server accepts a connection at `display`.
bool XDisplayAnswers(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    // xcb_connect returns an object even when the connection failed, and it has to be released
    // either way.
    xcb_disconnect(connection);
    return answers;
}

}  // namespace

Application::Application() = default;
Application::~Application() = default;

int Application::Run(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    commandLine_ = sys::JoinCommandLine(args);
    gRunning = this;
    int code = 0;
    if (InitInstance() && mainFrame_) {
        const char* script = std::getenv("KELVORA_UI_SCRIPT");
        if (script != nullptr && *script != '\0') StartScript(script);
        gLoopRunning = true;
        code = QApplication::exec();
        gLoopRunning = false;
    }
    // Raised before teardown, because the loop that would run queued calls has ended and workers
    // must stop waiting for it.
    gShuttingDown = true;
    mainFrame_.reset();
    int exitCode = ExitInstance();
    gRunning = nullptr;
    // A nonzero loop result wins: 0 from the loop and 3 from ExitInstance give 3, while 2 and 3
    // give 2.
    return code != 0 ? code : exitCode;
}

void Application::SetMainFrame(std::unique_ptr<FrameWindow> frame) {
    mainFrame_ = std::move(frame);
    if (!mainFrame_) return;
    mainFrame_->SetApplicationCommands(&commands_);
    mainFrame_->SetClosedHook([] { QuitMessageLoop(); });
}

std::string WindowSystemProblem() {
    const std::string platform = EnvText("QT_QPA_PLATFORM");
    const std::string display = EnvText("DISPLAY");
    // Another platform than X (offscreen, Wayland, a frame buffer) is taken
    // as named; Qt reports its own problems with it.
    if (!platform.empty() && platform.rfind("xcb", 0) != 0) return {};
    // Here the platform is unset or begins with "xcb". Only an unset one may use Wayland instead
    // of DISPLAY.
    if (display.empty()) {
        if (platform.empty() && !EnvText("WAYLAND_DISPLAY").empty()) return {};
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    // Qt ends the program when its X connection fails: ask first.
    if (!XDisplayAnswers(display))
        return "the display \"" + display + "\" (DISPLAY) does not answer";
    return {};
}

Application* GetApp() {
    return gRunning;
}

void PumpMessages(int ms) {
    EnsureUi();
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    // The loop is the timer's context object, so a pending shot is dropped if the loop is
    // destroyed first.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void QuitMessageLoop() {
    if (gLoopRunning) QCoreApplication::exit(0);
}

bool MessageLoopRunning() {
    return gLoopRunning;
}

bool OnWindowThread() {
    // QtStarted comes first so that instance() is not dereferenced before Qt is up.
    return QtStarted() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void PostToWindowThread(std::function<void()> call) {
    if (!QtStarted() || !call) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

bool RunOnWindowThread(std::function<void()> call) {
    if (!call) return true;
    // Queueing and then waiting on the window's own thread would block the very loop that has to
    // run the call.
    if (!QtStarted() || OnWindowThread()) {
        call();
        return true;
    }
    struct Request {
        std::mutex lock;
        std::condition_variable ran;
        bool done = false;
        bool abandoned = false;
    };
    // Shared by the waiter and the queued closure, since the closure can outlive a waiter that has
    // given up.
    auto request = std::make_shared<Request>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [request, call = std::move(call)] {
            {
                std::lock_guard<std::mutex> guard(request->lock);
                if (request->abandoned) return;
            }
            call();
            std::lock_guard<std::mutex> guard(request->lock);
            request->done = true;
            request->ran.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> guard(request->lock);
    while (!request->done) {
        // Shutdown does not notify this condition, so the wait ends at least every 100 ms to look
        // at the flag.
        request->ran.wait_for(guard, std::chrono::milliseconds(100));
        if (!request->done && ShuttingDown()) {
            request->abandoned = true;
            return false;
        }
    }
    return true;
}

bool ShuttingDown() {
    return gShuttingDown;
}

}  // namespace kelvora::ui
