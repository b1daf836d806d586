/*
 * Builds an About dialog, an icon drawn in code and a dialog with a Stop button. The Stop dialog
 * reports through an atomic flag handed in by its creator: both its OK handler and its destructor
 * set the flag to 0.
 */
#include "app/app_dialogs.h"

#include "platform/gdi/dc.h"
#include "platform/text/japanese_text.h"

namespace kelvora {

namespace {

// Order matters: CreateControls indents the first entry past the icon and puts extra space after
// the first two.
const char* const kAboutLines[] = {
    "Kelvora - Version 21.11",
    "See the user manual for the commands and the configuration files.",
    "F1  play selection (channel 1)",
    "F2  play selection (channel 2)",
    "F3  play selection (channel 3)",
    "F4  change channel view",
    "F5  change channel view (reverse)",
    "F8  insert selected segment as a new segment in the label tier",
    "F10  delete selected segment from label tier",
};

constexpr int kAboutWidth = 420;
constexpr int kLineHeight = 18;

}  // namespace

gdi::Bitmap ProgramIcon() {
    gdi::Bitmap icon(32, 32);
    gdi::Dc dc;
    dc.SelectBitmap(&icon);
    dc.FillSolidRect(gdi::Rect{0, 0, 32, 32}, gdi::Rgb(0, 70, 140));
    gdi::Pen pen{gdi::PenStyle::kSolid, 2, gdi::Rgb(255, 220, 0)};
    const gdi::Pen* old = dc.SelectPen(&pen);
    static const int kWave[] = {16, 10, 22, 6, 26, 12, 20, 16, 8, 24, 14, 16};
    dc.MoveTo(2, kWave[0]);
    // Integer division makes the x steps alternate between 2 and 4 pixels: 2, 4, 8, 10, 14.
    for (int i = 1; i < 12; ++i) dc.LineTo(2 + i * 5 / 2 + i / 2, kWave[i]);
    // The pen is destroyed before the device context, so it is deselected first.
    dc.SelectPen(old);
    return icon;
}

CAboutDlg::CAboutDlg()
    : Dialog("Kelvora - version 4", kAboutWidth, 60 + kLineHeight * 11),
      font_{-12, 0, gdi::kWeightNormal, false, "Times New Roman"} {}

void CAboutDlg::CreateControls() {
    icon_.Create(this, -1, "", gdi::RectAt(12, 12, 32, 32));
    icon_.SetBitmap(ProgramIcon());
    // Without this a second call would leave the old lines in Texts() as well.
    lines_.clear();
    int y = 14;
    for (size_t i = 0; i < std::size(kAboutLines); ++i) {
        auto line = std::make_unique<ui::Static>();
        int x = i == 0 ? 56 : 16;
        line->Create(this, -1, kAboutLines[i], gdi::Rect{x, y, kAboutWidth - 16, y + kLineHeight});
        line->SetFont(font_);
        lines_.push_back(std::move(line));
        y += i < 2 ? kLineHeight + 12 : kLineHeight;
    }
    // Nine lines bring y to 14 + 2 * 30 + 7 * 18 = 200, so the button ends at 232 within the fixed
    // height of 258; more lines need a larger height in the constructor.
    ok_.Create(this, ui::kIdOk, "OK", ui::ButtonKind::kDefaultPush, 0,
               gdi::Rect{kAboutWidth - 90, y + 8, kAboutWidth - 16, y + 32});
}

std::vector<std::string> CAboutDlg::Texts() const {
    std::vector<std::string> texts;
    for (const auto& line : lines_) texts.push_back(line->GetWindowText());
    return texts;
}

CShowResultDlg::CShowResultDlg(std::atomic<int>& runFlag)
    : Dialog(text::Utf8ToCp932("「え」・「うん」などの非語彙的発話の意図を認識します"), 360, 90),
      runFlag_(runFlag) {}

// The flag must outlive the dialog, as it is written here too.
CShowResultDlg::~CShowResultDlg() {
    runFlag_ = 0;
}

void CShowResultDlg::CreateControls() {
    stop_.Create(this, ui::kIdOk, "Stop", ui::ButtonKind::kDefaultPush, 0,
                 gdi::Rect{140, 30, 220, 56});
}

bool CShowResultDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    return true;
}

void CShowResultDlg::OnOK() {
    runFlag_ = 0;
}

}  // namespace kelvora
