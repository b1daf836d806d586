// The grid's notification handling: the order of the steps in OnCommand, the
// reports of cells that lose the focus, the focus tracking that selects a
// segment and column, and the selection, view, channel and direction that
// follow a selected segment.
#include "view/labels/label_grid.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "array/core/mic_array.h"
#include "base/settings_file.h"
#include "base/ui_codes.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"
#include "view/commands/play_commands.h"
#include "view/commands/video_panel.h"
#include "view/labels/edit_panels.h"
#include "view/labels/label_backup.h"
#include "view/labels/label_tokens.h"
#include "view/window/channel_switching.h"
#include "view/window/kelvora_view.h"
#include "view/window/label_list.h"
#include "view/window/list_job.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// Bytes of a tier name taken by its time stamp "YYYYMMDD-HHMMSS-mmm".
constexpr size_t kTimeStampLength = 19;
// AutoSelectChannel accepts channel numbers from 1 up to this one in a tier name; a name with
// "-c17" leaves the current signal as it is.
constexpr int kChannelsByName = 16;
// Longest folder prefix of a segment's file base searched in the array folders.
constexpr size_t kFolderPrefixMax = 127;

// The trace is dropped when the view has no frame window, so callers pass `view.mainFrame` without
// testing it.
void ShowTrace(ui::FrameWindow* frame, const std::string& text) {
    if (frame != nullptr) frame->SetStatusText(ui::kPaneMessage, text);
}

// Joins the parts of a status trace with `separator`.
std::string Trace(std::initializer_list<std::string> parts, char separator) {
    std::string out;
    for (const std::string& p : parts) {
        // The separator depends on what has been joined so far, not on the part's position: an
        // empty part at the front leaves no separator, while one further on does. {"a", "", "b"}
        // with ',' gives "a,,b", but {"", "a"} gives "a".
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

std::string Num(int v) {
    return std::to_string(v);
}

}  // namespace

// Translates a row of the segment list into a tier and a segment of that tier. The list is checked
// against the tiers as they are now, since it can still name a tier or label that is gone. On
// false `out` keeps its old value, so it must not be read then.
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

// A selection that names no list entry (negative, or from kNoSegmentKeepFocus up) also gives true,
// and the segment index is not looked at. A true result therefore only lets the notification go
// on; EntryLabel must still succeed before a label is read.
bool SelectedTierIndexBelowCount(int selectedSegment) {
    if (selectedSegment < 0 || selectedSegment >= kNoSegmentKeepFocus) return true;
    return segListTier[selectedSegment] < nLabelTiers;
}

// The limit counts bytes, and a text of exactly kLabelTextMax bytes still fits. A longer one is
// refused as a whole rather than cut, so the field keeps its previous text.
bool StoreCellText(std::string& field, const std::string& text) {
    if (text.size() > kLabelTextMax) return false;
    field = text;
    return true;
}

// Row and column are not checked here. Columns below kColumnLabel1 index the text cells directly;
// kColumnLabel1 itself is labelCells[0].
ui::RichEdit& GridCell(CKelvoraView& view, int row, int column) {
    return column < kColumnLabel1 ? view.textCells[column][row]
                                  : view.labelCells[column - kColumnLabel1][row];
}

std::string& LabelField(int tier, int segment, int column) {
    LabelTier& t = labelTiers[tier];
    const size_t j = static_cast<size_t>(segment);
    if (column == kColumnText1) return t.text1[j];
    if (column == kColumnText2) return t.text2[j];
    // The label columns of a segment are used from index 1, so kColumnLabel1 maps to
    // labelColumns[j][1]. OnCellReport adds the same 1 to its zero-based column.
    return t.labelColumns[j][column - kColumnLabel1 + 1];
}

bool CKelvoraView::OnCommand(int id, int code) {
    if (inFileDialog == 1) return false;
    // A list job works in record 0 and the scratch tiers: only Stop reaches the view.
    if (ListJobRunning()) {
        // Everything else is swallowed during the job: returning true here skips the cell reports,
        // the focus tracking and the base class.
        if (id == kIdStop && code == 0) StopListJob();
        return true;
    }

    // A click on a label-list button gives it the focus before anything reports.
    const int button = ui::FocusedControlId() - kLabelButtonFirstId;
    // The id range alone does not prove that a list button has the focus, so the focused window is
    // also compared with the button object itself.
    if (showLabelList == 1 && SelectedTierIndexBelowCount(selectedSegment) && button >= 0 &&
        button < std::min(labelButtonCount, kLabelButtonsMax) && labelButtons[button] != nullptr &&
        ui::FocusedWindow() == labelButtons[button].get()) {
        ApplyLabelButtons(*this, button);
    }
    if (code == ui::kBnDoubleClicked) paintReason = kPaintGridFocusAway;

    const bool report = code == ui::kEnKillFocus || code == ui::kEnUpdate;
    // The report has to come before TrackCellFocus. It works on the selection and column of the
    // cell being left, and TrackCellFocus replaces both with those of the newly focused cell.
    if (report && SelectedTierIndexBelowCount(selectedSegment)) OnCellReport(*this, id);

    if (id == kFocusSinkId && code == ui::kEnSetFocus) {
        paintReason = kPaintGridFocusAway;
    } else if (code == ui::kEnKillFocus && SelectedTierIndexBelowCount(selectedSegment)) {
        TrackCellFocus(*this);
    }
    return ui::FormView::OnCommand(id, code);
}

// --- Reports of cells.

void OnCellReport(CKelvoraView& view, int id) {
    GridEntry e;
    // The cell ids run column by column: kGridCellsPerColumn ids for text1, as many for text2, and
    // a separate range for the label cells. Within a column the remainder is the row on screen,
    // which firstListRow turns into a list entry.
    if (!EntryLabel(view.selectedSegment, e)) return;
    const LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const int row = view.selectedSegment - view.firstListRow;
    const int offset = id - kTextCellFirstId;
    if (offset >= 0 && offset < kGridCellsPerColumn) {
        const int r = offset;
        // A non-negative editSegment means the cell was entered and has not reported since. That
        // first report puts the stored text back through LeaveCell, which sets editSegment to -1;
        // later reports of the same cell then take the branch below and commit what was typed.
        if (view.editSegment >= 0 && r == row && view.editColumn == kColumnText1) {
            ShowTrace(view.mainFrame,
                      Trace({"0", Num(view.selectedSegment), Num(view.editSegment),
                             Num(view.commitPending), Num(view.editSelStart), tier.text1[j],
                             tier.text2[j], Num(view.selectedSegment), Num(view.firstListRow),
                             Num(e.segment)},
                            ','));
            LeaveCell(view, view.textCells[0][r], tier.text1[j], true);
        } else if (view.editSelStart >= 0 && view.editSegment < 0 && r == row &&
                   view.editColumn == kColumnText1) {
            CommitText1Cell(view, view.textCells[0][r]);
        }
        return;
    }
    if (offset >= kGridCellsPerColumn && offset < 2 * kGridCellsPerColumn) {
        const int r = offset - kGridCellsPerColumn;
        // Text2 reports act only in the just-entered state; otherwise this function leaves the
        // segment's text2 alone.
        if (r == row && view.editColumn == kColumnText2 && view.editSegment >= 0) {
            ShowTrace(view.mainFrame,
                      Trace({"1", Num(view.selectedSegment), Num(view.editSegment)}, ' '));
            LeaveCell(view, view.textCells[1][r], tier.text2[j], false);
        }
        return;
    }
    const int labelOffset = id - kLabelCellFirstId;
    if (labelOffset < 0 || labelOffset >= CKelvoraView::kLabelColumns * kGridCellsPerColumn) return;
    // Whichever label cell reported, the cell of its column in the selected row is left.
    const int c = labelOffset / kGridCellsPerColumn;
    // The row comes from the selection and not from the reporting id, so it may be scrolled out of
    // the grid and needs its own bounds before it indexes labelCells.
    if (row >= 0 && row <= view.lastListRow && row < CKelvoraView::kEditRows &&
        view.editSegment >= 0) {
        ShowTrace(
            view.mainFrame,
            Trace({Num(view.editColumn), Num(view.selectedSegment), Num(view.editSegment)}, ' '));
        LeaveCell(view, view.labelCells[c][row], tier.labelColumns[j][c + 1], false);
    }
}

// Leaving a cell just entered: it shows the stored text again, with the caret
// where it was; with `restartKana` the kana run begins anew at the caret.
void LeaveCell(CKelvoraView& view, ui::RichEdit& cell, const std::string& stored,
               bool restartKana) {
    // An unfinished composition is abandoned: the kana buffer goes back to the reading stored for
    // the selected segment.
    if (view.imeComposing == 1) {
        GridEntry e;
        if (EntryLabel(view.selectedSegment, e))
            view.kanaBuffer = labelTiers[e.tier].text2[e.segment];
        view.imeComposing = 0;
    }
    int c0 = 0;
    int c1 = 0;
    cell.GetSelChars(c0, c1);
    const std::string text = stored;  // the cell may change what `stored` refers to
    // Replacing the text can move the caret, so the selection read beforehand is set again right
    // after it.
    cell.SetWindowText(text);
    cell.SetSelChars(c0, c1);
    view.editSelStart = c0;
    view.editSelEnd = c1;
    const std::string shown = cell.GetWindowText();
    // Byte positions are taken from the text the cell returns, not from `stored`, so that they fit
    // what is on display.
    CharPosToBytePos(shown, c0, c1, view.editSelStartByte, view.editSelEndByte);
    if (restartKana) {
        view.kanaBaseLength = static_cast<int>(shown.size());
        view.kanaStartChar = view.editSelStart;
        view.kanaStartByte = view.editSelStartByte;
    }
    // Clearing both ends the just-entered state; from here on a text1 report of this cell is
    // treated as typing.
    view.commitPending = 0;
    view.editSegment = -1;
}

// The text1 cell's text becomes the segment's; a character typed since the
// last report is echoed into the reading when it is printable ASCII.
void CommitText1Cell(CKelvoraView& view, ui::RichEdit& cell) {
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e)) return;
    LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const std::string text = cell.GetWindowText();
    // A backup is made only when the text differs and was stored. A text over the limit leaves the
    // segment unchanged and makes no backup.
    if (text != tier.text1[j] && StoreCellText(tier.text1[j], text)) {
        view.backupPending = 1;
        BackupLabelTier(view, e.tier, e.segment, "text1");
    }

    int c0 = 0;
    int c1 = 0;
    cell.GetSelChars(c0, c1);
    int b0 = 0;
    int b1 = 0;
    CharPosToBytePos(text, c0, c1, b0, b1);
    // The caret of the last report is converted again, in the new text, because bytes before it
    // may have changed. The distance between the two carets is what was typed: with single-byte
    // characters, going from character 2 to 3 in "abcd" gives bytes 2 and 3, one typed byte, "c".
    // A deletion gives zero or less and a longer paste more than 2; neither is echoed.
    CharPosToBytePos(text, view.editSelStart, view.editSelEnd, view.editSelStartByte,
                     view.editSelEndByte);
    const int typedBytes = b0 - view.editSelStartByte;
    if (typedBytes == 1 || typedBytes == 2) {
        const std::string typed = text.substr(static_cast<size_t>(view.editSelStartByte),
                                              static_cast<size_t>(typedBytes));
        view.cellText = text;
        ShowTrace(view.mainFrame,
                  Trace({typed, tier.text1[j], tier.text2[j], Num(static_cast<int>(text.size())),
                         Num(view.selectedSegment), Num(view.firstListRow), Num(e.segment)},
                        ','));
        const unsigned char first = static_cast<unsigned char>(typed[0]);
        // Only the first byte is tested, so two characters arriving together are echoed together.
        // The range leaves out the space (0x20) and control characters, and nothing is echoed
        // during a composition.
        if (view.autoHiragana == 1 && view.imeComposing == 0 && first >= 0x21 && first <= 0x7E) {
            // The typed character goes to the end of the reading, wherever the caret stands in
            // text1.
            StoreCellText(tier.text2[j], tier.text2[j] + typed);
            view.backupPending = 1;
            tier.modified = 1;
            BackupLabelTier(view, e.tier, e.segment, "text2");
            const int row = view.selectedSegment - view.firstListRow;
            // The selected entry may lie outside the rows on screen; then only the stored reading
            // changes and no cell is refreshed.
            if (row >= 0 && row < CKelvoraView::kEditRows)
                view.textCells[1][row].SetWindowText(tier.text2[j]);
            view.kanaBuffer = tier.text2[j];
        }
    }
    // The present caret becomes the starting point from which the next report measures typed
    // bytes.
    view.editSelStart = c0;
    view.editSelEnd = c1;
    view.editSelStartByte = b0;
    view.editSelEndByte = b1;
}

// --- Focus tracking.

void TrackCellFocus(CKelvoraView& view) {
    // The old selection is kept first, because the steps below overwrite it and the redraw
    // decisions at the end depend on what changed.
    const int prevSegment = view.selectedSegment;
    const int prevColumn = view.editColumn;
    const int prevStart = view.selection.start;
    const int prevEnd = view.selection.end;
    view.buttonDownSeen = 0;
    view.cellFocused = 0;

    // Rows 0 to 48, the label cells before the text cells.
    const ui::Window* focus = ui::FocusedWindow();
    // `row` also serves as the stop signal of both searches: once it is set, the remaining loops
    // end without a step.
    int row = -1;
    int column = -1;
    for (int r = 0; r < CKelvoraView::kEditRows - 1 && row < 0; ++r) {
        for (int k = 0; k < CKelvoraView::kLabelColumns && row < 0; ++k) {
            if (focus == &view.labelCells[k][r]) row = r, column = kColumnLabel1 + k;
        }
    }
    for (int r = 0; r < CKelvoraView::kEditRows - 1 && row < 0; ++r) {
        for (int k = 0; k < CKelvoraView::kTextColumns && row < 0; ++k) {
            if (focus == &view.textCells[k][r]) row = r, column = k;
        }
    }
    // A hidden cell past the end of the list names no segment.
    GridEntry e;
    const bool found = row >= 0 && EntryLabel(view.firstListRow + row, e);
    if (found) {
        const bool labelCell = column >= kColumnLabel1;
        view.selectedSegment = view.firstListRow + row;
        view.editColumn = column;
        // The order matters: the channel and direction steps read selectedSegment, set just above,
        // and FollowSelection reads the sample range that SelectSegmentTimes has written.
        AutoSelectChannel(view);
        SyncDirectionToSegment(view);
        SelectSegmentTimes(view, view.selectedSegment);
        FollowSelection(view, labelCell ? kFollowLabelCell : kFollowTextCell);
        if (view.selectedSegment != prevSegment) view.redrawAll = 1;
        // Getting the focus back in the same cell skips this block, so its editing state and kana
        // base survive.
        if (view.selectedSegment != prevSegment || view.editColumn != prevColumn) {
            // The composition belongs to the text1 cell that was left, so its reading is committed
            // to the previous segment and not to the one now selected.
            if (view.imeComposing == 1 && prevColumn == kColumnText1)
                CommitReading(view, prevSegment);
            view.imeComposing = 0;
            view.kanaBaseLength =
                static_cast<int>(GridCell(view, row, column).GetWindowText().size());
            if (labelCell) {
                view.commitPending = 1;
            } else if (view.autoHiragana == 1 && column == kColumnText1) {
                view.kanaBuffer = labelTiers[e.tier].text2[e.segment];
            }
            // This holds the entry that was left, and its sign tells OnCellReport that a cell was
            // just entered. When nothing was selected before (-1), the first text1 report counts
            // as typing at once.
            view.editSegment = prevSegment;
        }
        view.cellFocused = 1;
    }

    const bool segmentChanged = view.selectedSegment != prevSegment;
    // The times are compared as well as the cell, since the same segment can give another sample
    // range after its times were edited.
    if (segmentChanged || view.editColumn != prevColumn || view.selection.start != prevStart ||
        view.selection.end != prevEnd) {
        view.selection.markStart = view.selection.start;
        view.selection.markEnd = view.selection.end;
        view.DrawEditPanels();
        // With kPaintRowMoved the paint reason is kept and the panels are not drawn from here.
        if (segmentChanged && found && view.paintReason != kPaintRowMoved) {
            view.redrawAll = 1;
            view.paintReason = kPaintCellEntered;
            view.DrawPanels();
        }
        if (view.readSegmentVideos == 1 && playing == 1) OnStop(view);
        ShowSegmentVideo(view);
    }
    view.prevSelectedSegment = view.selectedSegment;
}

// --- What follows a selected segment.

void SelectSegmentTimes(CKelvoraView& view, int entry) {
    GridEntry e;
    // An entry without a label leaves the current tier and the selection untouched.
    if (!EntryLabel(entry, e)) return;
    const LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const float fs = ShownRecord(0).sampfreq;
    auto sample = [fs](float t) { return RoundHalfAway(t * fs); };
    const bool lastSyllable = view.showLastSyllable != 0;
    // A last syllable's start counts from 0, its end only when positive.
    int start = 0;
    // A negative last-syllable start falls back to the segment's own start, and a negative segment
    // start to sample 0.
    if (lastSyllable && tier.lsti[j] >= 0.0f) {
        start = sample(tier.lsti[j]);
    } else if (tier.ti[j] >= 0.0f) {
        start = sample(tier.ti[j]);
    }
    // At 16000 samples per second a segment from 0.5 s to 1.25 s selects samples 8000 to 20000. A
    // negative end is replaced below by the length of the signal; an end of 0 stays 0.
    const int end = lastSyllable && tier.lstf[j] > 0.0f ? sample(tier.lstf[j]) : sample(tier.tf[j]);
    curLabelTier = e.tier;
    if (segListCount > 0) {
        view.selection.start = start;
        view.selection.end = end < 0 ? ShownRecord(0).nstotal : end;
    }
}

void FollowSelection(CKelvoraView& view, int variant) {
    const int start = view.selection.start;
    const int end = view.selection.end;
    const int v0 = view.viewStart;
    const int v1 = view.viewEnd;
    const int length = v1 - v0;
    const int nstotal = ShownRecord(0).nstotal;
    // A selection that lies within the view, edges included, leaves the view where it is.
    if (!(end > v1 || start > v1 || end < v0 || start < v0)) return;
    view.lastPaint.viewStart = v0;
    view.lastPaint.viewEnd = v1;
    view.viewLength = length;

    // The segment begins a tenth of the view from its left edge.
    const bool wholly = (start < v0 && end < v0) || start > v1;
    // For a segment only partly in view the start moves just for kFollowRowMove. With a view from
    // 1000 to 11000 and a segment starting at 20000, the new start is 20000 - 10000 / 10 = 19000.
    if (variant == kFollowRowMove || wholly) view.viewStart = start - length / 10;
    if (variant == kFollowLabelCell) {
        view.viewStart = std::max(view.viewStart, 0);
        view.viewEnd = view.viewStart + length;
        // In that example a signal of 25000 samples would end before the view's 29000, so the view
        // becomes 15000 to 25000.
        if (view.viewEnd > nstotal) {
            view.viewStart = std::max(nstotal - length, 0);
            view.viewEnd = nstotal;
        }
    } else {
        // The other variants stop one sample short of the end: the same numbers give 14999 to
        // 24999. The clamp to 0 comes after this step because a signal shorter than the view makes
        // the start negative.
        if (view.viewStart + length > nstotal) view.viewStart = nstotal - length - 1;
        view.viewStart = std::max(view.viewStart, 0);
        view.viewEnd = view.viewStart + length;
    }
}

void AutoSelectChannel(CKelvoraView& view) {
    if (view.autoWavSelection != 1) return;
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e)) return;
    const std::string& name = labelTiers[e.tier].baseName;
    // The name needs the 19 bytes of the stamp, "-c" and at least one more character:
    // "YYYYMMDD-HHMMSS-mmm-c03" selects channel 3.
    if (name.size() < kTimeStampLength + 3 || name.compare(kTimeStampLength, 2, "-c") != 0) return;
    // The two characters after "-c" as a number ("03", or "3" at the end).
    const char* first = name.data() + kTimeStampLength + 2;
    const char* last = first + std::min<size_t>(2, name.size() - kTimeStampLength - 2);
    int n = 0;
    // Parsing stops at the first non-digit, so "3a" counts as 3, while a suffix that begins with a
    // letter gives an error and changes nothing.
    if (std::from_chars(first, last, n).ec != std::errc()) return;
    // Channels count from 1 and records from 0, hence `n - 1` below. When the channel is already
    // current, the map and the window title are left alone.
    if (n < 1 || n > kChannelsByName || n == nSignal) return;
    const DisplayRecord rec = ShownRecord(n - 1);
    if (rec.nstotal <= 0) return;
    nSignal = n;
    if (view.showMaskedSpectrogram == 0) view.soundLocMapDirty = 1;
    if (view.mainFrame != nullptr)
        view.mainFrame->SetWindowText(rec.wavDir + rec.wavBase + "." + rec.wavExt);
}

void SyncDirectionToSegment(CKelvoraView& view) {
    const int arrays = std::min(view.ArrayStatus().NumArrays(), kMaxArrays);
    if (arrays <= 0) return;
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e)) return;
    const LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const std::string& label1 = tier.labelColumns[j][1];
    // Without a first label the last clicked direction stays; otherwise the first two label
    // columns are read as azimuth and elevation.
    if (label1.empty()) return;
    clickAzimuth[0] = ParseInt16(label1);
    clickElevation[0] = ParseInt16(tier.labelColumns[j][2]);
    view.DrawCursorDisplays(view.cursorSample);
    // Choosing an array by folder makes sense only with two or more of them; the direction has
    // been updated by then in either case.
    if (arrays < 2 || !myMicArray.Exists()) return;

    // Segments inserted with arrays loaded begin with the array's data folder.
    const std::string& base = tier.filebase[j];
    // Without a separator find_first_of returns npos, so the minimum is kFolderPrefixMax and the
    // whole base is used up to that length. "a/b" gives "a".
    const std::string prefix =
        base.substr(0, std::min(base.find_first_of("/\\"), kFolderPrefixMax));
    for (int i = 0; i < arrays; ++i) {
        // The prefix may stand anywhere in the folder's path, and the first array that matches
        // wins.
        if (myMicArray[i].folder.find(prefix) == std::string::npos) continue;
        // curArray is set before SelectArray, which is given only the view and no index.
        curArray = i;
        SelectArray(view);
        view.redrawAll = 1;
        view.DrawPanels();
        return;
    }
}

}  // namespace kelvora
