/*
 * Sets up the main view and passes its timer ticks and drawing requests on to a ViewLinks object.
 * The constructor registers the command handlers, and the first update then reads the settings,
 * sets up the window and opens a pending start file. The drawing methods hand the view itself to
 * links_, so SetLinks changes what they do.
 */
#include "view/kelvora_view.h"

#include "base/ui_codes.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "view/label_list.h"
#include "view/main_config.h"
#include "view/motion_switches.h"
#include "view/switch_commands.h"
#include "view/view_file_commands.h"
#include "view/view_globals.h"
#include "view/workspace_files.h"

namespace kelvora {

CKelvoraView::CKelvoraView() : links_(std::make_unique<ViewLinks>()) {
    // Until the first paint reads the window's colour, the form's default stands in.
    MakeBackgroundObjects(BackgroundColour());
    RegisterSwitchCommands(*this);
    RegisterMotionSwitchCommands(*this);
    RegisterFileCommands(*this);
    Commands().On(kIdOpenLabelList, [this] { OnOpenLabelList(); });
}

CKelvoraView::~CKelvoraView() {
    Shutdown();
}

void CKelvoraView::OnInitialUpdate() {
    // Null when the parent is not a FrameWindow, which is why the title is set below only after a
    // test.
    mainFrame = dynamic_cast<ui::FrameWindow*>(Parent());
    closing = 0;
    loadThread = loadThread2 = 0;
    // A result of 1 only brings up the message; start-up carries on after it.
    if (ReadMainConfig(sys::ConfigDir() + "config-kelvora.txt") == 1) {
        ui::MessageBox("Can't open config-kelvora.txt!");
    }
    ReadWorkDirectory();
    SetUpWindow();
    if (startFile.kind != kStartNothing) OpenStartFile();
    // Cleared so that running this again does not reopen the same file.
    startFile.kind = kStartNothing;
    labelButtonCount = 0;
    dlgFilePath = sys::ConfigDir() + "labellist.txt";
    ReadLabelList();
    if (autoStartMode == 0) {
        // UpdateLayout runs under this reason; the next one is left standing afterwards.
        paintReason = kPaintKeepButtons;
        UpdateLayout();
        paintReason = kPaintAfterLayout;
    }
    if (teleopMode == 1 && mainFrame != nullptr) {
        mainFrame->SetWindowText(sys::FileNameOf(sys::ProgramFileName()));
    }
}

void CKelvoraView::OnTimer(int id) {
    // The view's timers are 1 to 4 and 6 to 9; there is no timer 5.
    if (id >= 1 && id <= 9 && id != 5) links_->OnTimer(*this, id);
}

void CKelvoraView::ClearView() {
    links_->ClearView(*this);
}
void CKelvoraView::DrawPanels() {
    links_->DrawPanels(*this);
}
void CKelvoraView::DrawEditPanels() {
    links_->DrawEditPanels(*this);
}
void CKelvoraView::DrawCursorDisplays(int sample) {
    links_->DrawCursorDisplays(*this, sample);
}
void CKelvoraView::SeekVideosToCursor(int sample) {
    links_->SeekVideosToCursor(*this, sample);
}

void CKelvoraView::SetLinks(std::unique_ptr<ViewLinks> links) {
    // Null installs a plain ViewLinks, so the forwarding methods can use links_ untested.
    links_ = links ? std::move(links) : std::make_unique<ViewLinks>();
}

int CKelvoraView::ReadMainConfig(const std::string& path) {
    return kelvora::ReadMainConfig(*this, path);
}
void CKelvoraView::ReadWorkDirectory() {
    // Without the qualifier the name would find this method and recurse endlessly.
    kelvora::ReadWorkDirectory();
}
void CKelvoraView::ReadWorkspace() {
    kelvora::ReadWorkspace(*this);
}

}  // namespace kelvora
