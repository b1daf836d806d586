#include "paint/panels/label_list_buttons.h"

#include <algorithm>

namespace kelvora {

namespace {

constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 38;
constexpr int kLeftAlignedX = 14;    // x of the first button, left aligned
constexpr int kRightAlignedX = 124;  // its distance from the right edge, right aligned
constexpr int kColumnStep = 110;
constexpr int kRightColumnStep = 114;
constexpr int kRowWrapWidth = 238;  // a row ends once 114 c + 238 passes the right edge
constexpr int kRowStep = 42;
constexpr int kFirstRowHeight = 46;  // layoutY advance of the first row
constexpr int kNextRowHeight = 36;   // and of each further row
constexpr int kTextField = 255;      // bytes of a label text counted at most
constexpr int kButtonWeight = 800;

// Whether a row ends after column c: the wrap test keeps the right-aligned
// spacing whichever way the rows are aligned.
bool RowEnds(const ViewState& v, int i, int c) {
    return kRightColumnStep * c + kRowWrapWidth > v.clientRect.right ||
           v.labelButtonGapAfter[i] == 1;
}

}  // namespace

int LabelButtonFontHeight(std::string_view text) {
    const size_t bytes = std::min(text.size(), static_cast<size_t>(kTextField));
    if (bytes <= 4) return 20;
    if (bytes <= 6) return 18;
    return 16;
}

void PlaceLabelListButtons(PanelView& v) {
    if (v.showLabelList != 1) return;
    const int count = std::clamp(v.labelButtonCount, 0, kLabelButtonsMax);
    int c = 0;  // column in the current row
    int d = 0;  // the row's offset below layoutY
    int wraps = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && v.labelButtonText[i] == v.labelButtonText[i - 1]) continue;
        gdi::Font& font = v.labelButtonFonts[i];
        font = v.baseLogFont;
        font.height = LabelButtonFontHeight(v.labelButtonText[i]);
        font.width = 0;
        font.weight = kButtonWeight;
        ui::Window* button = v.LabelButton(i);
        if (button != nullptr) {
            button->SetFont(font);
            if (v.paintReason != kPaintKeepButtons) {
                const int x = v.alignRight != 0
                                  ? v.clientRect.right - kRightAlignedX - kRightColumnStep * c
                                  : kLeftAlignedX + kColumnStep * c;
                button->MoveWindow(x, v.layoutY + d, kButtonWidth, kButtonHeight);
            }
        }
        if (RowEnds(v, i, c)) {
            ++wraps;
            d += kRowStep;
            c = 0;
        } else {
            ++c;
        }
    }
    const int rows = c == 0 ? wraps : wraps + 1;
    if (rows >= 1) v.layoutY += kFirstRowHeight + kNextRowHeight * (rows - 1);
}

// Label-list buttons start 250 pixels in and are 120 apart, as the layout counts them.
constexpr int kLabelRowStart = 250;
constexpr int kLabelButtonStep = 120;

LabelListRows CountLabelListRows(const ViewState& v, int clientRight) {
    int rows = 0;
    int inRow = 0;
    for (int i = 0; i < std::min(v.labelButtonCount, kLabelButtonsMax); ++i) {
        if (kLabelRowStart + kLabelButtonStep * inRow > clientRight ||
            v.labelButtonGapAfter[i] == 1) {
            ++rows;
            inRow = 0;
        } else {
            ++inRow;
        }
    }
    return LabelListRows{inRow > 0 ? rows : rows - 1, inRow};
}

}  // namespace kelvora
