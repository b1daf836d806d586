#include "platform/ui/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/sys/process.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/ui_script.h"

namespace kelvora::ui {
namespace {

Application* gRunning = nullptr;
std::atomic<bool> gLoopRunning{false};
std::atomic<bool> gShuttingDown{false};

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
    gShuttingDown = true;
    mainFrame_.reset();
    int exitCode = ExitInstance();
    gRunning = nullptr;
    return code != 0 ? code : exitCode;
}

void Application::SetMainFrame(std::unique_ptr<FrameWindow> frame) {
    mainFrame_ = std::move(frame);
    if (!mainFrame_) return;
    mainFrame_->SetApplicationCommands(&commands_);
    mainFrame_->SetClosedHook([] { QuitMessageLoop(); });
}

bool WindowSystemAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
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
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void QuitMessageLoop() {
    if (gLoopRunning) QCoreApplication::exit(0);
}

bool MessageLoopRunning() {
    return gLoopRunning;
}

bool ShuttingDown() {
    return gShuttingDown;
}

}  // namespace kelvora::ui
