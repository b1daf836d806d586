// CKelvoraView, the program's only view: the form in the main frame's client
// area with its child controls (ViewControls), the display state (ViewState),
// what its handlers keep between calls (ViewWorkState), the command map that
// receives every menu command, toolbar button and accelerator before the
// application, and the framework entries. Most of what the view does are free
// functions taking it, declared in the headers of their groups (window/,
// commands/, labels/, input/, online/, wiring/); the members left are the
// framework entries and the calls that command files of every folder use.
//
// The view lives on the heap for the whole run, owned by the frame:
//   frame->SetView(std::make_unique<CKelvoraView>());   // runs OnInitialUpdate
//   view->showSpectrogram = 1;                         // a switch command ...
//   view->ClearView();
//   view->UpdateLayout();                              // title, height, controls
#pragma once

#include <memory>
#include <string>

#include "paint/state/display_model.h"
#include "paint/state/panel_view.h"
#include "paint/state/view_state.h"
#include "platform/ui/frame.h"
#include "platform/ui/window.h"
#include "view/window/video_players.h"
#include "view/window/view_controls.h"
#include "view/window/view_links.h"
#include "view/window/view_timer_ids.h"
#include "view/window/view_work_state.h"

namespace kelvora {

// The segment-list entry that continuous play selected last.
extern int lastFollowedSegment;

struct FeatExtr;

class CKelvoraView : public ui::FormView,
                     public PanelView,
                     public ViewControls,
                     public ViewWorkState {
  public:
    CKelvoraView();
    ~CKelvoraView() override;

    // --- Framework entries.
    // Finds the frame, reads the main configuration file and the work
    // directory, creates the child controls and the view's colours, and lays
    // the window out unless an automatic start mode is set.
    void OnInitialUpdate() override;
    void OnDraw(gdi::Dc& dc) override;  // the layout's second half (draw_entry.cpp)
    // Dispatches the view's timers (view_timers.cpp); unknown ids are ignored.
    void OnTimer(int id) override;
    // "panels <left> <width>": the column the panels were last painted in.
    std::string ScriptDumpLines() const override;
    std::string PanelRectLines() const;
    // Every command and control notification (label_grid.cpp): the label-list
    // buttons, the cells' reports of losing the focus and the focus tracking,
    // then the command tables (false at once while inFileDialog is set).
    bool OnCommand(int id, int code) override;
    // Every key message for the view or one of its controls, before the
    // control sees it (label_keys.cpp); true only when the key was consumed.
    bool PreTranslateMessage(const ui::KeyMessage& key) override;
    // Pointer messages on their way to a control: a left press sets
    // buttonDownSeen; activation, touch, pen and gestures show a status line.
    void PreTranslatePointer(const ui::PointerMessage& message) override;
    // The pointer on the panels (pointer_input.cpp) and the scroll bars and
    // spins (scroll_input.cpp); the wheel always returns false.
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnLButtonDblClk(unsigned flags, int x, int y) override;
    void OnRButtonDown(unsigned flags, int x, int y) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    bool OnMouseWheel(unsigned flags, int delta, int x, int y) override;
    void OnSize(int width, int height) override;
    void OnNcActivate(bool active) override;
    void OnHScroll(int code, int pos, int controlId, ui::Window* control) override;
    void OnVScroll(int code, int pos, int controlId, ui::Window* control) override;
    // Label-list button 6000 + i (status_texts.cpp).
    void OnDrawItem(int controlId, ui::DrawItem& item) override;

    // --- What the painter asks of the window (paint/state/panel_view.h).
    ui::SpinButton& PanelSpin(int id) override { return panelSpins[id - kSpinFirst]; }
    ui::RichEdit& InfoField(int id) override { return infoFields[id - kBoxFirst]; }
    gdi::Dc& ClientDc() override { return ui::FormView::ClientDc(); }
    gdi::Rect GetClientRect() const override { return ui::FormView::GetClientRect(); }
    ui::ScrollBar& MaskScrollBar() override { return panelScrollBar; }
    ui::ScrollBar& TimeScrollBar() override { return timeScrollBar; }
    ui::SpinButton& TimeSpin() override { return zoomSpin; }
    ui::Window* LabelButton(int i) override {
        return i >= 0 && i < kLabelButtonsMax ? labelButtons[i].get() : nullptr;
    }
    ui::Window& ArrayRadioButton(int k) override { return arrayRadioButtons[k]; }
    void HideChildControls() override;
    void HideVideoPlayers() override;
    void SetStatusMessage(const std::string& text) override;
    int SeekVideosToCursor(int sample) override;  // 0 when the videos were moved

    // --- Layout (view_layout.cpp). Returns -1 when a layout is already
    // running, 0 after the teleoperation layout, 1 after the analysis layout.
    int UpdateLayout();
    void SetTitle();

    // --- Calls into the subsystems around the view (view_links.h). Each
    // interface is its default until the subsystem that fills it installs
    // its own; installing null puts the default back.
    void ClearView();
    void DrawPanels();
    void DrawEditPanels();
    void DrawCursorDisplays(int sample);
    void SetPainterLinks(std::unique_ptr<PainterLinks> links);
    void SetVideoLinks(std::unique_ptr<VideoLinks> links);
    void SetOnlineLinks(std::unique_ptr<OnlineLinks> links);
    void SetArrayLinks(std::unique_ptr<ArrayLinks> links);
    void SetRoomLinks(std::unique_ptr<RoomLinks> links);
    PainterLinks& Painter() { return *painter_; }
    VideoLinks& VideoPlayers() { return *videoPlayers_; }
    OnlineLinks& OnlineEngine() { return *onlineEngine_; }
    ArrayLinks& ArrayStatus() { return *arrayStatus_; }
    RoomLinks& RoomStatus() { return *roomStatus_; }
    VideoPlayerTable videoPlayers;  // made by the initial update (video_players.h)

    // --- What the command files of every folder call; the groups' headers
    // say more. Files of the view (kelvora_view.cpp, workspace_files.h).
    int ReadMainConfig(const std::string& path);
    void ReadWorkDirectory();
    void ReadWorkspace();
    // The text of the status bar's first pane, after the standing notice.
    void ShowStatus(const std::string& text);
    // "Open wave" (open_wave.cpp): leaves the open recording and reads the
    // chosen wave, or with noFileDialog the one at dlgFilePath, into record 0.
    void OnOpenWave();
    void CloseAllLabelTiers();
    // Label tiers (label_files.h, label_file_commands.h, segment_edit.h).
    void OnOpenLabel();
    void OnNewLabel();
    void OnCloseLabel();
    void OnSaveLabel();  // the current tier through the save dialog (shutdown.cpp)
    void OpenLabelsOfRecording();
    void PaintEditPanels();  // what DrawEditPanels runs unless a test replaces it
    void OnInsertSegment();
    void SetOriginalSegmentFields(int segmentIndex);
    bool CurrentTierOpen() const;
    // Pointer geometry (pointer_input.cpp) and the time line's top.
    bool InPanelColumn(int x) const;
    bool InCurrentTierRow(int y) const;
    void MarkTimeLineTop();
    void DrawThresholdMeter(gdi::Dc& dc, const DisplayRecord& rec);  // draw_entry.cpp
    // Timers and workers (view_timers.cpp, initial_update.cpp).
    void HaltPlayback();  // sound, videos and play timer stopped; `playing` 0
    // Timers 2 and 3, each with the timer that ends it when its workers are done.
    void StartExtractionTimer();
    void StartLoadTimer();
    void ShowCenterF1(const FeatExtr& rec);  // spin 1415 from the lip-sync setting
    // Re-reads the head and torso data of device 0 (motion_data_commands.cpp).
    void ReloadMotionData(bool csvHeadData);

    // Stops and joins the workers, asks about each modified tier, writes the
    // workspace files (shutdown.cpp). Runs once, while every control still
    // exists; the frame calls it as it closes, the destructor when nobody did.
    void Shutdown();

  private:
    std::unique_ptr<PainterLinks> painter_;
    std::unique_ptr<VideoLinks> videoPlayers_;
    std::unique_ptr<OnlineLinks> onlineEngine_;
    std::unique_ptr<ArrayLinks> arrayStatus_;
    std::unique_ptr<RoomLinks> roomStatus_;
    bool shutDown_ = false;
};

}  // namespace kelvora
