// The view's commands: the view registers each command file's commands when it
// is built, in the order below (for an id registered twice the later wins), and
// runs its shutdown when it goes.
#include "view/wiring/command_table.h"

#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/commands/export_commands.h"
#include "view/commands/motion_switches.h"
#include "view/commands/noise_commands.h"
#include "view/commands/painting_commands.h"
#include "view/commands/play_commands.h"
#include "view/commands/rate_list_commands.h"
#include "view/commands/signal_edit_commands.h"
#include "view/commands/signal_marks.h"
#include "view/commands/switch_commands.h"
#include "view/commands/view_file_commands.h"
#include "view/input/room_objects.h"
#include "view/labels/label_file_commands.h"
#include "view/labels/label_files.h"
#include "view/online/online_commands.h"
#include "view/window/channel_switching.h"
#include "view/window/kelvora_view.h"
#include "view/window/label_list.h"
#include "view/window/open_wave.h"

namespace kelvora {

void RegisterViewCommands(CKelvoraView& view) {
    RegisterSwitchCommands(view);
    RegisterMotionSwitchCommands(view);
    RegisterFileCommands(view);
    RegisterPlayCommands(view);
    RegisterNavigationCommands(view);
    RegisterAnalysisCommands(view);
    RegisterBatchCommands(view);
    RegisterLabelListCommands(view);
    RegisterLabelFileCommands(view);
    RegisterLabelCommands(view);
    RegisterExportCommands(view);
    RegisterJogCommands(view);
    RegisterOpenWaveCommands(view);
    RegisterRateListCommands(view);
    RegisterPaintingCommands(view);
    RegisterNoiseCommands(view);
    RegisterSignalEditCommands(view);
    RegisterSignalMarkCommands(view);
    RegisterOnlineCommands(view);
}

CKelvoraView::CKelvoraView()
    : painter_(std::make_unique<PainterLinks>()),
      videoPlayers_(std::make_unique<VideoLinks>()),
      onlineEngine_(std::make_unique<OnlineLinks>()),
      arrayStatus_(std::make_unique<ArrayLinks>()),
      roomStatus_(std::make_unique<RoomLinks>()) {
    // Until the first paint reads the window's colour, the form's default stands in.
    MakeBackgroundObjects(BackgroundColour());
    RegisterViewCommands(*this);
}

CKelvoraView::~CKelvoraView() {
    Shutdown();
}

}  // namespace kelvora
