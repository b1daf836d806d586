// What the grid writes into the tiers besides the cells' own text: the tokens
// of the label-list buttons, transcription tags with their codes, the reading
// that automatic hiragana collects, and the direction labels.
#include <algorithm>
#include <string>

#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"
#include "view/labels/label_backup.h"
#include "view/labels/label_grid.h"
#include "view/labels/label_tokens.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// A label reaching this many bytes with a button's token stays as it is.
constexpr size_t kLabelTokenRoom = 32;

// Rows are computed as selectedSegment - firstListRow, which is negative or past the end once the
// selection is scrolled out of the grid, so test here before indexing textCells or labelCells.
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

// The tag goes to the end of text2 but at the caret or selection of text1. Both texts are read
// from their cells, so nothing happens unless the selected row lies in the grid and text1 is the
// edit column.
void InsertTag(CKelvoraView& view, std::string_view tag, std::string_view code, int mode) {
    if (nLabelTiers == 0 || view.editColumn != kColumnText1) return;
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e)) return;
    const int row = view.selectedSegment - view.firstListRow;
    if (!RowInGrid(row)) return;
    LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);

    // The reading takes the tag as it stands.
    ui::RichEdit& text2Cell = view.textCells[1][row];
    const std::string text2 = text2Cell.GetWindowText() + std::string(tag);
    StoreCellText(tier.text2[j], text2);
    text2Cell.SetWindowText(text2);
    // CopyKanaToReading later stores kanaBuffer over the whole of text2, so a tag left out here
    // would vanish from the reading.
    view.kanaBuffer += tag;

    ui::RichEdit& text1Cell = view.textCells[0][row];
    view.cellText = text1Cell.GetWindowText();
    text1Cell.GetSelChars(view.editSelStart, view.editSelEnd);
    // TextWithTag cuts by bytes while the cell's caret counts characters, and a Shift_JIS
    // character may take two bytes, so both forms are kept.
    CharPosToBytePos(view.cellText, view.editSelStart, view.editSelEnd, view.editSelStartByte,
                     view.editSelEndByte);
    const int tagChars = SjisCharCount(tag);
    int caret = 0;
    // For a three-character tag, a bare caret at 5 moves to 8. With characters 2 to 5 selected it
    // goes to 7 in mode 1 and to 10 in mode 0.
    if (view.editSelEnd <= view.editSelStart) {
        caret = view.editSelStart + tagChars;
    } else if (mode == 1) {
        caret = view.editSelEnd + 2;  // just after the "|", on the copy
    } else {
        caret = view.editSelEnd + tagChars + 2;  // after the tag
    }
    const std::string text1 = TextWithTag(view.cellText, view.editSelStartByte, view.editSelEndByte,
                                          tag, mode == 1 ? 1 : 0);
    StoreCellText(tier.text1[j], text1);
    text1Cell.SetWindowText(text1);
    text1Cell.SetSelChars(caret, caret);
    view.cellText = text1;
    view.editSelStart = view.editSelEnd = caret;
    CharPosToBytePos(text1, caret, caret, view.editSelStartByte, view.editSelEndByte);

    // Codes are joined with "+": "wr" followed by "su" gives "wr+su". The "/" tag has no code and
    // leaves label1 alone. labelColumns counts labels from 1, labelCells from 0.
    if (!code.empty()) {
        std::string& label1 = tier.labelColumns[j][1];
        std::string joined = label1.empty() ? std::string(code) : label1 + "+" + std::string(code);
        CutSjisText(joined, kLabelColumnMax);
        label1 = joined;
        view.labelCells[0][row].SetWindowText(label1);
    }
    view.backupPending = 1;
    tier.modified = 1;
}

void ApplyLabelButtons(CKelvoraView& view, int first) {
    GridEntry e;
    // The order matters: EntryLabel must fill e before labelTiers is indexed with it.
    const bool usable = nLabelTiers > 0 && view.selectedSegment < kNoSegmentKeepFocus &&
                        segListCount > 0 && EntryLabel(view.selectedSegment, e) &&
                        labelTiers[e.tier].nLabels > 0;
    if (!usable) {
        view.buttonDownSeen = 0;
        return;
    }
    LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const int row = view.selectedSegment - view.firstListRow;

    // A run of buttons with equal captions acts as one button.
    bool alreadyPresent = false;
    int caretLabel = 2;
    const int count = std::min(view.labelButtonCount, kLabelButtonsMax);
    for (int i = first; i < count; ++i) {
        // With captions A, A, B, A and first = 0, buttons 0 and 1 act and button 3 does not. The
        // first button is exempt, having no predecessor in the run.
        if (i > first && view.labelButtonText[i] != view.labelButtonText[i - 1]) break;
        const TokenTarget target = ParseTokenTarget(view.labelButtonTarget[i]);
        const std::string& token = view.labelButtonCode[i];
        // Taken before the switch, so even a button whose token is already present steers the
        // caret. The last button naming a label wins; without one it is label2.
        if (target.CaretNumber() > 0) caretLabel = target.CaretNumber();
        switch (target.kind) {
            case TokenTarget::kText1:
            case TokenTarget::kText2: {
                const int column = target.kind == TokenTarget::kText1 ? kColumnText1 : kColumnText2;
                std::string& field = LabelField(e.tier, e.segment, column);
                std::string text = field;
                AppendToken(text, token);
                StoreCellText(field, text);
                if (RowInGrid(row)) view.textCells[column][row].SetWindowText(text);
                break;
            }
            case TokenTarget::kSpecial: {
                std::string tag;
                std::string code;
                SplitSpecialToken(token, tag, code);
                // InsertTag makes its own checks, so this button changes no text unless the edit
                // column is text1.
                InsertTag(view, tag, code, 0);
                break;
            }
            case TokenTarget::kLabel: {
                std::string& label = tier.labelColumns[j][target.label];
                // A token already held is not added twice; continue goes to the next button of the
                // run, past the backup below.
                if (LabelHoldsToken(label, token)) {
                    alreadyPresent = true;
                    continue;
                }
                // A 28-byte label takes a 2-byte token (31) but refuses a 3-byte one (32). Later
                // buttons of the run are still tried.
                if (label.size() + 1 + token.size() >= kLabelTokenRoom) {
                    ui::MessageBox("exceeded allowable text size!");
                    continue;
                }
                AppendToken(label, token);
                break;
            }
        }
        view.backupPending = 1;
        BackupLabelTier(view, e.tier, e.segment, "label list");
    }

    curLabelTier = e.tier;
    view.DrawEditPanels();

    // The caret goes on to the label the buttons wrote, or past the cell it is in.
    if (RowInGrid(row)) {
        // Label 2 gives column 2 + 2 - 1 = 3. From label1 the caret goes to the end of label2; if
        // already in label2, to the start of label3. Label5 has no column after it, so the caret
        // steps back to label4.
        const int labelColumn = kColumnLabel1 + caretLabel - 1;
        if (labelColumn != view.editColumn) {
            FocusCell(GridCell(view, row, labelColumn), true);
        } else if (view.editColumn == kColumnLabel5) {
            FocusCell(GridCell(view, row, kColumnLabel5 - 1), true);
        } else {
            FocusCell(GridCell(view, row, view.editColumn + 1), false);
        }
    }
    // Scrolls a selection outside the shown rows to the second row: segment 40 makes firstListRow
    // 39, and segment 0 makes it 0.
    if (!alreadyPresent && (view.selectedSegment < view.firstListRow ||
                            view.selectedSegment > view.firstListRow + view.lastListRow)) {
        view.firstListRow = std::max(view.selectedSegment - 1, 0);
    }
    view.redrawAll = 1;
    view.DrawPanels();
    view.buttonDownSeen = 0;
}

// Works on `entry`, which need not be the selected segment, and measures growth by the stored
// text1, while the bytes themselves come from cellText.
void CommitReading(CKelvoraView& view, int entry) {
    GridEntry e;
    if (view.autoHiragana == 1 && EntryLabel(entry, e)) {
        LabelTier& tier = labelTiers[e.tier];
        const size_t j = static_cast<size_t>(e.segment);
        const size_t length = tier.text1[j].size();
        // Negative values are clamped before the unsigned casts, which would make them huge. With
        // a base of 10, a stored length of 16 and a start at 4, the 6 bytes from offset 4 are
        // appended.
        const size_t base = static_cast<size_t>(std::max(view.kanaBaseLength, 0));
        const size_t from = static_cast<size_t>(std::max(view.kanaStartByte, 0));
        // The bytes typed since the run began, as many as text1 grew.
        if (view.kanaCopied == 0 && length > base && from < view.cellText.size())
            view.kanaBuffer += view.cellText.substr(from, length - base);
        if (view.firstListRow <= entry && entry <= view.firstListRow + CKelvoraView::kEditRows - 1)
            view.textCells[1][entry - view.firstListRow].SetWindowText(view.kanaBuffer);
        // An unchanged reading, or one too long to store, does not mark the tier as modified.
        if (tier.text2[j] != view.kanaBuffer && StoreCellText(tier.text2[j], view.kanaBuffer)) {
            view.backupPending = 1;
            tier.modified = 1;
        }
        // The next run starts from the present caret and length, so the bytes just taken are not
        // appended again.
        view.kanaStartChar = view.editSelStart;
        view.kanaStartByte = view.editSelStartByte;
        view.kanaBaseLength = static_cast<int>(length);
    }
    // Done even with automatic hiragana off: the next composition then restarts its run. The
    // buffer is reloaded from the selected segment, as `entry` may be another one.
    view.kanaCopied = 0;
    view.kanaRestart = 1;
    if (view.autoHiragana == 1 && EntryLabel(view.selectedSegment, e))
        view.kanaBuffer = labelTiers[e.tier].text2[e.segment];
}

void WriteDirectionToLabels(CKelvoraView& view) {
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e)) return;
    auto& labels = labelTiers[e.tier].labelColumns[e.segment];
    // Both labels are replaced whole, not extended as the buttons do.
    labels[1] = std::to_string(clickAzimuth[0]);
    labels[2] = std::to_string(clickElevation[0]);
    view.backupPending = 1;
    BackupLabelTier(view, e.tier, e.segment, "direction");
    view.DrawEditPanels();
}

// The bracket stays open: a run begun at character 4 with the caret at 7 appends "(3".
void AppendCompositionCaret(const CKelvoraView& view, std::string& text) {
    text += '(';
    text += std::to_string(view.editSelStart - view.kanaStartChar);
}

}  // namespace kelvora
