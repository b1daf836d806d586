/*
 * Builds the program's main window: its title, menu, toolbar, shortcut keys and idle status text,
 * with toolbar icons painted from code instead of loaded from image files. A frame is constructed
 * first, which publishes its two bars through global pointers, and Create then opens the window
 * and attaches the rest. Toolbar buttons and shortcut keys carry command ids, and the same id
 * picks a button's drawing when its paint callback runs. On closing, the view is shut down while
 * the frame still exists.
 */
#include "app/main_frame.h"

#include "app/main_menu.h"
#include "base/ui_codes.h"
#include "platform/gdi/dc.h"
#include "platform/text/japanese_text.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

// Neither pointer owns its bar: both point into the living CMainFrame and are null before one is
// constructed and after it is destroyed, so test them before use.
CStatusBar* pStatusBar = nullptr;
CToolBar* pToolBar = nullptr;

const char* const kMainWindowTitle = "Kelvora V.21";

// The literal is half-width katakana in UTF-8, converted to code page 932. The conversion runs on
// the first call, and later calls copy the kept result.
std::string IdleStatusText() {
    static const std::string text = text::Utf8ToCp932("ﾚﾃﾞｨ");
    return text;
}

namespace {

using gdi::Dc;
using gdi::Rect;
using gdi::Rgb;

constexpr gdi::Colour kInk = Rgb(0, 0, 0);

// Draws one outlined, filled shape with the ink pen and a brush of `fill`.
template <typename Shape>
void Filled(Dc& dc, gdi::Colour fill, Shape shape) {
    gdi::Pen pen{gdi::PenStyle::kSolid, 1, kInk};
    gdi::Brush brush = gdi::SolidBrush(fill);
    // The dc holds pointers to the local pen and brush, so the previous ones must be selected
    // again before this function returns; otherwise the dc would be left pointing at destroyed
    // objects.
    const gdi::Pen* oldPen = dc.SelectPen(&pen);
    const gdi::Brush* oldBrush = dc.SelectBrush(&brush);
    shape();
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

void Box(Dc& dc, int l, int t, int r, int b, gdi::Colour fill) {
    Filled(dc, fill, [&] { dc.Rectangle(l, t, r, b); });
}

void Disc(Dc& dc, int l, int t, int r, int b, gdi::Colour fill) {
    Filled(dc, fill, [&] { dc.Ellipse(l, t, r, b); });
}

void Line(Dc& dc, int x0, int y0, int x1, int y1, gdi::Colour c, int width = 1) {
    gdi::Pen pen{gdi::PenStyle::kSolid, width, c};
    const gdi::Pen* old = dc.SelectPen(&pen);
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
    dc.SelectPen(old);
}

// A small waveform across the icon, used by the signal buttons.
void Wave(Dc& dc, int top, int bottom, gdi::Colour c) {
    static const int kShape[] = {0, 3, -4, 6, -2, 5, -6, 2, 4, -3, 1, 0};
    // Heights are offsets from the middle row, positive ones upwards. With top 5 and bottom 19,
    // mid is 12 and scale is 1, so the peak of 6 lands on row 6 and the trough of -6 on row 18.
    int mid = (top + bottom) / 2;
    int scale = (bottom - top) / 12;
    // Twelve points give eleven strokes of two pixels' width, running from x = 2 to x = 24. A
    // change to the table's length must be made in this bound too.
    for (int i = 0; i + 1 < 12; ++i) {
        Line(dc, 2 + i * 2, mid - kShape[i] * scale, 4 + i * 2, mid - kShape[i + 1] * scale, c);
    }
}

// A triangle pointing right, drawn as vertical strokes.
void PlayTriangle(Dc& dc, int left, int top, int size, gdi::Colour c) {
    for (int x = 0; x < size; ++x) {
        // Columns shrink towards the tip: for size 16, half is 8 at x = 0 and 0 at x = 15. The + 1
        // on the end row keeps that last column from starting and ending at the same point.
        int half = (size - x) / 2;
        Line(dc, left + x, top + size / 2 - half, left + x, top + size / 2 + half + 1, c);
    }
}

void Magnifier(Dc& dc, bool plus, bool minus) {
    Disc(dc, 3, 3, 16, 16, Rgb(220, 240, 255));
    Line(dc, 14, 14, 21, 21, kInk, 3);
    // The horizontal bar serves both signs; a plus adds the vertical one. With neither flag the
    // lens stays empty.
    if (plus || minus) Line(dc, 6, 9, 13, 9, kInk);
    if (plus) Line(dc, 9, 6, 9, 13, kInk);
}

// A page with a label line on it; `mark` adds the operation's sign.
void LabelPage(Dc& dc, gdi::Colour mark) {
    Box(dc, 4, 2, 18, 22, Rgb(255, 255, 255));
    Line(dc, 7, 7, 15, 7, Rgb(0, 0, 160));
    Line(dc, 7, 11, 15, 11, Rgb(0, 0, 160));
    Line(dc, 7, 15, 12, 15, Rgb(0, 0, 160));
    // Drawn last so that it covers the page's lower right corner. Callers that add a white sign
    // draw it after this call, inside the square from 13 to 22.
    Disc(dc, 13, 13, 22, 22, mark);
}

// Coordinates are fixed for an icon about 24 pixels square, and the button's rectangle is ignored,
// so nothing scales with it. Later shapes cover earlier ones, which makes the order within a case
// matter. An id without a case draws nothing.
void DrawIcon(int id, Dc& dc, const Rect&) {
    switch (id) {
        case kIdOpenWave:  // open a wave: an open folder with a waveform
            Box(dc, 2, 8, 22, 21, Rgb(240, 200, 80));
            Box(dc, 2, 5, 10, 8, Rgb(240, 200, 80));
            Wave(dc, 9, 20, Rgb(0, 0, 160));
            break;
        case kIdFrameFeatureExtraction:  // frame-level parameter extraction: waveform above bars
            Wave(dc, 1, 11, Rgb(0, 0, 160));
            // Bars share the base row 22 and grow by two pixels: the first has its top at 18, the
            // fifth at 10.
            for (int i = 0; i < 5; ++i)
                Box(dc, 3 + i * 4, 22 - 2 * (i + 2), 6 + i * 4, 22, Rgb(0, 160, 0));
            break;
        case kIdBestF0PathPerSegment:  // best F0 path: a rising and falling contour of dots
            for (int x = 2; x < 22; x += 3) {
                // Smaller y is higher, so the dots climb from row 15 at x = 2 to row 11 at x = 11,
                // then fall back to 15 at x = 20.
                int y = 16 - (x < 12 ? x / 2 : (22 - x) / 2);
                Disc(dc, x, y, x + 3, y + 3, Rgb(220, 0, 0));
            }
            Line(dc, 2, 21, 22, 21, kInk);
            break;
        case kIdSaveCurrentWave:  // save the waveform: a disk
            Box(dc, 3, 3, 21, 21, Rgb(60, 60, 160));
            Box(dc, 7, 3, 17, 10, Rgb(255, 255, 255));
            Box(dc, 6, 14, 18, 21, Rgb(200, 200, 200));
            break;
        case kIdPlaySelection:  // play the selection
            PlayTriangle(dc, 6, 4, 16, Rgb(0, 160, 0));
            break;
        case kIdStop:  // stop
            Box(dc, 5, 5, 19, 19, Rgb(40, 40, 40));
            break;
        case kIdRecord:  // record
            Disc(dc, 4, 4, 20, 20, Rgb(220, 0, 0));
            break;
        case kIdHideAllPanels:  // hide all panels: stacked panels crossed out
            for (int i = 0; i < 3; ++i) Box(dc, 3, 3 + i * 6, 21, 8 + i * 6, Rgb(200, 220, 255));
            Line(dc, 3, 3, 21, 21, Rgb(220, 0, 0), 2);
            break;
        case kIdTeleoperationMode:  // teleoperation view: a robot head
            Box(dc, 5, 5, 19, 18, Rgb(180, 180, 180));
            Disc(dc, 7, 8, 11, 12, Rgb(0, 120, 255));
            Disc(dc, 13, 8, 17, 12, Rgb(0, 120, 255));
            Line(dc, 12, 1, 12, 5, kInk);
            Line(dc, 8, 15, 16, 15, kInk);
            break;
        case kIdNewLabel:  // new label tier
            LabelPage(dc, Rgb(0, 200, 0));
            Line(dc, 15, 17, 20, 17, Rgb(255, 255, 255));
            Line(dc, 17, 15, 17, 20, Rgb(255, 255, 255));
            break;
        case kIdOpenLabel:  // open a label file
            Box(dc, 2, 8, 22, 21, Rgb(240, 200, 80));
            Box(dc, 2, 5, 10, 8, Rgb(240, 200, 80));
            Line(dc, 5, 13, 19, 13, Rgb(0, 0, 160));
            Line(dc, 5, 17, 15, 17, Rgb(0, 0, 160));
            break;
        case kIdSaveLabel:  // save the transcription
            LabelPage(dc, Rgb(60, 60, 160));
            break;
        case kIdCloseLabel:  // close the label file
            LabelPage(dc, Rgb(220, 0, 0));
            Line(dc, 15, 15, 20, 20, Rgb(255, 255, 255));
            Line(dc, 20, 15, 15, 20, Rgb(255, 255, 255));
            break;
        case kIdSaveAllLabels:  // save all label files: two pages
            // The rear page goes first so that LabelPage, set lower and further right, overlaps
            // it.
            Box(dc, 2, 1, 14, 17, Rgb(255, 255, 255));
            LabelPage(dc, Rgb(60, 60, 160));
            break;
        case kIdSelectWholeSignal:  // select the whole signal
            Box(dc, 2, 5, 22, 19, Rgb(200, 220, 255));
            Wave(dc, 5, 19, Rgb(0, 0, 160));
            break;
        case kIdZoomToSelection:  // zoom to the selection
            Box(dc, 2, 2, 22, 22, Rgb(255, 255, 255));
            Box(dc, 7, 7, 17, 17, Rgb(200, 220, 255));
            Line(dc, 2, 2, 7, 7, kInk);
            Line(dc, 22, 22, 17, 17, kInk);
            break;
        case kIdZoomOut:  // zoom out
            Magnifier(dc, false, true);
            break;
        case kIdZoomIn:  // zoom in
            Magnifier(dc, true, false);
            break;
        // The braces give the font locals a scope of their own; without them the jump to the
        // default label would cross their initialisation, which C++ rejects.
        case kIdAppAbout: {  // version information: a question mark
            Disc(dc, 2, 2, 22, 22, Rgb(255, 255, 200));
            gdi::Font font{18, 0, gdi::kWeightBold, false, "Arial"};
            const gdi::Font* old = dc.SelectFont(&font);
            dc.SetBkMode(gdi::BkMode::kTransparent);
            dc.SetTextColour(Rgb(0, 0, 160));
            dc.DrawText("?", Rect{2, 2, 22, 22},
                        gdi::kDtCenter | gdi::kDtVCenter | gdi::kDtSingleLine);
            // Puts the former font back before the local one is destroyed at the closing brace.
            dc.SelectFont(old);
            break;
        }
        default:
            break;
    }
}

// One text fills both text fields of the button. The callback runs after this function has
// returned, so it captures the id by value.
ui::ToolbarButton Button(int id, const char* text) {
    return ui::ToolbarButton{id, text, text,
                             [id](gdi::Dc& dc, const gdi::Rect& r) { DrawIcon(id, dc, r); }};
}

}  // namespace

// The list order is the order of the buttons, and a default-constructed entry stands for a gap
// between groups. A new button also needs a case in DrawIcon, or its face stays blank.
std::vector<ui::ToolbarButton> MainToolbarButtons() {
    const ui::ToolbarButton separator{};
    return {
        Button(kIdOpenWave, "Open a wav file"),
        Button(kIdFrameFeatureExtraction, "Frame level Acoustic Parameter Extraction"),
        Button(kIdBestF0PathPerSegment, "Best F0 path for each segment of the active label tier"),
        Button(kIdSaveCurrentWave, "Save current waveform to a wav file."),
        separator,
        Button(kIdPlaySelection, "Play Selection"),
        Button(kIdStop, "Stop playing/recording"),
        Button(kIdRecord, "Record audio data"),
        separator,
        Button(kIdHideAllPanels, "Hide all panels"),
        Button(kIdTeleoperationMode, "Switch to teleoperation view mode."),
        separator,
        Button(kIdNewLabel, "Create New Label tier"),
        Button(kIdOpenLabel, "Open label (transcription) file"),
        Button(kIdSaveLabel, "Save transcription to .ctr file"),
        Button(kIdCloseLabel, "Close current label file"),
        Button(kIdSaveAllLabels, "Save all opened label files."),
        separator,
        Button(kIdSelectWholeSignal, "Select whole signal"),
        separator,
        Button(kIdZoomToSelection, "Zoom to Selection"),
        Button(kIdZoomOut, "Zoom Out"),
        Button(kIdZoomIn, "Zoom In"),
        separator,
        Button(kIdAppAbout, "Kelvora version information"),
    };
}

std::vector<ui::Accelerator> MainAccelerators() {
    namespace vk = ui::vk;
    // Function keys are written as offsets from F1, relying on consecutive key codes: kF1 + 6 is
    // F7 and kF1 + 10 is F11. Return sends an id of its own, not the one behind the toolbar's play
    // button.
    return {
        {vk::kTab, kIdKeyTab},
        {vk::kF1, kIdPlayChannel1},
        {vk::kF1 + 1, kIdPlayChannel2},
        {vk::kF1 + 2, kIdPlayBothChannels},
        {vk::kF1 + 3, kIdNextChannel},
        {vk::kF1 + 4, kIdPreviousChannel},
        {vk::kF1 + 5, kIdNextArray},
        {vk::kF1 + 6, kIdKeyF7},
        {vk::kF1 + 7, kIdInsertSegment},
        {vk::kF1 + 8, kIdKeyF9},
        {vk::kF1 + 9, kIdDeleteSegment},
        {vk::kF1 + 10, kIdShowEditPanelsKey},
        {vk::kF12, kIdSeparateSelection},
        {vk::kDown, kIdKeyDown},
        {vk::kUp, kIdKeyUp},
        {vk::kReturn, kIdPlaySelectionKey},
    };
}

CMainFrame::CMainFrame() : statusBar_(*this), toolBar_(*this) {
    // Set here, not in Create, so the globals are valid as soon as the frame object exists, even
    // before its window does.
    pStatusBar = &statusBar_;
    pToolBar = &toolBar_;
}

CMainFrame::~CMainFrame() {
    // The comparison matters if a second frame was constructed meanwhile: the globals then point
    // at that frame's bars and must survive this destructor.
    if (pStatusBar == &statusBar_) pStatusBar = nullptr;
    if (pToolBar == &toolBar_) pToolBar = nullptr;
}

bool CMainFrame::Create() {
    // Qualified because this class's own Create hides the base one. On failure nothing further is
    // attached, and InitInstance reports the error and ends with status 1.
    if (!FrameWindow::Create(kMainWindowTitle)) return false;
    SetMenu(MainMenuBar());
    SetToolBar(MainToolbarButtons());
    SetIdleMessage(IdleStatusText());
    SetAccelerators(MainAccelerators());
    return true;
}

bool CMainFrame::OnClose() {
    // The view may come from a factory set on the application and be another kind of form, or be
    // absent; the cast then yields null and the shutdown is skipped. The result is true in either
    // case.
    if (auto* view = dynamic_cast<CKelvoraView*>(View())) view->Shutdown();
    return true;
}

}  // namespace kelvora
