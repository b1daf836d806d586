#include "app/kelvora_app.h"

#include <cstdio>

#include "analysis/tracker/audio_tracker.h"
#include "app/app_dialogs.h"
#include "app/batch_workers.h"
#include "app/main_frame.h"
#include "app/motion_file_workers.h"
#include "app/read_config_command.h"
#include "app/startup_loader.h"
#include "array/core/room_geometry.h"
#include "array/files/room_tables.h"
#include "array/jobs/context_wave.h"
#include "array/jobs/offline_jobs.h"
#include "base/ui_codes.h"
#include "base/user_message.h"
#include "base/worker_registry.h"
#include "motion/speech_motion.h"
#include "online/arraysocket/array_socket_engine.h"
#include "online/engine/engine_timers.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "online/robot/motion_sender.h"
#include "online/streams/play_selection_packets.h"
#include "online/tracker/tracker_renderer.h"
#include "paint/state/view_globals.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/settings.h"
#include "platform/ui/ui_script.h"
#include "view/commands/noise_commands.h"
#include "view/commands/view_file_commands.h"
#include "view/window/kelvora_view.h"
#include "view/window/list_job.h"
#include "view/window/main_config.h"

namespace kelvora {

std::string programDir;
std::string programFileName;

CKelvoraApp theApp;

namespace {

// Followed by what is missing and the ways round it.
constexpr char kNoDisplayMessage[] = "kelvora: the window needs a display, and ";
constexpr char kNoDisplayHint[] =
    "(QT_QPA_PLATFORM=offscreen runs it invisibly; \"kelvora RECORDING.wav -outff FOLDER\" needs "
    "no display)\n";

// The program's view, handed the start file that the loader left for it.
std::unique_ptr<ui::FormView> MakeMainView() {
    auto view = std::make_unique<CKelvoraView>();
    view->startFile = {pendingStartKind, pendingStartFolder, pendingStartExt};
    return view;
}

}  // namespace

CKelvoraApp::CKelvoraApp() {
    InstallSpeechMotionGenerator(
        GenerateSpeechMotion);  // the feature post-processing fills the motion tracks
    // The engine's motion, prosody and idle-blink timers drive the robot and
    // the prosody consumer; the robot types with formats of their own join
    // the motion frame.
    InstallRobotMotionSenders(
        {[](RecSound& engine, int frame) { return engine.SendMotion(frame); },
         [](RecSound& engine, int frame) { return engine.SendProsody(frame); },
         [](RecSound& engine) { return engine.SendIdleBlink(); }});
    prosodySender = [](RecSound& engine, int frame) { return engine.SendProsody(frame); };
    InstallMotionFormats();
    Commands().On(kIdAppAbout, [this] { OnAppAbout(); });
    RegisterReadConfigCommand(Commands(), [this]() -> CKelvoraView* {
        return MainFrame() != nullptr ? dynamic_cast<CKelvoraView*>(MainFrame()->View()) : nullptr;
    });
    // The two configuration dialogs belong to the online engine; until it
    // exists their menu items have no handler and show disabled.
}

void CKelvoraApp::SetViewFactory(std::function<std::unique_ptr<ui::FormView>()> factory) {
    viewFactory_ = std::move(factory);
}

bool CKelvoraApp::InitInstance() {
    ui::SetRegistryKey("Local AppWizard-Generated Applications");
    programDir = sys::ProgramDir();
    programFileName = sys::FileNameOf(sys::ProgramFileName());
    InstallUserMessageHandler([](std::string_view text) { ui::MessageBox(text, ui::kMbOk); });
    // A selection played out to a remote player ends when the view stops playing.
    InstallPlaybackCheck([] { return playing == 1; });
    // A UI script's "wait-idle" waits for the program's worker threads.
    ui::SetScriptBusyCheck([] { return RunningWorkerCount() > 0; });
    // Its other steps wait while a list job holds the window.
    ui::SetScriptJobCheck([] { return ListJobRunning(); });
    // The array engine's localisation results go under the parameter folder.
    SetMainParamDirSource([] { return paramDir; });

    // Nothing of the window system may exist while the loader runs: a "-outff"
    // run must work without a display. A run that needs the window ends at
    // once when there is none, before any work; an utterance list is still
    // measured first, since its table is what the run is for.
    exitStatus_ = 0;
    const StartupCommand cmd = ParseStartupCommandLine(CommandLine());
    const bool list = cmd.result == 1 && cmd.ext == "txt";
    if (NeedsWindow(cmd) && !list) {
        if (std::string why = ui::WindowSystemProblem(); !why.empty())
            return EndWithoutDisplay(why);
    }
    startupResult_ = LoadStartupConfiguration(cmd, &exitStatus_);
    if (startupResult_ == kStartupEnded || startupResult_ == kStartupBadArgument) return false;
    if (std::string why = ui::WindowSystemProblem(); !why.empty()) return EndWithoutDisplay(why);

    // The recently-used list is only read; nothing adds to it.
    ui::RecentFileList recentFiles(4);

    document_ = std::make_unique<CKelvoraDoc>();
    auto frame = std::make_unique<CMainFrame>();
    bool created = document_->OnNewDocument() && frame->Create();
    if (!created) {
        ui::MessageBox("Could not open the dragged file!", ui::kMbOk);
        exitStatus_ = 1;
        return false;
    }
    frame->SetDocumentCommands(&document_->Commands());
    InstallRoomFileWorkers();
    InstallBatchCommandWorkers();
    InstallMotionFileWorkers();
    InstallArrayJobWorkers();
    trackerPlayChannelMode = [] { return playChannelMode; };
    SetDefaultRoomGeometry();
    frame->SetView(viewFactory_ ? viewFactory_() : MakeMainView());
    pendingStartKind = kStartNothing;
    frame->ShowWindow(true);
    SetMainFrame(std::move(frame));
    return true;
}

bool CKelvoraApp::EndWithoutDisplay(const std::string& why) {
    std::fprintf(stderr, "%s%s\n%s", kNoDisplayMessage, why.c_str(), kNoDisplayHint);
    exitStatus_ = 2;
    startupResult_ = kStartupEnded;
    return false;
}

int CKelvoraApp::ExitInstance() {
    document_.reset();
    return exitStatus_;
}

void CKelvoraApp::OnAppAbout() {
    CAboutDlg().DoModal();
}

void InstallRoomFileWorkers() {
    FileCommandWorkers workers = GetFileCommandWorkers();
    workers.readRoomGeometry = ReadRoomGeometry;
    workers.readRoomSensors = [](const std::string& path) {
        return ReadRoomSensors(*myAudioTracker, path);
    };
    workers.applyRoomSensorPoses = [] { return ApplyRoomSensorPoses(dlgFilePath); };
    workers.trackerSaveFolder = [] { return myAudioTracker->saveDir; };
    workers.closeLabel = [](CKelvoraView& view) { view.OnCloseLabel(); };
    SetFileCommandWorkers(std::move(workers));
}

void InstallArrayJobWorkers() {
    NoiseCommandWorkers workers = GetNoiseCommandWorkers();
    workers.averageMusicSpectrum = [](int start, int end) { AverageMusicSpectrum(start, end); };
    workers.batchInterChannelSuppression = [] { return BatchInterChannelSuppression(dlgFilePath); };
    SetNoiseCommandWorkers(std::move(workers));
}

int RunKelvora(int argc, char** argv) {
    return theApp.Run(argc, argv);
}

}  // namespace kelvora
