/*
 * Brings the view up once its window exists and passes painting, video and engine calls on to
 * replaceable link objects. Start-up runs in a fixed order: configuration, display set-up, start
 * file, label buttons, then what the automatic start mode asks for. The forwarding calls need a
 * link object to be there, so the setters put a default in place of null. The last three members
 * call free functions of the same name.
 */
#include "view/window/kelvora_view.h"

#include "analysis/tracker/audio_tracker.h"
#include "base/ui_codes.h"
#include "motion/video_frame_size.h"
#include "paint/state/display_analysis.h"
#include "paint/state/view_globals.h"
#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "view/window/initial_update.h"
#include "view/window/label_list.h"
#include "view/window/main_config.h"
#include "view/window/workspace_files.h"

namespace kelvora {

namespace {

// "[auto start mode]" 3: real-time recording follows the tracker's start.
constexpr int kAutoRecordDelayMs = 2000;

}  // namespace

void CKelvoraView::OnInitialUpdate() {
    mainFrame = dynamic_cast<ui::FrameWindow*>(Parent());
    closing = 0;
    loadThread = loadThread2 = 0;
    videoPlayers.Make(*this);
    // No group shows a video yet; each picture's place starts 1080 x 1080.
    videoGroup.fill(-1);
    videoWidths.fill(kDefaultVideoFrameSize);
    videoHeights.fill(kDefaultVideoFrameSize);
    // Comes before the set-up below because the read first puts the view's configuration fields
    // back to their defaults. The result 1 means the file did not open; start-up then goes on with
    // those defaults.
    if (ReadMainConfig(sys::ConfigDir() + "config-kelvora.txt") == 1) {
        ui::MessageBox("Can't open config-kelvora.txt!");
    }
    ReadWorkDirectory();
    InitDisplayAnalysis();
    SetUpWindow(*this);
    if (startFile.kind != kStartNothing) OpenStartFile(*this);
    startFile.kind = kStartNothing;
    // With the count at 0 the read below finds no earlier buttons to remove.
    labelButtonCount = 0;
    dlgFilePath = sys::ConfigDir() + "labellist.txt";
    ReadLabelList(*this);
    // Only mode 0 lays the window out here; a mode above 3 matches no branch and starts nothing.
    if (autoStartMode == 0) {
        paintReason = kPaintKeepButtons;
        UpdateLayout();
        paintReason = kPaintAfterLayout;
    } else if (autoStartMode == 1) {
        Commands().Dispatch(kIdRecord);  // real-time recording
    } else if (autoStartMode == 2) {
        Commands().Dispatch(kIdArraySocket);  // the live view of the array engine
    } else if (autoStartMode == 3) {
        // The audio tracker, then real-time recording unless it has stopped
        // or a sensor manager starts the recording periods.
        Commands().Dispatch(kIdOnlineAudioTracker);
        sys::SleepMs(kAutoRecordDelayMs);
        // Exists() is asked first, so the port is read only from a tracker that is there. With
        // port 0 the recording is left to this view and starts if audioTrackerMode is 1 after the
        // wait.
        const bool managed = myAudioTracker.Exists() && myAudioTracker->sensorManager.port > 0;
        if (audioTrackerMode == 1 && !managed) Commands().Dispatch(kIdRecord);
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

namespace {

// Installs `links`, or the interface's default when it is null.
template <class Links>
void Install(std::unique_ptr<Links>& slot, std::unique_ptr<Links> links) {
    // The assignment destroys the object held before, so a reference taken earlier from Painter()
    // or a similar getter must not be used afterwards.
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
    // The qualifier is needed: the bare name would find this member, which would then call itself
    // without end.
    kelvora::ReadWorkDirectory();
}
void CKelvoraView::ReadWorkspace() {
    kelvora::ReadWorkspace(*this);
}

}  // namespace kelvora
