#include "app/read_config_command.h"

#include "analysis/record/feat_extr.h"
#include "analysis/record/feat_extr_config.h"
#include "app/startup_loader.h"
#include "base/ui_codes.h"
#include "motion/lipsync_config.h"
#include "online/engine/rec_sound.h"
#include "paint/state/view_globals.h"
#include "platform/audio/alsa_messages.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

// Records whose lip-sync settings are read again, all from the unnumbered file.
constexpr int kLipsyncRereadRecords = 16;
// Records whose analysis, vocal-fry and breathiness settings are read again.
constexpr int kRereadRecords = 2;
// Numbered engines read again (1 .. kRereadEngines - 1).
constexpr int kRereadEngines = 16;

// The main engine, with the copies of its settings in records 0 and 1, and
// the numbered engines 1 to 15, whose records keep robot type and echo gain balance.
void ReadEngineFilesAgain(const std::string& config) {
    RecSound& main = *recsound;
    main.ReadConfig(config + "config-recsound.txt");
    // The sound library's own messages only with the engine's diagnostics on.
    audio::ShowLibraryMessages(main.debugLevel > 0);
    RaiseMotionDelay(main, myFeatExtr[0]);
    for (int r = 0; r < kRereadRecords; ++r)
        myFeatExtr[r].options.echoGainBalance = main.echoGainBalance * 100;
    myFeatExtr[0].robotType = main.robot.format;
    // The numbered engines; their records keep robot type and echo gain balance.
    for (int n = 1; n < kRereadEngines; ++n) {
        recsounds[n].ReadConfig(config + "config-recsound" + std::to_string(n) + ".txt");
        RaiseMotionDelay(recsounds[n], myFeatExtr[n]);
    }
}

}  // namespace

int ReadConfigFileAgain(CKelvoraView& view, const std::string& programDir) {
    const std::string config = programDir + "config/";
    dlgFilePath = config + "config-kelvora.txt";
    if (view.ReadMainConfig(dlgFilePath) == 1) {
        ui::MessageBox("Can't open config file.");
        return 1;
    }
    // One file for every record: its summary is printed once.
    for (int r = 0; r < kLipsyncRereadRecords; ++r) {
        ReadLipsyncConfig(myFeatExtr[r], config + "config-lipsync.txt",
                          r == 0 ? LipsyncReport::kSummary : LipsyncReport::kQuiet);
    }
    for (int r = 0; r < kRereadRecords; ++r)
        ReadSigprocConfig(myFeatExtr[r], config + "config-sigproc.txt");
    for (int r = 0; r < kRereadRecords; ++r)
        ReadVocalFryConfig(myFeatExtr[r], config + "config-vocalfry.txt");
    for (int r = 0; r < kRereadRecords; ++r)
        ReadBreathyConfig(myFeatExtr[r], config + "config-breathy.txt");

    if (recsound.Exists() && recsounds.Exists()) ReadEngineFilesAgain(config);

    view.ClearView();
    view.UpdateLayout();
    return 0;
}

void RegisterReadConfigCommand(ui::CommandMap& commands, std::function<CKelvoraView*()> findView) {
    commands.On(kIdReadConfigFile, [findView] {
        if (CKelvoraView* view = findView()) ReadConfigFileAgain(*view, sys::ProgramDir());
    });
    commands.OnUpdate(kIdReadConfigFile,
                      [findView](ui::CommandUi& ui) { ui.Enable(findView() != nullptr); });
}

}  // namespace kelvora
