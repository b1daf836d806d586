// The application object. Its initialisation remembers the program's folder,
// runs the start-up loader before anything of the window system exists, and
// then either ends the program (a "-outff" run, an unusable argument) or opens
// the main frame with the view.
//
//   int main(int argc, char** argv) { return kelvora::RunKelvora(argc, argv); }
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/window.h"

namespace kelvora {

// The program's folder with its trailing "/", and the executable's file name.
extern std::string programDir;
extern std::string programFileName;

// The document: it holds nothing; the program keeps its data in global records.
// Its command table is asked after the view's; it registers nothing.
class CKelvoraDoc {
  public:
    bool OnNewDocument() { return true; }
    void Serialize() {}
    ui::CommandMap& Commands() { return commands_; }

  private:
    ui::CommandMap commands_;
};

class CKelvoraApp : public ui::Application {
  public:
    CKelvoraApp();
    bool InitInstance() override;
    int ExitInstance() override;

    void OnAppAbout();

    // Makes the view placed in the main frame (an empty form unless set).
    void SetViewFactory(std::function<std::unique_ptr<ui::FormView>()> factory);
    // The loader's result of this run (0, 1, 2 or -1).
    int StartupResult() const { return startupResult_; }

  private:
    // Says that the window needs a display, and `why` there is none, and ends
    // the program (status 2).
    bool EndWithoutDisplay(const std::string& why);

    std::function<std::unique_ptr<ui::FormView>()> viewFactory_;
    std::unique_ptr<CKelvoraDoc> document_;
    int startupResult_ = 0;
    int exitStatus_ = 0;
};

extern CKelvoraApp theApp;

// Installs the room readers behind the view's "Read room geometry" (the
// geometry file and the sensor poses of the table named by dlgFilePath) and
// the view's "Close Label" as the tier closing of its file commands.
void InstallRoomFileWorkers();

// Installs the array's averaged MUSIC spectrum behind the view's "Manual MUSIC SS".
void InstallArrayJobWorkers();

// Runs the program: the application's initialisation and its message loop.
// Returns the process's exit status.
int RunKelvora(int argc, char** argv);

}  // namespace kelvora
