#include "view/window/kelvora_view.h"

#include "base/ui_codes.h"
#include "paint/state/display_analysis.h"
#include "paint/state/view_globals.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/motion_switches.h"
#include "view/commands/noise_commands.h"
#include "view/commands/painting_commands.h"
#include "view/commands/play_commands.h"
#include "view/commands/signal_edit_commands.h"
#include "view/commands/switch_commands.h"
#include "view/commands/view_file_commands.h"
#include "view/input/room_objects.h"
#include "view/window/label_list.h"
#include "view/window/main_config.h"
#include "view/window/workspace_files.h"

namespace kelvora {

CKelvoraView::CKelvoraView()
    : painter_(std::make_unique<PainterLinks>()),
      videoPlayers_(std::make_unique<VideoLinks>()),
      onlineEngine_(std::make_unique<OnlineLinks>()),
      arrayStatus_(std::make_unique<ArrayLinks>()),
      roomStatus_(std::make_unique<RoomLinks>()) {
    // Until the first paint reads the window's colour, the form's default stands in.
    MakeBackgroundObjects(BackgroundColour());
    RegisterSwitchCommands(*this);
    RegisterMotionSwitchCommands(*this);
    RegisterFileCommands(*this);
    RegisterPlayCommands(*this);
    RegisterNavigationCommands();
    RegisterAnalysisCommands(*this);
    Commands().On(kIdOpenLabelList, [this] { OnOpenLabelList(); });
    Commands().On(kIdCloseLabel, [this] { OnCloseLabel(); });
    RegisterLabelCommands();
    RegisterExportCommands();
    RegisterJogCommands(*this);
    Commands().On(kIdOpenWave, [this] { OnOpenWave(); });
    Commands().On(kIdOpenSecondWave, [this] { OnOpenSecondWave(); });
    Commands().On(kIdOpenNext, [this] { OnOpenNext(); });
    Commands().On(kIdOpenPrevious, [this] { OnOpenPrevious(); });
    Commands().On(kIdOpenWavesFromList, [this] { OnOpenWavesFromList(); });
    Commands().On(kIdChangeWavSamplingFrequency, [this] { OnChangeWavSamplingFrequency(); });
    Commands().On(kIdChangeLabSamplingFrequency, [this] { OnChangeLabSamplingFrequency(); });
    Commands().On(kIdSoundSeparationDirection, [this] { OnOfflineSoundSeparationSelection(); });
    Commands().On(kIdSeparateSelection, [this] { OnOfflineSoundSeparationSelection(); });
    Commands().On(kIdSelectNoiseInterval, [this] { OnSelectNoiseInterval(); });
    // Noise suppression and signal editing.
    RegisterNoiseCommands(*this);
    RegisterSignalEditCommands(*this);
}

CKelvoraView::~CKelvoraView() {
    Shutdown();
}

void CKelvoraView::OnInitialUpdate() {
    mainFrame = dynamic_cast<ui::FrameWindow*>(Parent());
    closing = 0;
    loadThread = loadThread2 = 0;
    if (ReadMainConfig(sys::ConfigDir() + "config-kelvora.txt") == 1) {
        ui::MessageBox("Can't open config-kelvora.txt!");
    }
    ReadWorkDirectory();
    InitDisplayAnalysis();
    SetUpWindow();
    if (startFile.kind != kStartNothing) OpenStartFile();
    startFile.kind = kStartNothing;
    labelButtonCount = 0;
    dlgFilePath = sys::ConfigDir() + "labellist.txt";
    ReadLabelList();
    if (autoStartMode == 0) {
        paintReason = kPaintKeepButtons;
        UpdateLayout();
        paintReason = kPaintAfterLayout;
    }
    if (teleopMode == 1 && mainFrame != nullptr) {
        mainFrame->SetWindowText(sys::FileNameOf(sys::ProgramFileName()));
    }
}

void CKelvoraView::ClearView() {
    painter_->ClearView(*this);
}
void CKelvoraView::DrawPanels() {
    painter_->DrawPanels(*this);
}
void CKelvoraView::DrawEditPanels() {
    painter_->DrawEditPanels(*this);
}
void CKelvoraView::DrawCursorDisplays(int sample) {
    painter_->DrawCursorDisplays(*this, sample);
}
int CKelvoraView::SeekVideosToCursor(int sample) {
    return videoPlayers_->SeekVideosToCursor(*this, sample);
}

void CKelvoraView::OnOfflineSoundSeparationSelection() {
    const std::optional<SeparationRequest> r =
        SelectionSeparation(*this, arrayStatus_->NumArrays(), arrayStatus_->CurrentArray());
    if (!r) return;
    // Whether it separated or not, the panels show the current signal anew.
    arrayStatus_->SeparateSoundByDirection(r->first, r->last, r->azimuth, r->elevation, r->rangeMm,
                                           r->array);
    redrawAll = 1;
    spectrogramDirty = 1;
    DrawPanels();
}

void CKelvoraView::OnSelectNoiseInterval() {
    EstimateThresholdsFromSelection(*this);
    redrawAll = 1;
    DrawPanels();
}

namespace {

// Installs `links`, or the interface's default when it is null.
template <class Links>
void Install(std::unique_ptr<Links>& slot, std::unique_ptr<Links> links) {
    slot = links ? std::move(links) : std::make_unique<Links>();
}

}  // namespace

void CKelvoraView::SetPainterLinks(std::unique_ptr<PainterLinks> links) {
    Install(painter_, std::move(links));
}
void CKelvoraView::SetVideoLinks(std::unique_ptr<VideoLinks> links) {
    Install(videoPlayers_, std::move(links));
}
void CKelvoraView::SetOnlineLinks(std::unique_ptr<OnlineLinks> links) {
    Install(onlineEngine_, std::move(links));
}
void CKelvoraView::SetArrayLinks(std::unique_ptr<ArrayLinks> links) {
    Install(arrayStatus_, std::move(links));
}
void CKelvoraView::SetRoomLinks(std::unique_ptr<RoomLinks> links) {
    Install(roomStatus_, std::move(links));
}

int CKelvoraView::ReadMainConfig(const std::string& path) {
    return kelvora::ReadMainConfig(*this, path);
}
void CKelvoraView::ReadWorkDirectory() {
    kelvora::ReadWorkDirectory();
}
void CKelvoraView::ReadWorkspace() {
    kelvora::ReadWorkspace(*this);
}

}  // namespace kelvora
