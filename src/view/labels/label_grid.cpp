// The grid's notification handling: the order of the steps in OnCommand, the
// reports of cells that lose the focus, the focus tracking that selects a
// segment and column, and the selection, view, channel and direction that
// follow a selected segment.
#include "view/labels/label_grid.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "analysis/record/feat_extr.h"
#include "array/mic_array.h"
#include "base/settings_file.h"
#include "paint/state/marked_span.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"
#include "view/commands/play_commands.h"
#include "view/commands/video_panel.h"
#include "view/labels/edit_panels.h"
#include "view/labels/label_tokens.h"
#include "view/window/kelvora_view.h"
#include "view/window/label_list.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// Bytes of a tier name taken by its time stamp "YYYYMMDD-HHMMSS-mmm".
constexpr size_t kTimeStampLength = 19;
constexpr int kChannelsByName = 16;
// Longest folder prefix of a segment's file base searched in the array folders.
constexpr size_t kFolderPrefixMax = 127;

void ShowTrace(ui::FrameWindow* frame, const std::string& text) {
    if (frame != nullptr) frame->SetStatusText(ui::kPaneMessage, text);
}

// Joins the parts of a status trace with `separator`.
std::string Trace(std::initializer_list<std::string> parts, char separator) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

std::string Num(int v) {
    return std::to_string(v);
}

}  // namespace

bool EntryLabel(int entry, GridEntry& out) {
    if (entry < 0 || entry > kNoSegmentKeepFocus - 1 ||
        entry >= std::min(segListCount, kSegmentListSize))
        return false;
    const int t = segListTier[entry];
    const int j = segListSeg[entry];
    if (t < 0 || t >= std::min(nLabelTiers, kLabelTierCount)) return false;
    if (j < 0 || j >= labelTiers[t].nLabels) return false;
    out = GridEntry{t, j};
    return true;
}

bool SelectedTierIndexBelowCount(int selectedSegment) {
    if (selectedSegment < 0 || selectedSegment >= kNoSegmentKeepFocus) return true;
    return segListTier[selectedSegment] < nLabelTiers;
}

bool StoreCellText(std::string& field, const std::string& text) {
    if (text.size() > kLabelTextMax) return false;
    field = text;
    return true;
}

ui::RichEdit& GridCell(CKelvoraView& view, int row, int column) {
    return column < kColumnLabel1 ? view.textCells[column][row]
                                  : view.labelCells[column - kColumnLabel1][row];
}

std::string& LabelField(int tier, int segment, int column) {
    LabelTier& t = labelTiers[tier];
    const size_t j = static_cast<size_t>(segment);
    if (column == kColumnText1) return t.text1[j];
    if (column == kColumnText2) return t.text2[j];
    return t.labelColumns[j][column - kColumnLabel1 + 1];
}

bool CKelvoraView::OnCommand(int id, int code) {
    if (inFileDialog == 1) return false;

    // A click on a label-list button gives it the focus before anything reports.
    const int button = ui::FocusedControlId() - kLabelButtonFirstId;
    if (showLabelList == 1 && SelectedTierIndexBelowCount(selectedSegment) && button >= 0 &&
        button < std::min(labelButtonCount, kLabelButtonsMax) && labelButtons[button] != nullptr &&
        ui::FocusedWindow() == labelButtons[button].get()) {
        ApplyLabelButtons(button);
    }
    if (code == ui::kBnDoubleClicked) paintReason = kPaintGridFocusAway;

    const bool report = code == ui::kEnKillFocus || code == ui::kEnUpdate;
    if (report && SelectedTierIndexBelowCount(selectedSegment)) OnCellReport(id);

    if (id == kFocusSinkId && code == ui::kEnSetFocus) {
        paintReason = kPaintGridFocusAway;
    } else if (code == ui::kEnKillFocus && SelectedTierIndexBelowCount(selectedSegment)) {
        TrackCellFocus();
    }
    return ui::FormView::OnCommand(id, code);
}

// --- Reports of cells.

void CKelvoraView::OnCellReport(int id) {
    GridEntry e;
    if (!EntryLabel(selectedSegment, e)) return;
    const LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const int row = selectedSegment - firstListRow;
    const int offset = id - kTextCellFirstId;
    if (offset >= 0 && offset < kGridCellsPerColumn) {
        const int r = offset;
        if (editSegment >= 0 && r == row && editColumn == kColumnText1) {
            ShowTrace(mainFrame,
                      Trace({"0", Num(selectedSegment), Num(editSegment), Num(commitPending),
                             Num(editSelStart), tier.text1[j], tier.text2[j], Num(selectedSegment),
                             Num(firstListRow), Num(e.segment)},
                            ','));
            LeaveCell(textCells[0][r], tier.text1[j], true);
        } else if (editSelStart >= 0 && editSegment < 0 && r == row && editColumn == kColumnText1) {
            CommitText1Cell(textCells[0][r]);
        }
        return;
    }
    if (offset >= kGridCellsPerColumn && offset < 2 * kGridCellsPerColumn) {
        const int r = offset - kGridCellsPerColumn;
        if (r == row && editColumn == kColumnText2 && editSegment >= 0) {
            ShowTrace(mainFrame, Trace({"1", Num(selectedSegment), Num(editSegment)}, ' '));
            LeaveCell(textCells[1][r], tier.text2[j], false);
        }
        return;
    }
    const int labelOffset = id - kLabelCellFirstId;
    if (labelOffset < 0 || labelOffset >= kLabelColumns * kGridCellsPerColumn) return;
    // Whichever label cell reported, the cell of its column in the selected row is left.
    const int c = labelOffset / kGridCellsPerColumn;
    if (row >= 0 && row <= lastListRow && row < kEditRows && editSegment >= 0) {
        ShowTrace(mainFrame, Trace({Num(editColumn), Num(selectedSegment), Num(editSegment)}, ' '));
        LeaveCell(labelCells[c][row], tier.labelColumns[j][c + 1], false);
    }
}

// Leaving a cell just entered: it shows the stored text again, with the caret
// where it was; with `restartKana` the kana run begins anew at the caret.
void CKelvoraView::LeaveCell(ui::RichEdit& cell, const std::string& stored, bool restartKana) {
    if (imeComposing == 1) {
        GridEntry e;
        if (EntryLabel(selectedSegment, e)) kanaBuffer = labelTiers[e.tier].text2[e.segment];
        imeComposing = 0;
    }
    int c0 = 0;
    int c1 = 0;
    cell.GetSelChars(c0, c1);
    const std::string text = stored;  // the cell may change what `stored` refers to
    cell.SetWindowText(text);
    cell.SetSelChars(c0, c1);
    editSelStart = c0;
    editSelEnd = c1;
    const std::string shown = cell.GetWindowText();
    CharPosToBytePos(shown, c0, c1, editSelStartByte, editSelEndByte);
    if (restartKana) {
        kanaBaseLength = static_cast<int>(shown.size());
        kanaStartChar = editSelStart;
        kanaStartByte = editSelStartByte;
    }
    commitPending = 0;
    editSegment = -1;
}

// The text1 cell's text becomes the segment's; a character typed since the
// last report is echoed into the reading when it is printable ASCII.
void CKelvoraView::CommitText1Cell(ui::RichEdit& cell) {
    GridEntry e;
    if (!EntryLabel(selectedSegment, e)) return;
    LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const std::string text = cell.GetWindowText();
    if (text != tier.text1[j] && StoreCellText(tier.text1[j], text)) {
        backupPending = 1;
        BackupLabelTier(e.tier, e.segment, "text1");
    }

    int c0 = 0;
    int c1 = 0;
    cell.GetSelChars(c0, c1);
    int b0 = 0;
    int b1 = 0;
    CharPosToBytePos(text, c0, c1, b0, b1);
    CharPosToBytePos(text, editSelStart, editSelEnd, editSelStartByte, editSelEndByte);
    const int typedBytes = b0 - editSelStartByte;
    if (typedBytes == 1 || typedBytes == 2) {
        const std::string typed =
            text.substr(static_cast<size_t>(editSelStartByte), static_cast<size_t>(typedBytes));
        cellText = text;
        ShowTrace(mainFrame,
                  Trace({typed, tier.text1[j], tier.text2[j], Num(static_cast<int>(text.size())),
                         Num(selectedSegment), Num(firstListRow), Num(e.segment)},
                        ','));
        const unsigned char first = static_cast<unsigned char>(typed[0]);
        if (autoHiragana == 1 && imeComposing == 0 && first >= 0x21 && first <= 0x7E) {
            StoreCellText(tier.text2[j], tier.text2[j] + typed);
            backupPending = 1;
            tier.modified = 1;
            BackupLabelTier(e.tier, e.segment, "text2");
            const int row = selectedSegment - firstListRow;
            if (row >= 0 && row < kEditRows) textCells[1][row].SetWindowText(tier.text2[j]);
            kanaBuffer = tier.text2[j];
        }
    }
    editSelStart = c0;
    editSelEnd = c1;
    editSelStartByte = b0;
    editSelEndByte = b1;
}

// --- Focus tracking.

void CKelvoraView::TrackCellFocus() {
    const int prevSegment = selectedSegment;
    const int prevColumn = editColumn;
    const int prevStart = selStart;
    const int prevEnd = selEnd;
    buttonDownSeen = 0;
    cellFocused = 0;

    // Rows 0 to 48, the label cells before the text cells.
    const ui::Window* focus = ui::FocusedWindow();
    int row = -1;
    int column = -1;
    for (int r = 0; r < kEditRows - 1 && row < 0; ++r) {
        for (int k = 0; k < kLabelColumns && row < 0; ++k) {
            if (focus == &labelCells[k][r]) row = r, column = kColumnLabel1 + k;
        }
    }
    for (int r = 0; r < kEditRows - 1 && row < 0; ++r) {
        for (int k = 0; k < kTextColumns && row < 0; ++k) {
            if (focus == &textCells[k][r]) row = r, column = k;
        }
    }
    // A hidden cell past the end of the list names no segment.
    GridEntry e;
    const bool found = row >= 0 && EntryLabel(firstListRow + row, e);
    if (found) {
        const bool labelCell = column >= kColumnLabel1;
        selectedSegment = firstListRow + row;
        editColumn = column;
        AutoSelectChannel();
        SyncDirectionToSegment();
        SelectSegmentTimes(selectedSegment);
        FollowSelection(labelCell ? kFollowLabelCell : kFollowTextCell);
        if (selectedSegment != prevSegment) redrawAll = 1;
        if (selectedSegment != prevSegment || editColumn != prevColumn) {
            if (imeComposing == 1 && prevColumn == kColumnText1) CommitReading(prevSegment);
            imeComposing = 0;
            kanaBaseLength = static_cast<int>(GridCell(*this, row, column).GetWindowText().size());
            if (labelCell) {
                commitPending = 1;
            } else if (autoHiragana == 1 && column == kColumnText1) {
                kanaBuffer = labelTiers[e.tier].text2[e.segment];
            }
            editSegment = prevSegment;
        }
        cellFocused = 1;
    }

    const bool segmentChanged = selectedSegment != prevSegment;
    if (segmentChanged || editColumn != prevColumn || selStart != prevStart || selEnd != prevEnd) {
        markStart = selStart;
        markEnd = selEnd;
        DrawEditPanels();
        if (segmentChanged && found && paintReason != kPaintRowMoved) {
            redrawAll = 1;
            paintReason = kPaintCellEntered;
            DrawPanels();
        }
        if (readSegmentVideos == 1 && playing == 1) OnStop(*this);
        ShowSegmentVideo(*this);
    }
    prevSelectedSegment = selectedSegment;
}

// --- What follows a selected segment.

void CKelvoraView::SelectSegmentTimes(int entry) {
    GridEntry e;
    if (!EntryLabel(entry, e)) return;
    const LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const float fs = myFeatExtr[0].sampfreq;
    auto sample = [fs](float t) { return RoundHalfAway(t * fs); };
    const bool lastSyllable = showLastSyllable != 0;
    // A last syllable's start counts from 0, its end only when positive.
    int start = 0;
    if (lastSyllable && tier.lsti[j] >= 0.0f) {
        start = sample(tier.lsti[j]);
    } else if (tier.ti[j] >= 0.0f) {
        start = sample(tier.ti[j]);
    }
    const int end = lastSyllable && tier.lstf[j] > 0.0f ? sample(tier.lstf[j]) : sample(tier.tf[j]);
    curLabelTier = e.tier;
    if (segListCount > 0) {
        selStart = start;
        selEnd = end < 0 ? myFeatExtr[0].nstotal : end;
    }
}

void CKelvoraView::FollowSelection(int variant) {
    const int start = selStart;
    const int end = selEnd;
    const int v0 = viewStart;
    const int v1 = viewEnd;
    const int length = v1 - v0;
    const int nstotal = myFeatExtr[0].nstotal;
    if (!(end > v1 || start > v1 || end < v0 || start < v0)) return;
    lastPaint.viewStart = v0;
    lastPaint.viewEnd = v1;
    viewLength = length;

    // The segment begins a tenth of the view from its left edge.
    const bool wholly = (start < v0 && end < v0) || start > v1;
    if (variant == kFollowRowMove || wholly) viewStart = start - length / 10;
    if (variant == kFollowLabelCell) {
        viewStart = std::max(viewStart, 0);
        viewEnd = viewStart + length;
        if (viewEnd > nstotal) {
            viewStart = std::max(nstotal - length, 0);
            viewEnd = nstotal;
        }
    } else {
        if (viewStart + length > nstotal) viewStart = nstotal - length - 1;
        viewStart = std::max(viewStart, 0);
        viewEnd = viewStart + length;
    }
}

void CKelvoraView::AutoSelectChannel() {
    if (autoWavSelection != 1) return;
    GridEntry e;
    if (!EntryLabel(selectedSegment, e)) return;
    const std::string& name = labelTiers[e.tier].baseName;
    if (name.size() < kTimeStampLength + 3 || name.compare(kTimeStampLength, 2, "-c") != 0) return;
    // The two characters after "-c" as a number ("03", or "3" at the end).
    const char* first = name.data() + kTimeStampLength + 2;
    const char* last = first + std::min<size_t>(2, name.size() - kTimeStampLength - 2);
    int n = 0;
    if (std::from_chars(first, last, n).ec != std::errc()) return;
    if (n < 1 || n > kChannelsByName || n == nSignal) return;
    const FeatExtr& rec = myFeatExtr[n - 1];
    if (rec.nstotal <= 0) return;
    nSignal = n;
    if (showMaskedSpectrogram == 0) soundLocMapDirty = 1;
    if (mainFrame != nullptr) mainFrame->SetWindowText(rec.wavDir + rec.wavBase + "." + rec.wavExt);
}

void CKelvoraView::SyncDirectionToSegment() {
    const int arrays = std::min(ArrayStatus().NumArrays(), kMaxArrays);
    if (arrays <= 0) return;
    GridEntry e;
    if (!EntryLabel(selectedSegment, e)) return;
    const LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const std::string& label1 = tier.labelColumns[j][1];
    if (label1.empty()) return;
    clickAzimuth[0] = ParseInt16(label1);
    clickElevation[0] = ParseInt16(tier.labelColumns[j][2]);
    DrawCursorDisplays(cursorSample);
    if (arrays < 2 || !myMicArray.Exists()) return;

    // Segments inserted with arrays loaded begin with the array's data folder.
    const std::string& base = tier.filebase[j];
    const std::string prefix =
        base.substr(0, std::min(base.find_first_of("/\\"), kFolderPrefixMax));
    for (int i = 0; i < arrays; ++i) {
        if (myMicArray[i].folder.find(prefix) == std::string::npos) continue;
        curArray = i;
        SelectArray();
        redrawAll = 1;
        DrawPanels();
        return;
    }
}

}  // namespace kelvora
