// The keyboard of the label editor: what a key does before the focused control
// sees it. A key release commits the selected cell into its tier (and backs the
// tier up); the arrows, Tab and Left/Right at the ends of a cell move between
// cells, rows and tiers; Ctrl with a letter inserts a transcription tag; Ctrl+Z
// undoes the last edit; Space plays; Shift+F8 splits. Input-method
// compositions feed the reading column when "Auto hiragana" is on. Pointer
// messages pass here too, on their way to their control: a left press sets
// buttonDownSeen, the others show a line in the status bar.
#include "view/labels/label_keys.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "analysis/record/record_edits.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"
#include "paint/state/view_globals.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_tags.h"
#include "view/commands/play_commands.h"
#include "view/commands/video_panel.h"
#include "view/labels/label_backup.h"
#include "view/labels/label_grid.h"
#include "view/labels/label_tokens.h"
#include "view/labels/segment_split.h"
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
    return RoundHalfAway(t * ShownRecord(0).sampfreq);
}

bool SegmentSelected(int entry) {
    return entry >= 0 && entry < kNoSegmentKeepFocus;
}

}  // namespace

// --- Dispatch.

bool CKelvoraView::PreTranslateMessage(const ui::KeyMessage& key) {
    switch (key.kind) {
        case ui::KeyKind::kKeyDown:
            return OnLabelKeyDown(*this, key);
        case ui::KeyKind::kKeyUp:
            OnLabelKeyUp(*this, key);
            return false;
        case ui::KeyKind::kInputMethod:
            return OnInputMethod(*this, key);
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

ui::RichEdit* SelectedCell(CKelvoraView& view) {
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e)) return nullptr;
    const int row = view.selectedSegment - view.firstListRow;
    if (row < 0 || row >= CKelvoraView::kEditRows || view.editColumn < 0 ||
        view.editColumn > kColumnLabel5)
        return nullptr;
    return &GridCell(view, row, view.editColumn);
}

bool SelectedCellFocused(CKelvoraView& view) {
    ui::RichEdit* cell = SelectedCell(view);
    return cell != nullptr && ui::FocusedWindow() == cell;
}

// --- Key press.

bool OnLabelKeyDown(CKelvoraView& view, const ui::KeyMessage& key) {
    const int vk = key.vk;
    // Modifiers follow their own keys and the bits every key carries (a
    // scripted key comes without a separate Ctrl press).
    if (vk == ui::vk::kShift) {
        view.shiftDown = 1;
        return false;
    }
    if (vk == ui::vk::kControl) {
        view.ctrlDown = 1;
        return false;
    }
    view.shiftDown = (key.modifiers & ui::kModShift) != 0 ? 1 : 0;
    view.ctrlDown = (key.modifiers & ui::kModControl) != 0 ? 1 : 0;
    if (vk == ui::vk::kEscape) {
        RequestStop(AnalysisRecord(0));
        return false;
    }
    if (vk == ui::vk::kSpace && view.ctrlDown == 0 && view.textInputMode == 0) {
        OnPlaySelection(view);
        return true;
    }
    if (vk == ui::vk::kF1 + 7 && view.shiftDown == 1) SplitSegmentAt(view, view.selection.start);

    if (view.ctrlDown == 1) {
        if (vk == 'C') {
            ui::RichEdit* cell = SelectedCell(view);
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
            InsertTag(view, TagTexts()[i], kTagKeys[i].code, kTagKeys[i].mode);
            return false;
        }
        if (vk == 'Z') {
            UndoLabelEdit(view);
            // The cell shows the restored text, so that the key's release
            // does not commit the undone text again.
            GridEntry e;
            ui::RichEdit* cell = SelectedCell(view);
            if (cell != nullptr && EntryLabel(view.selectedSegment, e)) {
                const std::string& field = LabelField(e.tier, e.segment, view.editColumn);
                if (cell->GetWindowText() != field) cell->SetWindowText(field);
            }
            return false;
        }
        if (vk == 'V' || vk == 'X') return false;
    }

    // The focus check.
    view.cellFocused = 0;
    if (SelectedCellFocused(view)) {
        ui::RichEdit* cell = SelectedCell(view);
        view.cellText = cell->GetWindowText();
        cell->GetSelChars(view.editSelStart, view.editSelEnd);
        CharPosToBytePos(view.cellText, view.editSelStart, view.editSelEnd, view.editSelStartByte,
                         view.editSelEndByte);
        view.cellFocused = 1;
    }

    if (view.cellFocused == 0) {
        const bool none = !SegmentSelected(view.selectedSegment);
        if (vk == ui::vk::kLeft || vk == ui::vk::kUp) {
            if (none && lastSelectedSegment >= 0) {
                view.selectedSegment = lastSelectedSegment;
                RowUp(view);
            } else if (!none) {
                RowUp(view);
            }
        } else if (vk == ui::vk::kRight || vk == ui::vk::kDown) {
            if (none && lastSelectedSegment >= 0) {
                view.selectedSegment = std::max(lastSelectedSegment - 1, 0);
                RowDown(view);
            } else if (!none) {
                RowDown(view);
            }
        } else if (vk == ui::vk::kTab) {
            NextTier(view);
        }
        return false;
    }

    const bool arrowOrTab = vk == ui::vk::kLeft || vk == ui::vk::kRight || vk == ui::vk::kUp ||
                            vk == ui::vk::kDown || vk == ui::vk::kTab;
    const int length = static_cast<int>(view.cellText.size());
    if (vk == ui::vk::kLeft && view.editSelStart == 0 && view.editSelEnd == 0) {
        CellLeft(view);
    } else if (vk == ui::vk::kRight && view.editSelStartByte >= length) {
        CellRight(view);
    } else if (vk == ui::vk::kUp || vk == ui::vk::kDown || vk == ui::vk::kTab) {
        if (vk == ui::vk::kUp) RowUp(view);
        if (vk == ui::vk::kDown) RowDown(view);
        if (vk == ui::vk::kTab) NextTier(view);
        view.kanaStartChar = view.editSelStart;
        view.kanaStartByte = view.editSelStartByte;
    } else if (vk == ui::vk::kDelete || vk == ui::vk::kBack) {
        GridEntry e;
        const bool text1 = view.editColumn == kColumnText1 && view.autoHiragana == 1;
        const int chars = SjisCharCount(view.cellText);
        if (text1 && (vk == ui::vk::kDelete ? view.kanaStartChar < chars : view.kanaStartChar > 0))
            RestartKanaRun(view);
        if (EntryLabel(view.selectedSegment, e)) {
            view.backupPending = 1;
            labelTiers[e.tier].modified = 1;
        }
    } else if (vk == ui::vk::kReturn) {
        view.imeComposing = 0;
    }

    GridEntry e;
    if (!arrowOrTab && segListCount > 0 && EntryLabel(view.selectedSegment, e))
        curLabelTier = e.tier;
    return false;
}

// The kana run begins anew at the caret of the text1 cell.
void RestartKanaRun(CKelvoraView& view) {
    view.kanaStartChar = view.editSelStart;
    view.kanaStartByte = view.editSelStartByte;
    const int row = view.selectedSegment - view.firstListRow;
    if (row >= 0 && row < CKelvoraView::kEditRows)
        view.kanaBaseLength = static_cast<int>(view.textCells[0][row].GetWindowText().size());
}

// --- Key release.

void OnLabelKeyUp(CKelvoraView& view, const ui::KeyMessage& key) {
    const int vk = key.vk;
    if (vk == ui::vk::kShift) {
        view.shiftDown = 0;
        return;
    }
    if (vk == ui::vk::kControl) {
        view.ctrlDown = 0;
        return;
    }
    if (vk == ui::vk::kSpace && view.textInputMode == 0 && view.imeComposing == 0 &&
        SegmentSelected(view.selectedSegment) && view.selectedSegment >= view.firstListRow) {
        return;
    }
    const ui::Window* focus = ui::FocusedWindow();
    const bool inFilter = std::any_of(view.textFilterCells.begin(), view.textFilterCells.end(),
                                      [&](const ui::RichEdit& c) { return focus == &c; }) ||
                          std::any_of(view.labelFilterCells.begin(), view.labelFilterCells.end(),
                                      [&](const ui::RichEdit& c) { return focus == &c; });
    if (inFilter) {
        view.selectedSegment = kNoSegmentKeepFocus;
        view.DrawEditPanels();
        view.firstListRow = 0;
        return;
    }
    if (vk == ui::vk::kLeft || vk == ui::vk::kRight) {
        ui::RichEdit* cell = SelectedCell(view);
        if (view.editSelStart >= 0 && cell != nullptr) {
            const std::string text = cell->GetWindowText();
            cell->GetSelChars(view.editSelStart, view.editSelEnd);
            CharPosToBytePos(text, view.editSelStart, view.editSelEnd, view.editSelStartByte,
                             view.editSelEndByte);
            if (view.editColumn <= kColumnText2) {
                view.kanaStartChar = view.editSelStart;
                view.kanaStartByte = view.editSelStartByte;
            }
        }
        return;
    }
    if (vk == ui::vk::kUp || vk == ui::vk::kDown || vk == ui::vk::kTab || vk == ui::vk::kEscape ||
        IsFunctionKey(vk) || vk == ui::vk::kPrior || vk == ui::vk::kNext || vk == ui::vk::kEnd ||
        vk == ui::vk::kHome) {
        return;
    }
    CommitSelectedCell(view);
}

// The selected cell's text becomes its field (text over its field's size is
// not stored; a label is cut to 255 bytes with a message), and the tier is
// backed up when it changed.
void CommitSelectedCell(CKelvoraView& view) {
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e) || labelTiers[e.tier].nLabels <= 0) return;
    if (!SelectedCellFocused(view)) return;
    ui::RichEdit& cell = *SelectedCell(view);
    std::string text = cell.GetWindowText();
    const bool textCell = view.editColumn <= kColumnText2;
    std::string& field = LabelField(e.tier, e.segment, view.editColumn);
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
    if (view.editColumn == kColumnText1) {
        // Stores, backs up and echoes a typed character into the reading.
        if (store) CommitText1Cell(view, cell);
    } else if (store && text != field) {
        field = text;
        view.backupPending = 1;
        BackupLabelTier(view, e.tier, e.segment,
                        view.editColumn == kColumnText1   ? "text1"
                        : view.editColumn == kColumnText2 ? "text2"
                                                          : "label");
    }
    if (store && view.editColumn == kColumnText2) view.kanaBuffer = text;
    curLabelTier = e.tier;
    const std::string shown = cell.GetWindowText();
    cell.GetSelChars(view.editSelStart, view.editSelEnd);
    CharPosToBytePos(shown, view.editSelStart, view.editSelEnd, view.editSelStartByte,
                     view.editSelEndByte);
    view.panelDirty[kDirtyLabelTiers] = 1;
    view.paintReason = textCell ? kPaintTextCommitted : kPaintLabelCommitted;
    view.DrawPanels();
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

ImeStep ClassifyInputMethod(const CKelvoraView& view, const ui::KeyMessage& key) {
    if (!key.commit.empty()) {
        return view.compositionKana.empty() && IsBlankText(key.commit) ? ImeStep::kSpaceOutside
                                                                       : ImeStep::kCommit;
    }
    if (key.preedit.empty()) return ImeStep::kCancel;
    if (view.compositionKana.empty()) return ImeStep::kType;
    if (view.compositionConverted) return ImeStep::kConverting;
    return ExtendsOrShortens(key.preedit, view.compositionKana) ? ImeStep::kType
                                                                : ImeStep::kConvert;
}

bool OnInputMethod(CKelvoraView& view, const ui::KeyMessage& key) {
    const ImeStep step = ClassifyInputMethod(view, key);
    GridEntry e;
    const bool inCell = SelectedCellFocused(view) && EntryLabel(view.selectedSegment, e);
    // The conversion key plays the selection where no composition can be
    // seen: outside a composition, in the grid's hidden row.
    const bool hiddenRow = ui::FocusedControlId() == kFocusSinkId ||
                           view.selectedSegment - view.firstListRow == CKelvoraView::kEditRows - 1;
    const bool plays = step == ImeStep::kSpaceOutside || (step == ImeStep::kConvert && hiddenRow);
    if (plays && view.textInputMode == 0) {
        OnPlaySelection(view);
        if (step == ImeStep::kConvert) view.compositionConverted = true;
        return true;
    }
    switch (step) {
        case ImeStep::kType:
            if (inCell) TypeInComposition(view);
            view.compositionKana = key.preedit;
            break;
        case ImeStep::kConvert:
            view.compositionConverted = true;
            if (inCell) {
                CopyKanaToReading(view);
                view.backupPending = 1;
                labelTiers[e.tier].modified = 1;
            }
            break;
        case ImeStep::kConverting:
            break;
        case ImeStep::kCommit:
        case ImeStep::kSpaceOutside:
            if (inCell) CommitComposition(view, key.commit);
            view.compositionKana.clear();
            view.compositionConverted = false;
            break;
        case ImeStep::kCancel:
            // Cleared without a commit: the composition closes like Enter.
            if (inCell) view.imeComposing = 0;
            view.compositionKana.clear();
            view.compositionConverted = false;
            break;
    }
    return false;
}

// Reads the selected cell's text and caret (it holds the focus).
void ReadSelectedCell(CKelvoraView& view) {
    ui::RichEdit& cell = *SelectedCell(view);
    view.cellText = cell.GetWindowText();
    cell.GetSelChars(view.editSelStart, view.editSelEnd);
    CharPosToBytePos(view.cellText, view.editSelStart, view.editSelEnd, view.editSelStartByte,
                     view.editSelEndByte);
}

// Typing in a composition of the selected cell; the first key opens it and
// begins a new kana run where the last one was committed or copied.
void TypeInComposition(CKelvoraView& view) {
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e)) return;
    ReadSelectedCell(view);
    if (view.imeComposing == 0) {
        if (view.kanaRestart == 1 || view.kanaCopied == 1) {
            RestartKanaRun(view);
            if (view.editColumn == kColumnText1)
                view.textCells[1][view.selectedSegment - view.firstListRow].SetWindowText(
                    view.kanaBuffer);
            view.kanaRestart = 0;
            view.kanaCopied = 0;
        }
        // The typing replaces the selected bytes.
        view.kanaBaseLength -= view.editSelEndByte - view.editSelStartByte;
        view.imeComposing = 1;
    }
    view.backupPending = 1;
    labelTiers[e.tier].modified = 1;
}

// The input method committed `commit` into the selected cell: it replaces
// the cell's selection and is stored at once (no key release follows); the
// kana typed go into the reading unless the conversion copied them.
void CommitComposition(CKelvoraView& view, const std::string& commit) {
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e)) return;
    ReadSelectedCell(view);
    const bool text1 = view.editColumn == kColumnText1;
    if (text1 && view.autoHiragana == 1 && view.kanaCopied == 0 && view.compositionKana.empty())
        view.compositionKana = commit;
    CopyKanaToReading(view);
    std::string text = view.cellText;
    text.replace(static_cast<size_t>(view.editSelStartByte),
                 static_cast<size_t>(view.editSelEndByte - view.editSelStartByte), commit);
    std::string& field = LabelField(e.tier, e.segment, view.editColumn);
    if (view.editColumn <= kColumnText2) {
        StoreCellText(field, text);
    } else {
        CutSjisText(text, kLabelCutAt - 1);
        field = text;
    }
    view.kanaBaseLength = static_cast<int>(text.size());
    view.kanaStartChar = view.editSelStart + SjisCharCount(commit);
    view.kanaStartByte = view.editSelStartByte + static_cast<int>(commit.size());
    view.kanaCopied = 0;
    view.kanaRestart = 1;
    view.imeComposing = 0;
    view.backupPending = 1;
    labelTiers[e.tier].modified = 1;
    BackupLabelTier(view, e.tier, e.segment, text1 ? "text1" : "ime");
}

// The kana typed in this composition go into the reading, once.
void CopyKanaToReading(CKelvoraView& view) {
    GridEntry e;
    if (view.kanaCopied == 1 || view.editColumn != kColumnText1 || view.autoHiragana != 1 ||
        !EntryLabel(view.selectedSegment, e)) {
        return;
    }
    view.kanaBuffer += view.compositionKana;
    const int row = view.selectedSegment - view.firstListRow;
    if (row >= 0 && row < CKelvoraView::kEditRows)
        view.textCells[1][row].SetWindowText(view.kanaBuffer);
    StoreCellText(labelTiers[e.tier].text2[e.segment], view.kanaBuffer);
    view.kanaCopied = 1;
}

// --- Row moves.

void AutoPlayAfterMove(CKelvoraView& view) {
    if (view.autoPlay != 1) return;
    if (playing == 1) OnStop(view);
    if (view.playContinuous == 1) view.playSelectionOnce = 1;
    OnPlaySelection(view);
}

// After a row move in the selected cell: the reading and caret of the cell
// now selected, the paint, "Auto play" and the direction.
void AfterRowMove(CKelvoraView& view, bool textCell, bool scrolled, int firstCode) {
    GridEntry e;
    ui::RichEdit* cell = SelectedCell(view);
    if (cell != nullptr && EntryLabel(view.selectedSegment, e)) {
        const std::string text = cell->GetWindowText();
        if (view.editColumn == kColumnText1) {
            view.kanaBuffer = labelTiers[e.tier].text2[e.segment];
        } else if (view.editColumn == kColumnText2) {
            view.kanaBaseLength = static_cast<int>(text.size());
            view.kanaBuffer = text;
        } else {
            view.kanaBuffer.clear();
        }
        cell->GetSelChars(view.editSelStart, view.editSelEnd);
        CharPosToBytePos(text, view.editSelStart, view.editSelEnd, view.editSelStartByte,
                         view.editSelEndByte);
    }
    view.paintReason = textCell ? firstCode + (scrolled ? 1 : 0) : kPaintRowMoved;
    view.DrawPanels();
    ShowSegmentVideo(view);
    AutoPlayAfterMove(view);
    view.paintReason = kPaintRowMoved;
    SyncDirectionToSegment(view);
}

// One row down (step 1) or up (step -1). With no segment selected the entry
// at the mark is selected; with the focus in the selected cell the grid
// scrolls at its edge; with the focus elsewhere the selection steps.
void MoveRow(CKelvoraView& view, int step) {
    if (segListCount <= 0) return;
    const bool selected = SegmentSelected(view.selectedSegment);
    if (step > 0 && selected && view.selectedSegment >= segListCount - 1) return;
    if (step < 0 && view.selectedSegment == 0) return;
    view.editSegment = view.selectedSegment;
    if (!selected) {
        // Down: the first entry ending at or after the mark's end; up: the
        // last entry starting at or before its start.
        int found = -1;
        for (int k = 0; k < segListCount && found < 0; ++k) {
            const int i = step > 0 ? k : segListCount - 1 - k;
            GridEntry e;
            if (!EntryLabel(i, e)) continue;
            const LabelTier& tier = labelTiers[e.tier];
            if (step > 0 ? TimeSample(tier.tf[e.segment]) >= view.selection.markEnd
                         : TimeSample(tier.ti[e.segment]) <= view.selection.markStart) {
                found = i;
            }
        }
        if (found < 0) return;
        view.firstListRow = std::max(found - (step > 0 ? 2 : 1), 0);
        StepSelection(view, found, kFollowTextCell);
        return;
    }
    if (view.cellFocused == 1) {
        const int row = view.selectedSegment - view.firstListRow;
        const bool scrolled =
            step > 0 ? row >= view.lastListRow : row <= 0 && view.firstListRow > 0;
        if (scrolled) view.firstListRow += step;
        view.selectedSegment += step;
        AutoSelectChannel(view);
        SelectSegmentTimes(view, view.selectedSegment);
        FollowSelection(view, kFollowRowMove);
        if (!scrolled) view.panelDirty[kDirtyAvData] = 1;
        view.DrawEditPanels();
        AfterRowMove(view, view.editColumn <= kColumnText2, scrolled,
                     step > 0 ? kPaintRowDownSameGrid : kPaintRowUpSameGrid);
        return;
    }
    if (nLabelTiers <= 0) return;
    view.redrawAll = 1;
    StepSelection(view, view.selectedSegment + step, kFollowRowMove);
}

// Selects `entry` by a row key with the focus outside the grid.
void StepSelection(CKelvoraView& view, int entry, int follow) {
    view.selectedSegment = entry;
    AutoSelectChannel(view);
    SelectSegmentTimes(view, entry);
    FollowSelection(view, follow);
    view.DrawEditPanels();
    view.redrawAll = 1;
    view.paintReason = kPaintRowMovedElsewhere;
    view.DrawPanels();
    ShowSegmentVideo(view);
    AutoPlayAfterMove(view);
    view.paintReason = kPaintRowMoved;
}

void RowDown(CKelvoraView& view) {
    MoveRow(view, 1);
}

void RowUp(CKelvoraView& view) {
    MoveRow(view, -1);
}

// --- Cell moves.

void CellRight(CKelvoraView& view) {
    if (!SegmentSelected(view.selectedSegment)) return;
    const int row = view.selectedSegment - view.firstListRow;
    if (row < 0 || row >= CKelvoraView::kEditRows) return;
    if (view.editColumn < kColumnLabel5) {
        ++view.editColumn;
        ui::RichEdit& cell = GridCell(view, row, view.editColumn);
        cell.SetSel(0, 0);
        cell.SetFocus();
    } else {
        view.editColumn = kColumnText1;
        const int next = row + 1;
        if (view.selectedSegment + 1 < segListCount && next < CKelvoraView::kEditRows - 1) {
            ui::RichEdit& cell = view.textCells[0][next];
            cell.SetSel(0, 0);
            cell.SetFocus();
            if (next + 1 > view.lastListRow) view.firstListRow += 2;
        }
    }
    view.editSegment = view.selectedSegment;
    view.editSelStart = view.editSelEnd = view.editSelStartByte = view.editSelEndByte = 0;
    if (row <= view.lastListRow) view.DrawEditPanels();
}

void CellLeft(CKelvoraView& view) {
    if (!SegmentSelected(view.selectedSegment)) return;
    const int row = view.selectedSegment - view.firstListRow;
    if (row < 0 || row >= CKelvoraView::kEditRows) return;
    view.editSelStart = view.editSelEnd = view.editSelStartByte = view.editSelEndByte = 0;
    if (view.editColumn == kColumnText1) {
        if (view.selectedSegment <= 0) return;
        view.editColumn = kColumnLabel5;
        // The previous row's label5 takes the focus; the selection follows it.
        int prevRow = row - 1;
        if (prevRow < 0) {
            --view.firstListRow;
            prevRow = 0;
        }
        ui::RichEdit& cell = view.labelCells[CKelvoraView::kLabelColumns - 1][prevRow];
        const int end = cell.GetTextLength();
        cell.SetSel(end, end);
        cell.SetFocus();
    } else {
        if (view.editColumn == kColumnText2) {
            GridEntry e;
            if (EntryLabel(view.selectedSegment, e))
                view.kanaBuffer = labelTiers[e.tier].text2[e.segment];
        }
        --view.editColumn;
        ui::RichEdit& cell = GridCell(view, row, view.editColumn);
        const int end = cell.GetTextLength();
        cell.SetSel(end, end);
        cell.SetFocus();
        const std::string text = cell.GetWindowText();
        view.editSelStart = view.editSelEnd = end;
        CharPosToBytePos(text, end, end, view.editSelStartByte, view.editSelEndByte);
    }
    view.editSegment = view.selectedSegment;
    if (row <= view.lastListRow) {
        view.paintReason = kPaintNone;
        view.DrawEditPanels();
    }
}

// --- Tiers.

void NextTier(CKelvoraView& view) {
    if (nLabelTiers <= 0) return;
    curLabelTier = curLabelTier + 1 < nLabelTiers ? curLabelTier + 1 : 0;
    const LabelTier& tier = labelTiers[curLabelTier];
    const float fs = ShownRecord(0).sampfreq;
    int found = -1;
    if (fs > 0.0f) {
        const float start = static_cast<float>(view.selection.start) / fs;
        const float end = static_cast<float>(view.selection.end) / fs;
        for (int i = 0; i < tier.nLabels && found < 0; ++i) {
            if (std::abs(tier.ti[i] - start) <= kTierMatchTolerance &&
                std::abs(tier.tf[i] - end) <= kTierMatchTolerance) {
                found = i;
            }
        }
    }
    if (found >= 0 && found < kSegmentListSize) {
        view.selectedSegment = view.editSegment = found;
        segListTier[found] = curLabelTier;
        segListSeg[found] = found;
        view.firstListRow = std::max(found - 1, 0);
        AutoSelectChannel(view);
        SyncDirectionToSegment(view);
        view.selection.start = TimeSample(tier.ti[found]);
        view.selection.end =
            tier.tf[found] < 0.0f ? ShownRecord(0).nstotal : TimeSample(tier.tf[found]);
    } else {
        lastSelectedSegment = view.selectedSegment;
        view.selectedSegment = view.editSegment = kNoSegment;
    }
    view.DrawEditPanels();
    view.redrawAll = 1;
    view.DrawPanels();
}

}  // namespace kelvora
