// The keyboard of the label editor: what a key does before the focused control
// sees it. A key release commits the selected cell into its tier (and backs the
// tier up); the arrows, Tab and Left/Right at the ends of a cell move between
// cells, rows and tiers; Ctrl with a letter inserts a transcription tag; Ctrl+Z
// undoes the last edit; Space plays; Shift+F8 splits. Input-method
// compositions feed the reading column when "Auto hiragana" is on. Pointer
// messages pass here too, on their way to their control: a left press sets
// buttonDownSeen, the others show a line in the status bar.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "analysis/record/feat_extr.h"
#include "paint/state/marked_span.h"
#include "paint/state/view_globals.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_tags.h"
#include "view/commands/play_commands.h"
#include "view/commands/video_panel.h"
#include "view/labels/label_grid.h"
#include "view/labels/label_tokens.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// A text1 or text2 field holds fewer bytes than this; a label fewer than
// kLabelCutAt.
constexpr size_t kTextFieldLimit = 1536;
constexpr size_t kLabelCutAt = 256;

// NextTier matches a segment's times within this many seconds.
constexpr float kTierMatchTolerance = 0.01f;

struct TagKey {
    int vk;
    const char* utf8Tag;
    const char* code;
    int mode;
};
constexpr std::array<TagKey, 19> kTagKeys{{
    {'W', "<笑>", "wr", 0},          {'S', "<吸>", "su", 0},   {'Y', "<淀>", "yd", 0},
    {'T', "<止>", "st", 0},          {'H', "<引>", "hi", 0},   {'B', "<吐>", "ha", 0},
    {'M', "<嚔>", "ks", 0},          {'R', "<啜鼻>", "ss", 0}, {'P', "<間>", "ps", 0},
    {'K', "<咳>", "sk", 0},          {'L', "<小>", "lp", 0},   {'F', "<強>", "fo", 0},
    {'E', "<誤>", "er", 1},          {'O', "<倒>", "iv", 0},   {'U', "<？>", "nu", 0},
    {'Q', "<括>", "qu", 0},          {'D', "<ｘ>", "pv", 0},   {'N', "<口雑>", "kz", 0},
    {ui::vk::kOemSlash, "/", "", 0},
}};

// The tags in Shift_JIS, converted once.
const std::array<std::string, kTagKeys.size()>& TagTexts() {
    static const std::array<std::string, kTagKeys.size()> texts = [] {
        std::array<std::string, kTagKeys.size()> t;
        for (size_t i = 0; i < kTagKeys.size(); ++i) t[i] = text::Utf8ToCp932(kTagKeys[i].utf8Tag);
        return t;
    }();
    return texts;
}

bool IsFunctionKey(int vk) {
    return vk >= ui::vk::kF1 && vk <= ui::vk::kF12;
}

// Sample of a label time in the first record's rate.
int TimeSample(float t) {
    return RoundHalfAway(t * myFeatExtr[0].sampfreq);
}

bool SegmentSelected(int entry) {
    return entry >= 0 && entry < kNoSegmentKeepFocus;
}

}  // namespace

// --- Dispatch.

bool CKelvoraView::PreTranslateMessage(const ui::KeyMessage& key) {
    switch (key.kind) {
        case ui::KeyKind::kKeyDown:
            return OnLabelKeyDown(key);
        case ui::KeyKind::kKeyUp:
            OnLabelKeyUp(key);
            return false;
        case ui::KeyKind::kInputMethod:
            return OnInputMethod(key);
    }
    return false;
}

// --- Pointer messages.

void CKelvoraView::PreTranslatePointer(const ui::PointerMessage& m) {
    char line[96];
    switch (m.kind) {
        case ui::PointerKind::kButtonDown:
            if (m.button == ui::kMkLButton) buttonDownSeen = 1;
            return;
        case ui::PointerKind::kMouseActivate:
            std::snprintf(line, sizeof line, "mouse activate: %d, %d. (mlb=%d %d)", m.x, m.y,
                          mouseDown, buttonDownSeen);
            break;
        case ui::PointerKind::kTouch:
            std::snprintf(line, sizeof line, "touch: %llx %llx", m.detail,
                          static_cast<unsigned long long>(m.value));
            break;
        case ui::PointerKind::kPenDown:
            std::snprintf(line, sizeof line, "pointer down: %llx %llx", m.detail,
                          static_cast<unsigned long long>(m.value));
            break;
        case ui::PointerKind::kGesture:
            std::snprintf(line, sizeof line, "gesture: %llx %llx", m.detail,
                          static_cast<unsigned long long>(m.value));
            break;
    }
    ShowStatus(line);
}

ui::RichEdit* CKelvoraView::SelectedCell() {
    GridEntry e;
    if (!EntryLabel(selectedSegment, e)) return nullptr;
    const int row = selectedSegment - firstListRow;
    if (row < 0 || row >= kEditRows || editColumn < 0 || editColumn > kColumnLabel5) return nullptr;
    return &GridCell(*this, row, editColumn);
}

bool CKelvoraView::SelectedCellFocused() {
    ui::RichEdit* cell = SelectedCell();
    return cell != nullptr && ui::FocusedWindow() == cell;
}

// --- Key press.

bool CKelvoraView::OnLabelKeyDown(const ui::KeyMessage& key) {
    const int vk = key.vk;
    // Modifiers follow their own keys and the bits every key carries (a
    // scripted key comes without a separate Ctrl press).
    if (vk == ui::vk::kShift) {
        shiftDown = 1;
        return false;
    }
    if (vk == ui::vk::kControl) {
        ctrlDown = 1;
        return false;
    }
    shiftDown = (key.modifiers & ui::kModShift) != 0 ? 1 : 0;
    ctrlDown = (key.modifiers & ui::kModControl) != 0 ? 1 : 0;
    if (vk == ui::vk::kEscape) {
        myFeatExtr[0].stopRequest = 1;
        return false;
    }
    if (vk == ui::vk::kSpace && ctrlDown == 0 && textInputMode == 0) {
        OnPlaySelection(*this);
        return true;
    }
    if (vk == ui::vk::kF1 + 7 && shiftDown == 1) SplitSegmentAt(selStart);

    if (ctrlDown == 1) {
        if (vk == 'C') {
            ui::RichEdit* cell = SelectedCell();
            int c0 = 0;
            int c1 = 0;
            if (cell != nullptr) cell->GetSel(c0, c1);
            // The selection goes to the clipboard and the text stays.
            if (cell != nullptr && c1 > c0) {
                cell->Cut();
                cell->Paste();
            }
            return false;
        }
        for (size_t i = 0; i < kTagKeys.size(); ++i) {
            if (kTagKeys[i].vk != vk) continue;
            InsertTag(TagTexts()[i], kTagKeys[i].code, kTagKeys[i].mode);
            return false;
        }
        if (vk == 'Z') {
            UndoLabelEdit();
            // The cell shows the restored text, so that the key's release
            // does not commit the undone text again.
            GridEntry e;
            ui::RichEdit* cell = SelectedCell();
            if (cell != nullptr && EntryLabel(selectedSegment, e)) {
                const std::string& field = LabelField(e.tier, e.segment, editColumn);
                if (cell->GetWindowText() != field) cell->SetWindowText(field);
            }
            return false;
        }
        if (vk == 'V' || vk == 'X') return false;
    }

    // The focus check.
    cellFocused = 0;
    if (SelectedCellFocused()) {
        ui::RichEdit* cell = SelectedCell();
        cellText = cell->GetWindowText();
        cell->GetSelChars(editSelStart, editSelEnd);
        CharPosToBytePos(cellText, editSelStart, editSelEnd, editSelStartByte, editSelEndByte);
        cellFocused = 1;
    }

    if (cellFocused == 0) {
        const bool none = !SegmentSelected(selectedSegment);
        if (vk == ui::vk::kLeft || vk == ui::vk::kUp) {
            if (none && lastSelectedSegment >= 0) {
                selectedSegment = lastSelectedSegment;
                RowUp();
            } else if (!none) {
                RowUp();
            }
        } else if (vk == ui::vk::kRight || vk == ui::vk::kDown) {
            if (none && lastSelectedSegment >= 0) {
                selectedSegment = std::max(lastSelectedSegment - 1, 0);
                RowDown();
            } else if (!none) {
                RowDown();
            }
        } else if (vk == ui::vk::kTab) {
            NextTier();
        }
        return false;
    }

    const bool arrowOrTab = vk == ui::vk::kLeft || vk == ui::vk::kRight || vk == ui::vk::kUp ||
                            vk == ui::vk::kDown || vk == ui::vk::kTab;
    const int length = static_cast<int>(cellText.size());
    if (vk == ui::vk::kLeft && editSelStart == 0 && editSelEnd == 0) {
        CellLeft();
    } else if (vk == ui::vk::kRight && editSelStartByte >= length) {
        CellRight();
    } else if (vk == ui::vk::kUp || vk == ui::vk::kDown || vk == ui::vk::kTab) {
        if (vk == ui::vk::kUp) RowUp();
        if (vk == ui::vk::kDown) RowDown();
        if (vk == ui::vk::kTab) NextTier();
        kanaStartChar = editSelStart;
        kanaStartByte = editSelStartByte;
    } else if (vk == ui::vk::kDelete || vk == ui::vk::kBack) {
        GridEntry e;
        const bool text1 = editColumn == kColumnText1 && autoHiragana == 1;
        const int chars = SjisCharCount(cellText);
        if (text1 && (vk == ui::vk::kDelete ? kanaStartChar < chars : kanaStartChar > 0))
            RestartKanaRun();
        if (EntryLabel(selectedSegment, e)) {
            backupPending = 1;
            labelTiers[e.tier].modified = 1;
        }
    } else if (vk == ui::vk::kReturn) {
        imeComposing = 0;
    }

    GridEntry e;
    if (!arrowOrTab && segListCount > 0 && EntryLabel(selectedSegment, e)) curLabelTier = e.tier;
    return false;
}

// The kana run begins anew at the caret of the text1 cell.
void CKelvoraView::RestartKanaRun() {
    kanaStartChar = editSelStart;
    kanaStartByte = editSelStartByte;
    const int row = selectedSegment - firstListRow;
    if (row >= 0 && row < kEditRows)
        kanaBaseLength = static_cast<int>(textCells[0][row].GetWindowText().size());
}

// --- Key release.

void CKelvoraView::OnLabelKeyUp(const ui::KeyMessage& key) {
    const int vk = key.vk;
    if (vk == ui::vk::kShift) {
        shiftDown = 0;
        return;
    }
    if (vk == ui::vk::kControl) {
        ctrlDown = 0;
        return;
    }
    if (vk == ui::vk::kSpace && textInputMode == 0 && imeComposing == 0 &&
        SegmentSelected(selectedSegment) && selectedSegment >= firstListRow) {
        return;
    }
    const ui::Window* focus = ui::FocusedWindow();
    const bool inFilter = std::any_of(textFilterCells.begin(), textFilterCells.end(),
                                      [&](const ui::RichEdit& c) { return focus == &c; }) ||
                          std::any_of(labelFilterCells.begin(), labelFilterCells.end(),
                                      [&](const ui::RichEdit& c) { return focus == &c; });
    if (inFilter) {
        selectedSegment = kNoSegmentKeepFocus;
        DrawEditPanels();
        firstListRow = 0;
        return;
    }
    if (vk == ui::vk::kLeft || vk == ui::vk::kRight) {
        ui::RichEdit* cell = SelectedCell();
        if (editSelStart >= 0 && cell != nullptr) {
            const std::string text = cell->GetWindowText();
            cell->GetSelChars(editSelStart, editSelEnd);
            CharPosToBytePos(text, editSelStart, editSelEnd, editSelStartByte, editSelEndByte);
            if (editColumn <= kColumnText2) {
                kanaStartChar = editSelStart;
                kanaStartByte = editSelStartByte;
            }
        }
        return;
    }
    if (vk == ui::vk::kUp || vk == ui::vk::kDown || vk == ui::vk::kTab || vk == ui::vk::kEscape ||
        IsFunctionKey(vk) || vk == ui::vk::kPrior || vk == ui::vk::kNext || vk == ui::vk::kEnd ||
        vk == ui::vk::kHome) {
        return;
    }
    CommitSelectedCell();
}

// The selected cell's text becomes its field (text over its field's size is
// not stored; a label is cut to 255 bytes with a message), and the tier is
// backed up when it changed.
void CKelvoraView::CommitSelectedCell() {
    GridEntry e;
    if (!EntryLabel(selectedSegment, e) || labelTiers[e.tier].nLabels <= 0) return;
    if (!SelectedCellFocused()) return;
    ui::RichEdit& cell = *SelectedCell();
    std::string text = cell.GetWindowText();
    const bool textCell = editColumn <= kColumnText2;
    std::string& field = LabelField(e.tier, e.segment, editColumn);
    bool store = true;
    if (textCell) {
        store = text.size() < kTextFieldLimit;
    } else if (text.size() >= kLabelCutAt) {
        // Cut on a character boundary: a lone lead byte would store half a
        // character.
        text.resize(SjisPrefixLength(text, kLabelCutAt - 1));
        int c0 = 0;
        int c1 = 0;
        cell.GetSelChars(c0, c1);
        cell.SetWindowText(text);
        const int chars = SjisCharCount(text);
        cell.SetSelChars(std::min(c0, chars), std::min(c1, chars));
        ui::MessageBox("Exceeded maximum number of characters: " + text);
    }
    if (editColumn == kColumnText1) {
        // Stores, backs up and echoes a typed character into the reading.
        if (store) CommitText1Cell(cell);
    } else if (store && text != field) {
        field = text;
        backupPending = 1;
        BackupLabelTier(e.tier, e.segment,
                        editColumn == kColumnText1   ? "text1"
                        : editColumn == kColumnText2 ? "text2"
                                                     : "label");
    }
    if (store && editColumn == kColumnText2) kanaBuffer = text;
    curLabelTier = e.tier;
    const std::string shown = cell.GetWindowText();
    cell.GetSelChars(editSelStart, editSelEnd);
    CharPosToBytePos(shown, editSelStart, editSelEnd, editSelStartByte, editSelEndByte);
    panelDirty[kDirtyLabelTiers] = 1;
    paintReason = textCell ? kPaintTextCommitted : kPaintLabelCommitted;
    DrawPanels();
}

// --- Input method. The platform reports compositions, not the keys that
// made them; each report stands for one input-method key: a pre-edit that
// grows (or shrinks back) is typing, the first pre-edit that no longer
// extends the typed kana is the conversion (Space), a commit is Enter, a
// pre-edit cleared without a commit closes the composition. A blank
// committed with no composition open is the input method's Space outside a
// composition.

namespace {

bool IsBlankText(const std::string& sjis) {
    // Ideographic space (0x81 0x40) or ASCII blanks only.
    for (size_t i = 0; i < sjis.size(); ++i) {
        if (sjis[i] == ' ') continue;
        if (static_cast<unsigned char>(sjis[i]) == 0x81 && i + 1 < sjis.size() &&
            sjis[i + 1] == 0x40) {
            ++i;
            continue;
        }
        return false;
    }
    return !sjis.empty();
}

// One text is the other followed by more bytes (or equal).
bool ExtendsOrShortens(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    return a.compare(0, n, b, 0, n) == 0;
}

}  // namespace

CKelvoraView::ImeStep CKelvoraView::ClassifyInputMethod(const ui::KeyMessage& key) const {
    if (!key.commit.empty()) {
        return compositionKana.empty() && IsBlankText(key.commit) ? ImeStep::kSpaceOutside
                                                                  : ImeStep::kCommit;
    }
    if (key.preedit.empty()) return ImeStep::kCancel;
    if (compositionKana.empty()) return ImeStep::kType;
    if (compositionConverted) return ImeStep::kConverting;
    return ExtendsOrShortens(key.preedit, compositionKana) ? ImeStep::kType : ImeStep::kConvert;
}

bool CKelvoraView::OnInputMethod(const ui::KeyMessage& key) {
    const ImeStep step = ClassifyInputMethod(key);
    GridEntry e;
    const bool inCell = SelectedCellFocused() && EntryLabel(selectedSegment, e);
    // The conversion key plays the selection where no composition can be
    // seen: outside a composition, in the grid's hidden row.
    const bool hiddenRow =
        ui::FocusedControlId() == kFocusSinkId || selectedSegment - firstListRow == kEditRows - 1;
    const bool plays = step == ImeStep::kSpaceOutside || (step == ImeStep::kConvert && hiddenRow);
    if (plays && textInputMode == 0) {
        OnPlaySelection(*this);
        if (step == ImeStep::kConvert) compositionConverted = true;
        return true;
    }
    switch (step) {
        case ImeStep::kType:
            if (inCell) TypeInComposition();
            compositionKana = key.preedit;
            break;
        case ImeStep::kConvert:
            compositionConverted = true;
            if (inCell) {
                CopyKanaToReading();
                backupPending = 1;
                labelTiers[e.tier].modified = 1;
            }
            break;
        case ImeStep::kConverting:
            break;
        case ImeStep::kCommit:
        case ImeStep::kSpaceOutside:
            if (inCell) CommitComposition(key.commit);
            compositionKana.clear();
            compositionConverted = false;
            break;
        case ImeStep::kCancel:
            // Cleared without a commit: the composition closes like Enter.
            if (inCell) imeComposing = 0;
            compositionKana.clear();
            compositionConverted = false;
            break;
    }
    return false;
}

// Reads the selected cell's text and caret (it holds the focus).
void CKelvoraView::ReadSelectedCell() {
    ui::RichEdit& cell = *SelectedCell();
    cellText = cell.GetWindowText();
    cell.GetSelChars(editSelStart, editSelEnd);
    CharPosToBytePos(cellText, editSelStart, editSelEnd, editSelStartByte, editSelEndByte);
}

// Typing in a composition of the selected cell; the first key opens it and
// begins a new kana run where the last one was committed or copied.
void CKelvoraView::TypeInComposition() {
    GridEntry e;
    if (!EntryLabel(selectedSegment, e)) return;
    ReadSelectedCell();
    if (imeComposing == 0) {
        if (kanaRestart == 1 || kanaCopied == 1) {
            RestartKanaRun();
            if (editColumn == kColumnText1)
                textCells[1][selectedSegment - firstListRow].SetWindowText(kanaBuffer);
            kanaRestart = 0;
            kanaCopied = 0;
        }
        // The typing replaces the selected bytes.
        kanaBaseLength -= editSelEndByte - editSelStartByte;
        imeComposing = 1;
    }
    backupPending = 1;
    labelTiers[e.tier].modified = 1;
}

// The input method committed `commit` into the selected cell: it replaces
// the cell's selection and is stored at once (no key release follows); the
// kana typed go into the reading unless the conversion copied them.
void CKelvoraView::CommitComposition(const std::string& commit) {
    GridEntry e;
    if (!EntryLabel(selectedSegment, e)) return;
    ReadSelectedCell();
    const bool text1 = editColumn == kColumnText1;
    if (text1 && autoHiragana == 1 && kanaCopied == 0 && compositionKana.empty())
        compositionKana = commit;
    CopyKanaToReading();
    std::string text = cellText;
    text.replace(static_cast<size_t>(editSelStartByte),
                 static_cast<size_t>(editSelEndByte - editSelStartByte), commit);
    std::string& field = LabelField(e.tier, e.segment, editColumn);
    if (editColumn <= kColumnText2) {
        StoreCellText(field, text);
    } else {
        CutSjisText(text, kLabelCutAt - 1);
        field = text;
    }
    kanaBaseLength = static_cast<int>(text.size());
    kanaStartChar = editSelStart + SjisCharCount(commit);
    kanaStartByte = editSelStartByte + static_cast<int>(commit.size());
    kanaCopied = 0;
    kanaRestart = 1;
    imeComposing = 0;
    backupPending = 1;
    labelTiers[e.tier].modified = 1;
    BackupLabelTier(e.tier, e.segment, text1 ? "text1" : "ime");
}

// The kana typed in this composition go into the reading, once.
void CKelvoraView::CopyKanaToReading() {
    GridEntry e;
    if (kanaCopied == 1 || editColumn != kColumnText1 || autoHiragana != 1 ||
        !EntryLabel(selectedSegment, e)) {
        return;
    }
    kanaBuffer += compositionKana;
    const int row = selectedSegment - firstListRow;
    if (row >= 0 && row < kEditRows) textCells[1][row].SetWindowText(kanaBuffer);
    StoreCellText(labelTiers[e.tier].text2[e.segment], kanaBuffer);
    kanaCopied = 1;
}

// --- Row moves.

void CKelvoraView::AutoPlayAfterMove() {
    if (autoPlay != 1) return;
    if (playing == 1) OnStop(*this);
    if (playContinuous == 1) playSelectionOnce = 1;
    OnPlaySelection(*this);
}

// After a row move in the selected cell: the reading and caret of the cell
// now selected, the paint, "Auto play" and the direction.
void CKelvoraView::AfterRowMove(bool textCell, bool scrolled, int firstCode) {
    GridEntry e;
    ui::RichEdit* cell = SelectedCell();
    if (cell != nullptr && EntryLabel(selectedSegment, e)) {
        const std::string text = cell->GetWindowText();
        if (editColumn == kColumnText1) {
            kanaBuffer = labelTiers[e.tier].text2[e.segment];
        } else if (editColumn == kColumnText2) {
            kanaBaseLength = static_cast<int>(text.size());
            kanaBuffer = text;
        } else {
            kanaBuffer.clear();
        }
        cell->GetSelChars(editSelStart, editSelEnd);
        CharPosToBytePos(text, editSelStart, editSelEnd, editSelStartByte, editSelEndByte);
    }
    paintReason = textCell ? firstCode + (scrolled ? 1 : 0) : kPaintRowMoved;
    DrawPanels();
    ShowSegmentVideo(*this);
    AutoPlayAfterMove();
    paintReason = kPaintRowMoved;
    SyncDirectionToSegment();
}

// One row down (step 1) or up (step -1). With no segment selected the entry
// at the mark is selected; with the focus in the selected cell the grid
// scrolls at its edge; with the focus elsewhere the selection steps.
void CKelvoraView::MoveRow(int step) {
    if (segListCount <= 0) return;
    const bool selected = SegmentSelected(selectedSegment);
    if (step > 0 && selected && selectedSegment >= segListCount - 1) return;
    if (step < 0 && selectedSegment == 0) return;
    editSegment = selectedSegment;
    if (!selected) {
        // Down: the first entry ending at or after the mark's end; up: the
        // last entry starting at or before its start.
        int found = -1;
        for (int k = 0; k < segListCount && found < 0; ++k) {
            const int i = step > 0 ? k : segListCount - 1 - k;
            GridEntry e;
            if (!EntryLabel(i, e)) continue;
            const LabelTier& tier = labelTiers[e.tier];
            if (step > 0 ? TimeSample(tier.tf[e.segment]) >= markEnd
                         : TimeSample(tier.ti[e.segment]) <= markStart) {
                found = i;
            }
        }
        if (found < 0) return;
        firstListRow = std::max(found - (step > 0 ? 2 : 1), 0);
        StepSelection(found, kFollowTextCell);
        return;
    }
    if (cellFocused == 1) {
        const int row = selectedSegment - firstListRow;
        const bool scrolled = step > 0 ? row >= lastListRow : row <= 0 && firstListRow > 0;
        if (scrolled) firstListRow += step;
        selectedSegment += step;
        AutoSelectChannel();
        SelectSegmentTimes(selectedSegment);
        FollowSelection(kFollowRowMove);
        if (!scrolled) panelDirty[kDirtyAvData] = 1;
        DrawEditPanels();
        AfterRowMove(editColumn <= kColumnText2, scrolled,
                     step > 0 ? kPaintRowDownSameGrid : kPaintRowUpSameGrid);
        return;
    }
    if (nLabelTiers <= 0) return;
    redrawAll = 1;
    StepSelection(selectedSegment + step, kFollowRowMove);
}

// Selects `entry` by a row key with the focus outside the grid.
void CKelvoraView::StepSelection(int entry, int follow) {
    selectedSegment = entry;
    AutoSelectChannel();
    SelectSegmentTimes(entry);
    FollowSelection(follow);
    DrawEditPanels();
    redrawAll = 1;
    paintReason = kPaintRowMovedElsewhere;
    DrawPanels();
    ShowSegmentVideo(*this);
    AutoPlayAfterMove();
    paintReason = kPaintRowMoved;
}

void CKelvoraView::RowDown() {
    MoveRow(1);
}

void CKelvoraView::RowUp() {
    MoveRow(-1);
}

// --- Cell moves.

void CKelvoraView::CellRight() {
    if (!SegmentSelected(selectedSegment)) return;
    const int row = selectedSegment - firstListRow;
    if (row < 0 || row >= kEditRows) return;
    if (editColumn < kColumnLabel5) {
        ++editColumn;
        ui::RichEdit& cell = GridCell(*this, row, editColumn);
        cell.SetSel(0, 0);
        cell.SetFocus();
    } else {
        editColumn = kColumnText1;
        const int next = row + 1;
        if (selectedSegment + 1 < segListCount && next < kEditRows - 1) {
            ui::RichEdit& cell = textCells[0][next];
            cell.SetSel(0, 0);
            cell.SetFocus();
            if (next + 1 > lastListRow) firstListRow += 2;
        }
    }
    editSegment = selectedSegment;
    editSelStart = editSelEnd = editSelStartByte = editSelEndByte = 0;
    if (row <= lastListRow) DrawEditPanels();
}

void CKelvoraView::CellLeft() {
    if (!SegmentSelected(selectedSegment)) return;
    const int row = selectedSegment - firstListRow;
    if (row < 0 || row >= kEditRows) return;
    editSelStart = editSelEnd = editSelStartByte = editSelEndByte = 0;
    if (editColumn == kColumnText1) {
        if (selectedSegment <= 0) return;
        editColumn = kColumnLabel5;
        // The previous row's label5 takes the focus; the selection follows it.
        int prevRow = row - 1;
        if (prevRow < 0) {
            --firstListRow;
            prevRow = 0;
        }
        ui::RichEdit& cell = labelCells[kLabelColumns - 1][prevRow];
        const int end = cell.GetTextLength();
        cell.SetSel(end, end);
        cell.SetFocus();
    } else {
        if (editColumn == kColumnText2) {
            GridEntry e;
            if (EntryLabel(selectedSegment, e)) kanaBuffer = labelTiers[e.tier].text2[e.segment];
        }
        --editColumn;
        ui::RichEdit& cell = GridCell(*this, row, editColumn);
        const int end = cell.GetTextLength();
        cell.SetSel(end, end);
        cell.SetFocus();
        const std::string text = cell.GetWindowText();
        editSelStart = editSelEnd = end;
        CharPosToBytePos(text, end, end, editSelStartByte, editSelEndByte);
    }
    editSegment = selectedSegment;
    if (row <= lastListRow) {
        paintReason = kPaintNone;
        DrawEditPanels();
    }
}

// --- Tiers.

void CKelvoraView::NextTier() {
    if (nLabelTiers <= 0) return;
    curLabelTier = curLabelTier + 1 < nLabelTiers ? curLabelTier + 1 : 0;
    const LabelTier& tier = labelTiers[curLabelTier];
    const float fs = myFeatExtr[0].sampfreq;
    int found = -1;
    if (fs > 0.0f) {
        const float start = static_cast<float>(selStart) / fs;
        const float end = static_cast<float>(selEnd) / fs;
        for (int i = 0; i < tier.nLabels && found < 0; ++i) {
            if (std::abs(tier.ti[i] - start) <= kTierMatchTolerance &&
                std::abs(tier.tf[i] - end) <= kTierMatchTolerance) {
                found = i;
            }
        }
    }
    if (found >= 0 && found < kSegmentListSize) {
        selectedSegment = editSegment = found;
        segListTier[found] = curLabelTier;
        segListSeg[found] = found;
        firstListRow = std::max(found - 1, 0);
        AutoSelectChannel();
        SyncDirectionToSegment();
        selStart = TimeSample(tier.ti[found]);
        selEnd = tier.tf[found] < 0.0f ? myFeatExtr[0].nstotal : TimeSample(tier.tf[found]);
    } else {
        lastSelectedSegment = selectedSegment;
        selectedSegment = editSegment = kNoSegment;
    }
    DrawEditPanels();
    redrawAll = 1;
    DrawPanels();
}

}  // namespace kelvora
