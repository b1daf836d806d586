// CKelvoraView, the program's only view: the form in the main frame's client
// area, with the child controls created at run time, the display state of
// ViewState, the command map that receives every menu command, toolbar button
// and accelerator before the application, the view's timers, the layout of the
// window (UpdateLayout) and the drawing entry (OnDraw).
//
// The view is large; it lives on the heap for the whole run, owned by the frame:
//   frame->SetView(std::make_unique<CKelvoraView>());   // runs OnInitialUpdate
//   view->showSpectrogram = 1;                         // a switch command ...
//   view->ClearView();
//   view->UpdateLayout();                              // title, height, controls
//
// Controls are hidden by moving them to the empty rectangle at 0,0 (HideControl)
// and shown by moving them to their place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "base/worker_registry.h"
#include "paint/state/panel_view.h"
#include "paint/state/view_state.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/window.h"
#include "view/window/video_players.h"
#include "view/window/view_links.h"

namespace kelvora {

// The view's window timers (view_timers.cpp); there is no timer 5.
constexpr int kPlayTimer = 1;        // play cursor and end of playback
constexpr int kExtractionTimer = 2;  // end of frame feature extraction
// The view timer that ends a parameter loading: opening a recording sets it, closing
// a tier stops it.
constexpr int kLoadTimer = 3;
constexpr int kOnlineStatusTimer = 4;  // the online engine's status and live signal
constexpr int kArraySocketTimer = 6;   // the array engine's live signal
constexpr int kAudioTrackerTimer = 7;  // the audio tracker's live signal and room view
constexpr int kInterChannelTimer = 8;  // offline inter-channel suppression
constexpr int kLongPressTimer = 9;     // long press of the left button
// Beside timers 2 and 3: ends them as soon as their workers are done.
constexpr int kWorkerEndTimer = 10;

// The segment-list entry that continuous play selected last.
extern int lastFollowedSegment;

struct FeatExtr;
struct LabelTier;
struct RecSound;

class CKelvoraView : public ui::FormView, public PanelView {
  public:
    static constexpr int kInfoFields = 19;   // ids 1603..1621
    static constexpr int kPanelSpins = 15;   // ids 1401..1415
    static constexpr int kEditRows = 50;     // rows of the label edit panels
    static constexpr int kTextColumns = 2;   // text1, text2: ids 2000 + 50 column + row
    static constexpr int kLabelColumns = 5;  // label1..label5: ids 3000 + 50 column + row

    CKelvoraView();
    ~CKelvoraView() override;

    // --- Framework entries.
    // Finds the frame, reads the main configuration file and the work
    // directory, creates the child controls and the view's colours, and lays
    // the window out unless an automatic start mode is set.
    void OnInitialUpdate() override;
    // The drawing entry (layout's second half); see draw_entry.cpp.
    void OnDraw(gdi::Dc& dc) override;
    // Dispatches the view's timers (view_timers.cpp); unknown ids are ignored.
    void OnTimer(int id) override;
    // "panels <left> <width>": the column the panels were last painted in.
    std::string ScriptDumpLines() const override;

    // --- Layout (view_layout.cpp). Returns -1 when a layout is already
    // running, 0 after the teleoperation layout, 1 after the analysis layout.
    int UpdateLayout();

    // --- Calls into the subsystems around the view (view_links.h). Each
    // interface is its default until the subsystem that fills it installs
    // its own; installing null puts the default back.
    void ClearView();
    void DrawPanels();
    void DrawEditPanels();
    void DrawCursorDisplays(int sample);
    int SeekVideosToCursor(int sample) override;  // 0 when the videos were moved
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
    // The video players, made by the initial update (video_players.h).
    VideoPlayerTable videoPlayers;

    // --- Files of the view.
    int ReadMainConfig(const std::string& path);
    void ReadWorkDirectory();
    void ReadWorkspace();

    // Creates every child control by kind and id, each hidden (view_controls.cpp).
    void CreateChildControls();

    // --- Initial update (initial_update.cpp).
    // The file of the command line that the view opens at start-up, handed
    // over by the application before the frame takes the view (for
    // kStartLabel the wave of the same name opens). Its base name is already in
    // analysis record 0 (wavBase).
    struct StartFile {
        StartKind kind = kStartNothing;
        std::string folder;  // with its trailing separator
        std::string ext;     // without the dot
    };
    StartFile startFile;
    // Back buffers, run stamp, the frame's first place, controls with their
    // ranges and formats, and the start values of the view's state.
    void SetUpWindow();
    // Opens startFile into records 0 and 1 with its label file and companion.
    void OpenStartFile();
    // Parameter-loading threads of records 0 and 1 (0: none).
    WorkerId loadThread = 0;
    WorkerId loadThread2 = 0;
    // 1 while a caller drives a file command with its path in dlgFilePath.
    int noFileDialog = 0;

    // --- Opening recordings (open_wave.cpp).
    // "Open wave": leaves the open recording (its workspace file written, its
    // tiers closed with the save question) and reads the chosen wave, or with
    // noFileDialog the one at dlgFilePath, into record 0. Refused with a
    // message while a thread works on record 0 or 1.
    void OnOpenWave();
    // Reads a mono wave into record 1, at least as long as record 0, and makes
    // each record's second channel the other's samples.
    void OnOpenSecondWave();
    // The recording whose dated name starts 300 s after or before the open one,
    // in the same folder with the same suffix and extension.
    void OnOpenNext();
    void OnOpenPrevious();
    // The same as a continued opening: the tiers, arrays and companion buffers
    // of the recording being left stay (no command reaches these).
    void OnOpenNextContinued();
    void OnOpenPreviousContinued();
    // Joins the utterances of a list into record 0 and writes them as a wave
    // beside the list.
    void OnOpenWavesFromList();
    // The runs of OnOpenWave that keep what the recording being left holds.
    enum ContinuationMode : int { kNotContinued = 0, kContinueNext = 1, kContinuePrevious = 2 };
    int continuationMode = kNotContinued;
    // Steps every opener runs once record 0 holds a new recording
    // (initial_update.cpp): record 1 from a stereo file's right channel, the
    // first view (at most firstViewSeconds s; negative: all) unless a tier is
    // open, the recording's workspace, frame counts, spin positions, and the
    // panels a recording opens with.
    void SetUpOpenedRecording(int firstViewSeconds);
    // With "[load parameters]" 1: sizes record 0's tracks for nframes (not in
    // a continued opening) and starts its parameter-loading thread.
    void StartParameterLoading();
    // True while a loading or extraction thread works on record k (0 or 1),
    // also one just started (initial_update.cpp).
    bool RecordBusy(int k) const;

    // The extraction threads started last (records 0.., one each).
    std::vector<WorkerId> extractionThreads;

    // Places, fills and colours the grid of label cells (what DrawEditPanels
    // runs unless a test replaces it).
    void PaintEditPanels();

    // --- Label edit grid (label_grid.cpp, label_grid_edits.cpp). Every command
    // and control notification passes OnCommand: the label-list buttons, the
    // cells' reports of losing the focus and the focus tracking that selects
    // the segment and column of the cell entered, then the command tables
    // (false at once while inFileDialog is set).
    bool OnCommand(int id, int code) override;
    std::string compositionKana;        // the kana typed in the open composition (Shift_JIS)
    bool compositionConverted = false;  // the open composition was converted

    // --- Keyboard of the label editor (label_keys.cpp). Every key message for
    // the view or one of its controls passes here before the control sees it:
    // a key release commits the selected cell, the arrows, Tab and the ends of a
    // cell move between cells, rows and tiers, Ctrl with a letter inserts a tag.
    // True only when the key was consumed (Space that plays, and the input
    // method's Space outside a composition).
    bool PreTranslateMessage(const ui::KeyMessage& key) override;
    // Pointer messages pass here on their way to the control: a left press
    // sets buttonDownSeen, activation, touch, pen and gesture messages show a
    // line in the status bar.
    void PreTranslatePointer(const ui::PointerMessage& message) override;

    // --- Shutdown and label saving (shutdown.cpp).
    // Stops and joins the workers, asks about each modified tier, writes the
    // workspace files. Runs once, while every control still exists; the frame
    // calls it as it closes, the destructor when nobody did.
    void Shutdown();
    // Saves the current tier as a ".ctr" file through the save dialog.
    void OnSaveLabel();
    // Closes tier curLabelTier (label_file_commands.cpp): stops timer 3, asks
    // whether a modified tier is saved (Cancel, or a save that did not happen,
    // keeps it open), deletes its backup copies and moves the later tiers down.
    void OnCloseLabel();

    // --- Label files (label_files.cpp). Open Label reads the chosen files, or
    // with openLabelFromPath the one at dlgFilePath, into new tiers and leaves
    // labelOpenResult (1 opened, -1 cancelled, -2 unreadable); with
    // noFileDialog it only leaves the recording's label path in dlgFilePath.
    void OnOpenLabel();
    void OnNewLabel();  // an empty tier named after the signal, "-new"

    // --- Segment editing (segment_edit.cpp, segment_split.cpp).
    // F8: the selection becomes a segment of the current tier; F10: deletes
    // the selected segment, or the segments inside the selection, after asking.
    void OnInsertSegment();
    // Segment i of the current tier gets its place in the original recordings
    // from the tier-0 segment that holds it ("Label original segment mode").
    void SetOriginalSegmentFields(int segmentIndex);

    std::string lastBackupPath;  // backup file written last ("" before any)
    int lastBackupTier = 0;      // the tier it belongs to

    // Clock time (clock::NowMs) at which the play cursor stands at playStart, ms.
    int64_t playStartMs = 0;
    // Continuous play's following of the segments at play position p
    // (samples): selects the segment-list entry that holds p (kNoSegment in a
    // gap), scrolls the grid to it and repaints when it changed (timer 1).
    void FollowSegmentAt(int p);
    // 1: the next play in continuous mode plays the marked interval instead of
    // continuing from the cursor.
    int playSelectionOnce = 0;
    WorkerId sequenceThread = 0;  // the sequence player (0: none)

    int dtwRefStart = 0;  // reference stretch of the residual command, samples
    int dtwRefEnd = 0;

    // Re-reads the head and torso data that device 0 holds for a new
    // recording (motion_data_commands.cpp, where the commands are).
    void ReloadMotionData(bool csvHeadData);

    // --- Pointer input on the panels (pointer_input.cpp). Presses, releases
    // and right presses select, pick segments and drag boundaries; moves draw
    // the XOR cursor line; the wheel zooms, steps the spins beside the panels
    // or scrolls the edit rows (it always returns false).
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnLButtonDblClk(unsigned flags, int x, int y) override;
    void OnRButtonDown(unsigned flags, int x, int y) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    bool OnMouseWheel(unsigned flags, int delta, int x, int y) override;
    void OnSize(int width, int height) override;
    void OnNcActivate(bool active) override;
    // A left press in the panel column: a point click moves the selection's
    // start; in a tier row it grabs a boundary within 4 pixels or selects the
    // segment or gap under x.
    void PickInPanels(int x, int y);
    // A right press in the panel column: the selection's end.
    void RightClickInPanels(int x, int y);

    // --- Scroll bars, spins and zoom (scroll_input.cpp). The time scroll bar
    // and the zoom spin scroll and zoom the time window; the spins and bars
    // beside the panels set display bounds, thresholds, gains and the first
    // row of the label edit grid. `control` tells the two spins 1108 apart.
    void OnHScroll(int code, int pos, int controlId, ui::Window* control) override;
    void OnVScroll(int code, int pos, int controlId, ui::Window* control) override;
    void OnZoomToSelection();
    void OnZoomIn();
    void OnZoomOut();

    // --- Channel and array switching (channel_switching.cpp). F4 and F5 step
    // the displayed channel (nSignal) over a stereo file, the channels of the
    // arrays or the audio tracker's streams; F6 and the radio buttons
    // 7100..7109 pick the array; SelectArray shows curArray.
    void OnNextChannel();
    void OnPreviousChannel();
    void OnNextArray();
    void SelectArray();
    // What F4 (direction +1) and F5 (-1) run, with or without Shift held.
    void StepChannel(int direction, bool shift);

    // --- Status texts and owner-drawn buttons (status_texts.cpp).
    // Draws the time information line for `sample` under the label list and
    // edit area (layoutY takes the line's top).
    void DrawTimeInfoLine(gdi::Dc& dc, int sample);
    // Paints label-list button 6000 + i: grey when disabled or pressed, else
    // its colour, with "caption(token)" centred in black.
    void OnDrawItem(int controlId, ui::DrawItem& item) override;

    // --- Room map (room_map_input.cpp, room_objects.cpp). The jog buttons and
    // the "all" box beside the room map while a sensor or an array is picked;
    // hidden, the audio tracker's gain controls take their place.
    void ShowJogButtons();
    void HideJogButtons();

    // Where timers 6 and 7 copied the live rings up to, samples.
    int arraySocketCopied = 0;
    int audioTrackerCopied = 0;

    static void HideControl(ui::Window& control) { control.MoveWindow(0, 0, 0, 0); }
    // The control of a panel spin or info field by id (1401.., 1603..).
    ui::SpinButton& PanelSpin(int id) override { return panelSpins[id - kSpinFirst]; }
    ui::RichEdit& InfoField(int id) override { return infoFields[id - kBoxFirst]; }

    // --- What the painter asks of the window (paint/state/panel_view.h).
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

    // --- Label-list buttons (label_list.cpp). Reads the list named in
    // dlgFilePath: 0 after a read, -1 when it cannot be opened (the present
    // buttons then stay).
    int ReadLabelList();
    void OnOpenLabelList();

    // The text of the status bar's first pane (initial_update.cpp), after
    // the standing notice when one is shown.
    void ShowStatus(const std::string& text);

    // The main frame, found when the view starts (nullptr outside a frame).
    ui::FrameWindow* mainFrame = nullptr;

    // --- Child controls.
    ui::ScrollBar timeScrollBar;  // 1003
    ui::ScrollInfo timeScrollInfo;
    ui::SpinButton zoomSpin;                             // 1004
    std::array<ui::SpinButton, kPanelSpins> panelSpins;  // 1401..1415
    std::array<ui::RichEdit, kInfoFields> infoFields;    // 1603..1621
    std::array<std::array<ui::RichEdit, kEditRows>, kTextColumns> textCells;
    std::array<std::array<ui::RichEdit, kEditRows>, kLabelColumns> labelCells;
    std::array<ui::RichEdit, 2> textFilterCells;   // 1950, 1951
    std::array<ui::RichEdit, 5> labelFilterCells;  // 1960..1964
    ui::ScrollBar editScrollBar;                   // 1490
    ui::ScrollBar panelScrollBar;                  // 1491
    ui::Button startButton;                        // 1102 "START"
    ui::Button vowelMapButton;                     // 1103 "HIDE VOWEL MAP"
    ui::Button viewModeButton;                     // 1104 "ANALYSIS VIEW"
    ui::Button noiseButton;                        // 1105 "Estimate Background Noise"
    ui::Button configButton;                       // 1106 "CONFIG"
    ui::Button muteButton;                         // 1107 "MUTE"
    std::array<ui::SpinButton, 2> sepGainSpins;    // both 1108
    std::array<ui::Button, 12> jogButtons;         // 7000..7011
    ui::Button allObjectsCheckBox;                 // 7012 "all"
    std::array<ui::Button, 10> arrayRadioButtons;  // 7100..7109
    std::array<ui::Button, 10> motionCheckBoxes;   // 7150..7159
    // Owner-drawn, one per label-list entry: 6000 + i.
    std::array<std::unique_ptr<ui::Button>, kLabelButtonsMax> labelButtons;

    // Segment split steps (segment_split.cpp).
    bool CurrentTierOpen() const;

    // The background pens and brushes in colour c and the grey ones (draw_entry.cpp).
    void MakeBackgroundObjects(gdi::Colour c);
    // The background objects and the base fonts the first paint makes.
    void MakeFirstPaintObjects();
    void DrawTeleoperationMeters(gdi::Dc& dc);
    void DrawThresholdMeter(gdi::Dc& dc, const FeatExtr& rec);

    // Layout steps (view_layout.cpp).
    void SetTitle();
    void TeleoperationLayout();
    void PlaceTeleoperationFields(int powerColumnX);
    void DrawF0Scale(gdi::Dc& dc);
    void SetPanelHeights();
    int StackHeight();
    void ResizeFrameToClientHeight(int height);
    void GrowToShowPanels();
    void PlaceVideoWindows(bool storeSizeWithoutVideo);
    void PlaceRoomControls();
    void PlaceJogButtons();
    void PlaceGainControls(int field1621Top, int field1620Top);
    void HideGainControls();
    void CorrectCursorSample();

    // Pointer steps (pointer_input.cpp).
    bool InPanelColumn(int x) const;
    bool InPanelRows(int y) const;  // waveform top .. panelsBottom
    bool InCurrentTierRow(int y) const;
    int TierRowAt(int y, bool includeTop) const;  // -1 when no tier row holds y
    bool GrabBoundary(int tier, int sL, int sR);
    void SelectInTier(int tier, int s);
    void SelectSegment(int tier, int j);
    void ForgetSelectedSegment();
    bool CommitBoundaryDrag(int x);
    bool CommitStartDrag(int k, int s, float t);
    bool CommitEndDrag(int k, int s, float t, int x);
    bool PointerFrozen() const;  // the engine runs, teleoperation, array 0 busy
    // Strictly inside the polar panel while it takes clicks, or the room map while shown.
    bool PolarPanelHit(int x, int y) const;
    bool RoomMapHit(int x, int y) const;
    void MoveCursorLine(gdi::Dc& dc, int x);
    void MarkTimeLineTop();
    void DrawAnalysisWindowBars(gdi::Dc& dc);
    bool InWheelZoomRows(int y) const;
    void WheelZoom(int delta, int x);
    bool WheelSpin(int delta, int y);
    void WheelEditRows(int delta);

    // Scroll and channel steps (scroll_input.cpp, channel_switching.cpp).
    void ScrollTime(int code, int pos);
    void ZoomAboutLastPaint(double factor, int reason);
    FeatExtr& DisplayedRecord();
    void StepPowerThresholds(FeatExtr& rec, int pos);
    void ScrollEditRows(int code, int pos);
    void SetNoiseSuppressionGain(FeatExtr& rec, int code, int pos);
    void SetSeparationGain(int k, int pos);
    void StepArrayChannel(int direction, bool shift);
    void ShowRecordTitle();

    // Timer steps (view_timers.cpp).
    void OnPlayTimer();
    void HaltPlayback();  // sound, videos and play timer stopped; `playing` 0
    void EndPlayback();   // HaltPlayback, then again from the start when repeating
    void MovePlayCursor(int p);
    void OnExtractionTimer();
    void OnLoadTimer();
    // Timers 2 and 3, each with the timer that ends it when its workers are done.
    void StartExtractionTimer();
    void StartLoadTimer();
    void OnWorkerEndTimer();
    // Whether the last loading brought any feature family of records 0 and 1.
    bool ParametersLoaded() const;
    void OnInterChannelTimer();
    void OnLongPressTimer();
    // Busy flags of the records the workers use: records 0 and 1, or one per
    // channel of the current array.
    int BusyRecordCount() const;
    // The record whose thresholds the spins show: nSignal's, or the first
    // while the audio tracker runs.
    FeatExtr& ThresholdRecord();
    // The power spins from the record's threshold (unless automatic).
    void ShowPowerThresholdSpins(const FeatExtr& rec);
    // The centre-F1 spin 1415 from the record's lip-sync setting.
    void ShowCenterF1(const FeatExtr& rec);

    void OpenLabelsOfRecording();  // the label files of a recording just opened

    // Opening steps (open_wave.cpp).
    void CloseAllLabelTiers();
    void ResetSegmentList();
    void ForgetOldRecording();
    void OpenReadRecording(const std::string& path);
    void OpenNeighbour(int stepSeconds);
    // Puts how many rows of the label file `tier` read were left out in the
    // status bar as its standing notice; nothing when none were.
    void ReportShortenedTier(const LabelTier& tier);
    std::string statusNotice;

    bool longListShownWhilePlaying = false;  // the long-list message of this playback

  private:
    std::unique_ptr<PainterLinks> painter_;
    std::unique_ptr<VideoLinks> videoPlayers_;
    std::unique_ptr<OnlineLinks> onlineEngine_;
    std::unique_ptr<ArrayLinks> arrayStatus_;
    std::unique_ptr<RoomLinks> roomStatus_;
    bool shutDown_ = false;
};

}  // namespace kelvora
