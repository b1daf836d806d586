// The application object and the message loop. The object itself holds no
// window-system state, so the program may build it by static construction; Qt
// starts only when the first window, message box or text drawing needs it, so
// that a run without a display (-outff, utterance lists) never starts it.
//
//   class MyApp : public ui::Application {
//       bool InitInstance() override {
//           if (LoadStartupConfiguration(ParseStartupCommandLine(CommandLine())) == 2) return
//           false; auto frame = std::make_unique<MyFrame>(); frame->Create("Kelvora V.21");
//           frame->SetView(std::make_unique<MyView>());
//           frame->ShowWindow(true);
//           SetMainFrame(std::move(frame));
//           return true;
//       }
//   };
//   MyApp theApp;
//   int main(int argc, char** argv) { return theApp.Run(argc, argv); }
//
// When the environment variable KELVORA_UI_SCRIPT names a file, Run hands it to
// the script runner (ui_script.h) once the main frame is up.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/commands.h"
#include "platform/ui/frame.h"

namespace kelvora::ui {

class Application {
  public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Keeps the command line, runs InitInstance and, when it succeeded and left a
    // main frame, the message loop until the frame closes; then destroys the
    // frame (and with it the view) and runs ExitInstance. Returns the exit code.
    int Run(int argc, char** argv);

    // Creates the main frame and its view; false ends the program.
    virtual bool InitInstance() = 0;
    virtual int ExitInstance() { return 0; }

    // The arguments joined back into one Windows-style command line (arguments
    // with blanks quoted), without the program name.
    const std::string& CommandLine() const { return commandLine_; }
    // The application's command table, asked after the view's.
    CommandMap& Commands() { return commands_; }
    // Takes over the main frame: its commands route here, and closing it ends
    // the message loop.
    void SetMainFrame(std::unique_ptr<FrameWindow> frame);
    FrameWindow* MainFrame() const { return mainFrame_.get(); }

  private:
    std::string commandLine_;
    CommandMap commands_;
    std::unique_ptr<FrameWindow> mainFrame_;
};

// Why no window can be created here, for a message ("" when one can): no
// display is named (DISPLAY, WAYLAND_DISPLAY, or an explicit Qt platform in
// QT_QPA_PLATFORM such as "offscreen" for tests), or the X display that the
// window would use does not answer. Asks the X server once; starts nothing
// of the window system.
std::string WindowSystemProblem();

// The running application object (nullptr outside Run).
Application* GetApp();

// Processes pending window messages for up to `ms` milliseconds (once when 0),
// for code that waits on the window's thread.
void PumpMessages(int ms = 0);

// Ends the running message loop (as closing the main frame does).
void QuitMessageLoop();

// True while the message loop of Run is running.
bool MessageLoopRunning();

// True on the window's thread once the window system has started.
bool OnWindowThread();

// Runs `call` on the window's thread when it next processes its messages; may
// be called from any thread. Nothing runs when the window system has not
// started. A caller whose call refers to a window makes sure it still exists
// when the call runs (the window's thread destroys windows, so a check there
// is enough).
void PostToWindowThread(std::function<void()> call);

// Runs `call` on the window's thread and waits until it has run: at once when
// called there (or before the window system has started). A worker gives up
// waiting when the program starts shutting down; the call then never runs and
// the result is false.
bool RunOnWindowThread(std::function<void()> call);

// True once the message loop of Run has ended: the program is shutting down,
// and worker threads no longer wait for the window's thread.
bool ShuttingDown();

}  // namespace kelvora::ui
