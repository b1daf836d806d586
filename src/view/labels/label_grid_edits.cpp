// What the grid writes into the tiers besides the cells' own text: the tokens
// of the label-list buttons, transcription tags with their codes, the reading
// that automatic hiragana collects, and the direction labels.
#include <algorithm>
#include <string>

#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"
#include "view/labels/label_grid.h"
#include "view/labels/label_tokens.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// A label reaching this many bytes with a button's token stays as it is.
constexpr size_t kLabelTokenRoom = 32;

bool RowInGrid(int row) {
    return row >= 0 && row < CKelvoraView::kEditRows;
}

// Puts the caret at the start or the end of a cell and gives it the focus.
void FocusCell(ui::RichEdit& cell, bool atEnd) {
    const int at = atEnd ? cell.GetTextLength() : 0;
    cell.SetSel(at, at);
    cell.SetFocus();
}

}  // namespace

void CKelvoraView::InsertTag(std::string_view tag, std::string_view code, int mode) {
    if (nLabelTiers == 0 || editColumn != kColumnText1) return;
    GridEntry e;
    if (!EntryLabel(selectedSegment, e)) return;
    const int row = selectedSegment - firstListRow;
    if (!RowInGrid(row)) return;
    LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);

    // The reading takes the tag as it stands.
    ui::RichEdit& text2Cell = textCells[1][row];
    const std::string text2 = text2Cell.GetWindowText() + std::string(tag);
    StoreCellText(tier.text2[j], text2);
    text2Cell.SetWindowText(text2);
    kanaBuffer += tag;

    ui::RichEdit& text1Cell = textCells[0][row];
    cellText = text1Cell.GetWindowText();
    text1Cell.GetSelChars(editSelStart, editSelEnd);
    CharPosToBytePos(cellText, editSelStart, editSelEnd, editSelStartByte, editSelEndByte);
    const int tagChars = SjisCharCount(tag);
    int caret = 0;
    if (editSelEnd <= editSelStart) {
        caret = editSelStart + tagChars;
    } else if (mode == 1) {
        caret = editSelEnd + 2;  // just after the "|", on the copy
    } else {
        caret = editSelEnd + tagChars + 2;  // after the tag
    }
    const std::string text1 =
        TextWithTag(cellText, editSelStartByte, editSelEndByte, tag, mode == 1 ? 1 : 0);
    StoreCellText(tier.text1[j], text1);
    text1Cell.SetWindowText(text1);
    text1Cell.SetSelChars(caret, caret);
    cellText = text1;
    editSelStart = editSelEnd = caret;
    CharPosToBytePos(text1, caret, caret, editSelStartByte, editSelEndByte);

    if (!code.empty()) {
        std::string& label1 = tier.labelColumns[j][1];
        std::string joined = label1.empty() ? std::string(code) : label1 + "+" + std::string(code);
        CutSjisText(joined, kLabelColumnMax);
        label1 = joined;
        labelCells[0][row].SetWindowText(label1);
    }
    backupPending = 1;
    tier.modified = 1;
}

void CKelvoraView::ApplyLabelButtons(int first) {
    GridEntry e;
    const bool usable = nLabelTiers > 0 && selectedSegment < kNoSegmentKeepFocus &&
                        segListCount > 0 && EntryLabel(selectedSegment, e) &&
                        labelTiers[e.tier].nLabels > 0;
    if (!usable) {
        buttonDownSeen = 0;
        return;
    }
    LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const int row = selectedSegment - firstListRow;

    // A run of buttons with equal captions acts as one button.
    bool alreadyPresent = false;
    int caretLabel = 2;
    const int count = std::min(labelButtonCount, kLabelButtonsMax);
    for (int i = first; i < count; ++i) {
        if (i > first && labelButtonText[i] != labelButtonText[i - 1]) break;
        const TokenTarget target = ParseTokenTarget(labelButtonTarget[i]);
        const std::string& token = labelButtonCode[i];
        if (target.CaretNumber() > 0) caretLabel = target.CaretNumber();
        switch (target.kind) {
            case TokenTarget::kText1:
            case TokenTarget::kText2: {
                const int column = target.kind == TokenTarget::kText1 ? kColumnText1 : kColumnText2;
                std::string& field = LabelField(e.tier, e.segment, column);
                std::string text = field;
                AppendToken(text, token);
                StoreCellText(field, text);
                if (RowInGrid(row)) textCells[column][row].SetWindowText(text);
                break;
            }
            case TokenTarget::kSpecial: {
                std::string tag;
                std::string code;
                SplitSpecialToken(token, tag, code);
                InsertTag(tag, code, 0);
                break;
            }
            case TokenTarget::kLabel: {
                std::string& label = tier.labelColumns[j][target.label];
                if (LabelHoldsToken(label, token)) {
                    alreadyPresent = true;
                    continue;
                }
                if (label.size() + 1 + token.size() >= kLabelTokenRoom) {
                    ui::MessageBox("exceeded allowable text size!");
                    continue;
                }
                AppendToken(label, token);
                break;
            }
        }
        backupPending = 1;
        BackupLabelTier(e.tier, e.segment, "label list");
    }

    curLabelTier = e.tier;
    DrawEditPanels();

    // The caret goes on to the label the buttons wrote, or past the cell it is in.
    if (RowInGrid(row)) {
        const int labelColumn = kColumnLabel1 + caretLabel - 1;
        if (labelColumn != editColumn) {
            FocusCell(GridCell(*this, row, labelColumn), true);
        } else if (editColumn == kColumnLabel5) {
            FocusCell(GridCell(*this, row, kColumnLabel5 - 1), true);
        } else {
            FocusCell(GridCell(*this, row, editColumn + 1), false);
        }
    }
    if (!alreadyPresent &&
        (selectedSegment < firstListRow || selectedSegment > firstListRow + lastListRow)) {
        firstListRow = std::max(selectedSegment - 1, 0);
    }
    redrawAll = 1;
    DrawPanels();
    buttonDownSeen = 0;
}

void CKelvoraView::CommitReading(int entry) {
    GridEntry e;
    if (autoHiragana == 1 && EntryLabel(entry, e)) {
        LabelTier& tier = labelTiers[e.tier];
        const size_t j = static_cast<size_t>(e.segment);
        const size_t length = tier.text1[j].size();
        const size_t base = static_cast<size_t>(std::max(kanaBaseLength, 0));
        const size_t from = static_cast<size_t>(std::max(kanaStartByte, 0));
        // The bytes typed since the run began, as many as text1 grew.
        if (kanaCopied == 0 && length > base && from < cellText.size())
            kanaBuffer += cellText.substr(from, length - base);
        if (firstListRow <= entry && entry <= firstListRow + kEditRows - 1)
            textCells[1][entry - firstListRow].SetWindowText(kanaBuffer);
        if (tier.text2[j] != kanaBuffer && StoreCellText(tier.text2[j], kanaBuffer)) {
            backupPending = 1;
            tier.modified = 1;
        }
        kanaStartChar = editSelStart;
        kanaStartByte = editSelStartByte;
        kanaBaseLength = static_cast<int>(length);
    }
    kanaCopied = 0;
    kanaRestart = 1;
    if (autoHiragana == 1 && EntryLabel(selectedSegment, e))
        kanaBuffer = labelTiers[e.tier].text2[e.segment];
}

void CKelvoraView::WriteDirectionToLabels() {
    GridEntry e;
    if (!EntryLabel(selectedSegment, e)) return;
    auto& labels = labelTiers[e.tier].labelColumns[e.segment];
    labels[1] = std::to_string(clickAzimuth[0]);
    labels[2] = std::to_string(clickElevation[0]);
    backupPending = 1;
    BackupLabelTier(e.tier, e.segment, "direction");
    DrawEditPanels();
}

void CKelvoraView::AppendCompositionCaret(std::string& text) const {
    text += '(';
    text += std::to_string(editSelStart - kanaStartChar);
}

}  // namespace kelvora
