// The view's display state: selection and time window, the panel switches, the
// redraw requests, the settings of the main configuration file, the layout's
// sizes and the drawing objects. Plain data without any window, so that the
// file readers and the layout arithmetic can be run and tested headless;
// CKelvoraView (kelvora_view.h) adds the window and its child controls.
//
// Every member starts at the value the view has after its start-up; members
// the start-up does not set start at zero. All members belong to the window's
// thread.
//
//   ViewState& v = *view;           // a CKelvoraView is a ViewState
//   v.showSpectrogram = 1;          // a switch command ...
//   view->ClearView();  view->UpdateLayout();
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "paint/state/selection.h"
#include "paint/state/sonogram_columns.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/types.h"

namespace kelvora {

// One stacked panel or display box: left column, bottom row (for the waveform
// the middle row), width and height in client pixels (for the waveform the
// half height).
struct PanelRect {
    int left = 0;
    int baseY = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

// Slots of ViewState::panelRects, each with a fixed owner.
enum PanelSlot {
    kSlotWaveform = 0,
    kSlotF0 = 1,
    kSlotAutocorrelation = 2,
    kSlotPower = 3,
    kSlotAvData = 4,       // audio-visual data (lip) panel
    kSlotSpectrogram = 5,  // 5..14: spectrogram, then those of arrays 1..9
    kSlotMcepSpectrogram = 15,
    kSlotLabelTierRow = 16,  // time ruler with the time scroll bar above the tiers
    kSlotHumanData = 17,
    kSlotSoundLoc = 18,       // 18..27: sound-localisation panel of arrays 0..9
    kSlotFrameAcf = 28,       // frame analysis display: autocorrelation box
    kSlotFrame = 29,          // frame analysis display: spectrum box
    kSlotFrameWaveform = 30,  // frame analysis display: waveform box
    kSlotDisplays = 31,       // its baseY is where the cursor displays start
    kSlotVowelMap = 31,       // the cursor displays then put the vowel map there
    kSlotRotation = 32,       // rotation-angle (pose) figure
    kSlotBodyMotion = 33,     // body-motion (skeleton) figure
    kSlotSoundLocFrame = 35,  // sound-localisation map
    kSlotRoom = 36,           // room top view
    kPanelSlots = 37,
};

// The rows of the label tiers: one rectangle per tier, as a panel's.
constexpr int kTierRects = 32;

// A value range of a panel's vertical axis.
struct ValueRange {
    float lower = 0.0f;
    float upper = 0.0f;
    friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// What the last completed paint showed; the next paint compares it (floats
// exactly) to find what changed.
struct LastPaint {
    int viewStart = 0;  // samples
    int viewEnd = 0;
    int vzoom = 0;
    int markStartX = 0;  // pixels from the panels' left edge
    int markEndX = 0;
    int selectedTier = 0;  // segment-list tier of the selected entry
    ValueRange f0Range;    // note numbers
    ValueRange acfRange;
    ValueRange powerRange;
    ValueRange specFreqRange;  // Hz
};

// Entries of ViewState::panelDirty.
enum PanelDirtyEntry {
    kDirtyWaveform,
    kDirtyF0,
    kDirtyPower,
    kDirtyAvData,
    kDirtyAutocorrelation,
    kDirtySpectrogram,
    kDirtyLabelTiers,
    kPanelDirtyEntries,
};

constexpr int kMaxArrays = 10;         // microphone arrays
constexpr int kVideoSlots = 8;         // video windows; each shows one of a group of 20 players
constexpr int kLabelButtonsMax = 200;  // label-list entries
constexpr int kBackBuffers = 10;       // off-screen bitmaps of 4096 x 4096
constexpr int kColourTableSize = 43;   // entries 0..10 saturated, 32..42 light
constexpr int kColourPens = 32;
constexpr int kRampSteps = 27;  // steps of one colour ramp
constexpr int kRampPens = 162;  // six ramps of 27 (the sixth is never made)
constexpr int kSoundLocPens = 256;

// The "none" values of the selected segment: any value above 39997 selects
// nothing; 39998 also leaves the keyboard focus where it is.
constexpr int kNoSegment = 39999;
constexpr int kNoSegmentKeepFocus = 39998;

// The view's settings of the main configuration file, with their defaults; the
// configuration reader resets them all before it reads the file.
struct MainConfigView {
    int autoStartMode = 0;     // "[auto start mode]" 0..3
    short loadParameters = 1;  // "[load parameters]"
    int teleopMode = 0;        // "[teleop mode]": the compact teleoperation view
    int showLastSyllable = 0;  // "[panel lastsyll]"
    int showFormant = 0;       // "[panel formant]"
    int showBarkSpectrogram = 0;
    int showAccumulatedMusic = 0;
    int showAzimuthPerElevation = 0;  // "[soundloc view]"
    int showLabelList = 0;            // "[label list]"
    int multiLabelMode = 0;           // "[multi label mode]"
    int alignRight = 0;               // "[label list align]"
    int autoHiragana = 0;
    int autoWavSelection = 0;
    int autoPlay = 0;
    int textInputMode = 0;
    int playContinuous = 0;
    int playRepeat = 0;
    int wavOutFormat = 0;         // format selector of the wave-writing command, 0..3
    short nfftSpec = 512;         // spectrogram FFT size
    short nframeSpec = 512;       // spectrogram frame length, samples
    short nframeShiftSpec = 160;  // spectrogram frame shift, samples
    short panelPitchSetting = 0;  // showF0 when a recording opens
    short panelPowerSetting = 0;
    short panelFrameSetting = 0;
    short panelAutocorrSetting = 0;
    short panelMcepSetting = 0;
    short panelSpecSetting = 0;
    short panelMaskedSpecSetting = 0;
    int skeletonFrames = 0;  // skeleton frames the cursor displays draw
    short labelWidth = 50;
    short editHeightSetting = 200;  // "[edit height]", pixels
    int editLines = 0;              // "[edit multiple lines]" 0..5
    short textHeight = 25;          // edit-cell text height
    short specHeightSetting = 200;  // "[spec height]", pixels
    short panelTimeInterval = 20;   // tick interval of the panels' time axis; also the
                                    // first view of an opened recording, s (0: 20 s, -1: all)
    int videoPlayerDelay = 0;       // ms
    float marginLeft = 0.02f;       // s, playback margins around a selection
    float marginRight = 0.02f;
};

// Entries of the frame lists of the feature panels.
constexpr int kFrameListSize = 32000;

struct ViewState : MainConfigView {
    // --- Selection (selection.h), time window and cursor (samples of the current
    // signal).
    Selection selection;
    int viewStart = 0;     // first sample shown; the painter clamps to the signal
    int viewEnd = 0;       // last sample shown
    int viewLength = 0;    // viewEnd - viewStart
    short vzoom = 2;       // vertical waveform zoom 1..13 (spin 1401)
    int cursorSample = 0;  // cursor line and cursor displays
    // The marked interval in pixels from the panels' left edge, -1 and -1 for
    // none; computed once per paint.
    int markStartX = -1;
    int markEndX = -1;
    int lastCursorX = 0;  // column of the XOR cursor line on the window, 0 for none
    int dragKind = 0;     // boundary dragged with the mouse: 0 none, 1 a start, 2 an end
    int dragSegment = 0;  // the dragged segment of the current tier
    // The left button: 1 while it is held; where it went down (client pixels);
    // 1 once the long press of timer 9 has run for this press.
    int mouseDown = 0;
    int downX = 0;
    int downY = 0;
    int longPressFired = 0;

    // --- Pointer input on the panels (client pixels).
    int mouseMoved = 0;          // 1 after a processed pointer move; a release clears it
    int ignoreNextButtonUp = 0;  // set by a double click: its release does nothing
    int lastMoveX = 0;           // last processed pointer position (the wheel uses it)
    int lastMoveY = 0;
    int clickedTier = 0;     // 1-based tier of the last click in a tier row, 0 elsewhere
    int buttonDownSeen = 0;  // kept by the message filter; a press or a scroll clears it
    int rowsScrolled = 0;    // the wheel scrolled the label edit rows

    // --- Frames the feature panels show. The range is written by every paint
    // that reaches the F0 step; each feature panel rebuilds the list for its
    // width: entry i is frame frameIndex[i] at column frameX[i].
    int frameFirst = 0;
    int frameLast = 0;
    int frameStep = 1;
    int frameCount = 0;
    std::array<int, kFrameListSize> frameIndex{};
    std::array<int, kFrameListSize> frameX{};
    // Sub-frames (frameshift / 5 samples) of the vocal-fry bars; entry
    // subFrameCount holds the panel's width as the column after the last.
    int subFrameShift = 32;  // samples
    int subFrameStep = 1;
    int subFrameCount = 0;
    std::array<int, kFrameListSize + 1> subFrameIndex{};
    std::array<int, kFrameListSize + 1> subFrameX{};
    // 1: the next point of the autocorrelation or power panel's curves starts
    // a new piece (a move, not a line); kept between paints.
    int penUp = 0;

    // --- Label edit panels and segment list.
    int selectedSegment = kNoSegment;
    int firstListRow = 0;  // segment-list entry shown in the first row
    int lastListRow = 0;   // last row the edit panels filled
    int editColumn = 0;    // 0 text1, 1 text2, 2..6 label1..label5
    int editSelStart = 0;  // character selection to restore in the edited cell
    int editSelEnd = 0;
    // 1 after an edit of a tier until BackupLabelTier has written the tier's
    // temporary copies; every editing routine sets it before that call.
    int backupPending = 0;
    // What the cells of the grid reported (label_grid.h). editSelStart and
    // editSelEnd are the caret of the focused cell in characters; these are
    // the same in bytes of its Shift_JIS text.
    int editSelStartByte = 0;
    int editSelEndByte = 0;
    int editSegment = -1;          // entry whose cell was just entered and not yet left; -1 none
    int prevSelectedSegment = -1;  // selectedSegment at the end of the last command
    int cellFocused = 0;           // 1 while the selected cell holds the keyboard focus
    int commitPending = 1;         // from entering a label cell until it is next left
    std::string cellText;          // working copy of the focused cell's text (Shift_JIS)
    // Input-method compositions and the reading that automatic hiragana
    // collects in kanaBuffer: a kana run is the stretch of text1 typed since
    // the caret stood at kanaStartChar (characters) / kanaStartByte, when the
    // cell held kanaBaseLength bytes.
    int shiftDown = 0;     // Shift is held (its own key messages and each key's modifier bits)
    int ctrlDown = 0;      // Ctrl is held; selects the tag keys
    int imeComposing = 0;  // a composition is open in the selected cell
    int kanaCopied = 0;    // the kana of this composition went into the reading
    int kanaRestart = 1;   // the next composition starts a new kana run
    int kanaStartChar = 0;
    int kanaStartByte = 0;
    int kanaBaseLength = 0;
    int inFileDialog = 0;    // a file dialog of a save command is open: commands do nothing here
    int tierPanelCount = 0;  // label-tier panels shown
    int editHeight = 0;      // pixels of the label edit area
    std::array<std::string, 2> textFilters;   // filter patterns of text1, text2
    std::array<std::string, 5> labelFilters;  // filter patterns of label1..label5

    // --- Layout and redraw requests.
    int layoutY = 0;        // running top of the next item, pixels
    int timeBarHeight = 0;  // height of the time scroll bar's strip above the ruler, 0 when none
    int panelsBottom = 0;   // lower end of the panel column, pixels
    gdi::Rect clientRect;   // client rectangle read at each paint
    std::array<PanelRect, kPanelSlots> panelRects{};
    std::array<PanelRect, kTierRects> tierRects{};  // tierPanelCount of them in use
    LastPaint lastPaint;
    int displaysTop = 480;    // top of the cursor displays, pixels
    int paintReason = 0;      // PaintReason a caller sets before a repaint
    int editPaintReason = 0;  // PaintReason handed to the label edit panels
    int redrawAll = 0;        // recompute every panel bitmap at the next paint
    std::array<int, kPanelDirtyEntries> panelDirty{};
    int spectrogramDirty = 0;  // the spectral panels recompute their columns
    // Spectrogram columns (masked levels), and the raw spectra of the current
    // array's channels 0..15, one slot each; column x is pixel column x.
    SpectrumColumns specColumns;
    std::array<SpectrumColumns, 16> channelSpecColumns;
    int soundLocMapDirty = 0;
    // Sound-localisation panels: where the next block column starts, pixels;
    // kept between paints so that online columns join the last one drawn.
    int musicColumnX = 0;
    int vowelMapDirty = 1;      // redraw the vowel map's background
    int firstPaint = 1;         // the next paint makes the background drawing objects
    int closing = 0;            // the view is being destroyed
    int cursorPaintReason = 0;  // PaintReason of the cursor displays

    // --- Sizes the layout gives the controls beside the panels (pixels).
    int fieldWidth = 0;  // info fields: 50 x 11 (analysis), 50 x 20 (teleoperation)
    int fieldHeight = 0;
    int spinWidth = 0;  // up-down controls: 20 and 20 (analysis), 50 and 50 (teleoperation)
    int spinHalfHeight = 0;
    int specHeight = 0;       // spectrogram panel height, "[spec height]" at each layout
    gdi::Rect mainFrameRect;  // the main window's rectangle before it is resized

    // --- Video windows below the panel stack.
    int videoTop = 0;       // top of the video area, pixels
    int picturesRight = 0;  // right of the last video or skeleton picture placed (0: none)
    std::array<int, kVideoSlots> videoHeights{};  // size given at the last placement
    std::array<int, kVideoSlots> videoWidths{};
    std::array<int, kVideoSlots>
        videoGroup{};  // player shown within its group of 20; negative: none

    // --- Modes and switches that are not panels.
    int openLabelFromPath = 0;   // Open Label reads dlgFilePath without a dialog
    int labelOpenResult = 0;     // last Open Label: 1 opened, -1 cancelled, -2 unreadable
    int hideEmptyCells = 0;      // the merged segment list leaves out empty text1
    int moveAllRoomObjects = 0;  // the jog buttons move every room object
    int labelOriginalSegmentMode = 0;
    int readSegmentVideos = 0;      // open the video of a clicked segment
    double segmentVideoTime = 0.0;  // s, start of the segment whose video is open
    int trackerDataMode = 0;        // 1 audio-tracker data open, 2 several arrays open
    int tierPanelsEnabled = 1;      // tier panels count in the layout (0 once the tracker runs)
    int showAvData = 0;             // audio-visual data panel of a varmolen recording
    float f0RangeLow = 0.0f;        // F0 display limits as note numbers (spins 1403, 1402)
    float f0RangeHigh = 0.0f;
    ValueRange acfRange;       // autocorrelation axis (spins 1405, 1404)
    ValueRange powerRange;     // power axis (spins 1407, 1406)
    ValueRange specFreqRange;  // spectrogram, Hz (100 x spins 1409, 1408)
    ValueRange mcepFreqRange;  // MCep spectrogram, Hz
    // MCep envelopes, 1000 x the log envelope in N/2 values; column x is pixel column x.
    SpectrumColumns mcepColumns;
    // The LSP-gram's line frequencies (Hz), sized by use: the LPC order's
    // values of entry i of the frame list from index i x order.
    std::vector<int> lspFrames;
    // Texts of the message boxes a paint raised, each once; shown when it ends.
    std::vector<std::string> paintMessages;

    // Long-term average spectrum of each signal, dB x 100 per FFT bin; zero
    // until a command fills it.
    static constexpr int kLongTermBins = 4096;
    std::array<std::array<int16_t, kLongTermBins>, 32> longTermSpectra{};

    // --- Panel switches: 0 off, 1 on.
    int showWaveform = 0;
    int showSpectrogram = 0;  // 2 or more: one per array ("Multi spectrogram")
    int showMcepSpectrogram = 0;
    int showMaskedSpectrogram = 0;
    int showF0 = 0;
    int showDeltaF0 = 0;
    int bestF0Only = 1;
    int showPower = 0;
    int showFrame = 0;
    int showAutocorrelation = 0;
    int showLspgram = 0;
    int showTotalPower = 1;
    int showPower100To1500 = 0;
    int showPower2000To4500 = 0;
    int showPower4000To8000 = 0;
    int showPowerSonorant = 0;
    int showBreathiness = 0;
    int showVocalFry = 0;
    int showUtteranceStates = 0;  // the utterance segmentation's state track in the power panel
    int showDominance1 = 0;
    int showDominance2 = 0;
    int showDominance3 = 0;
    int showSmoothedSpectrum = 0;
    int showSpeechRate = 0;
    int showLipActuatorCommand = 0;
    int showLipHeight = 1;
    int showDeltaLipHeight = 1;
    int showSmoothedDeltaLip = 1;
    int showVideo = 0;
    int hideAllPanels = 0;
    int showSoundLocFrame = 0;
    int showSoundLocPanel = 0;
    int showMusicSpectrogram = 0;
    int showMusicDeltaSpec = 0;
    int showDetectedSources = 0;
    int showRoom = 0;
    int showHumanId = 0;
    int showReflection = 0;
    int showDirectionLines = 0;
    int showIntersections = 0;
    int showDetectedRange = 0;
    int showHumanData = 0;
    int showHeadMotion = 0;
    int headMotionFromCsv = 0;  // 1 after the head CSV command, 0 after the head text command
    int showHeadMotionKinect = 0;
    int showBodyMotionKinect = 0;
    int showEditPanels = 0;  // label edit area shown
    int onlyTextEdition = 0;
    // text1, text2, label1..label5, folder
    std::array<int, 8> tierColumnShown{1, 0, 1, 1, 1, 1, 0, 0};
    // The label-tier row: the time scroll bar and the time ruler above the tiers
    // (the painter's time-bar switch).
    int showLabelTiers = 0;
    std::string kanaBuffer;  // the text automatic hiragana input extends (Shift_JIS)
    int showRobotTalking = 0;

    // --- Settings of the main configuration file kept on the view.
    std::string savedCwd;  // the current folder when the configuration was read
    // The current folder at the first read of the configuration, at start-up:
    // the folder the program was started from.
    std::string startFolder;

    // --- Label-list buttons (entries of the label-list file).
    int labelButtonCount = 0;
    std::array<char, kLabelButtonsMax> labelButtonGapAfter{};   // 1: the entry ends its row
    std::array<std::string, kLabelButtonsMax> labelButtonText;  // at most 255 bytes
    std::array<std::string, kLabelButtonsMax>
        labelButtonCode;  // written into the segment, <= 31 bytes
    std::array<std::string, kLabelButtonsMax> labelButtonTarget;  // column: "t1", "t2", "l1".."l5"
    // Red, green and blue as read; drawing uses the low 8 bits of each.
    std::array<std::array<int, 3>, kLabelButtonsMax> labelButtonColour{};
    // Bold fonts sized to the texts, remade by every paint that shows the list.
    std::array<gdi::Font, kLabelButtonsMax> labelButtonFonts;

    // --- Time ruler, kept between paints; recomputed when the view range changes.
    int tickStep = 1;         // samples between ticks, at least 1
    float tickCount = 0.0f;   // tick steps in the view
    float maxTicks = 0.0f;    // at most one tick per 100 pixels
    int lastTickMinutes = 0;  // minutes of the last tick drawn: chooses the unit label

    // --- Drawing objects. The back buffers' pixels are allocated when first drawn.
    std::array<gdi::Bitmap, kBackBuffers> memBitmaps;
    std::array<gdi::Dc, kBackBuffers> memDC;
    // The background and grey pens and brushes (1 px, solid). The background
    // ones and the grey 150 and 220 ones are remade with the background colour
    // at the first paint; the grey 100 ones are made by the initial update.
    // Two brushes of the background colour are kept apart: the panels, the
    // edit panels and the cursor lines clear with brushBackground, the frame
    // boxes and the maps with brushBoxBackground.
    gdi::Pen penBackground{};
    gdi::Pen penGrey150{};
    gdi::Pen penGrey100{};
    gdi::Pen penGrey220{};
    gdi::Brush brushBackground{};
    gdi::Brush brushBoxBackground{};
    gdi::Brush brushGrey150{};
    gdi::Brush brushGrey100{};
    gdi::Brush brushGrey220{};
    gdi::Colour backgroundColour = 0;
    std::array<gdi::Colour, kColourTableSize> colourTable{};
    std::array<gdi::Pen, kColourPens> colourPens{};       // 1 px
    std::array<gdi::Pen, kColourPens> colourPensThick{};  // 3 px
    std::array<gdi::Brush, kColourPens> colourBrushes{};
    std::array<gdi::Pen, kRampPens> rampPens{};
    std::array<gdi::Brush, kRampPens> rampBrushes{};
    std::array<gdi::Pen, kSoundLocPens> soundLocPens{};
    // One pen per MUSIC band of array 0, then four of 2 pixels; made by the
    // commands that open arrays.
    std::vector<gdi::Pen> bandPens;
    gdi::Brush hollowBrush = gdi::HollowBrush();
    gdi::Font courierFont;    // made at the first paint: Courier, height 12, width 5
    gdi::Font baseLogFont;    // the window's font, made at the first paint; painters derive theirs
    gdi::Font infoFont;       // re-made from baseLogFont by the painters that write info lines
    gdi::Font rowNumberFont;  // made by the label edit panels
};

// Fills the colour table and makes the colour pens and brushes and the five
// colour ramps of the view (ramp r, step k is entry 27 r + k with level
// min(10 k, 255)).
void MakeViewColours(ViewState& v);

// The colour label-list entry i is drawn in: the low 8 bits of each stored
// component.
gdi::Colour LabelButtonColourOf(const ViewState& v, int i);

}  // namespace kelvora
