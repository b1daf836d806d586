// Shift+click in the current tier's row: near a boundary between two segments
// the boundary goes (the segments merge, after a question); elsewhere the
// segment under the click is cut in two. When the cut segment is the one being
// edited, its texts and labels are divided at the caret of the edited cell, so
// that transcription and timing stay aligned.
#include "view/labels/segment_split.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/ui_codes.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"
#include "paint/state/view_globals.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_tags.h"
#include "view/labels/edit_panels.h"
#include "view/labels/label_backup.h"
#include "view/labels/segment_edit.h"
#include "view/window/kelvora_view.h"
#include "view/window/view_coordinates.h"

namespace kelvora {

namespace {

// A click closer than this to a boundary (pixels) merges instead of splitting.
constexpr int kMergePixels = 5;

// Byte positions in Shift_JIS text: each search steps over whole characters,
// so the second byte of a two-byte character is never taken for the byte sought.
size_t FindSjis(const std::string& text, char c, size_t from = 0) {
    for (size_t p = 0; p < text.size(); p += SjisCharLength(text, p)) {
        if (p >= from && text[p] == c) return p;
    }
    return std::string::npos;
}

size_t FindLastSjis(const std::string& text, char c) {
    size_t last = std::string::npos;
    for (size_t p = 0; p < text.size(); p += SjisCharLength(text, p)) {
        if (text[p] == c) last = p;
    }
    return last;
}

// The position of the m-th (1-based) c, npos when there are fewer.
size_t FindNthSjis(const std::string& text, char c, int m) {
    size_t p = std::string::npos;
    for (int k = 0; k < m; ++k) {
        p = FindSjis(text, c, p == std::string::npos ? 0 : p + 1);
        if (p == std::string::npos) break;
    }
    return p;
}

int CountSjis(const std::string& text, char c, size_t end) {
    int n = 0;
    for (size_t p = 0; p < std::min(end, text.size()); p += SjisCharLength(text, p)) {
        n += text[p] == c ? 1 : 0;
    }
    return n;
}

// The closing part of a tag from the ")" at `close`: through the next ">", or
// to the end of the text without one.
std::string ClosingPart(const std::string& text, size_t close, bool& found) {
    const size_t gt = FindSjis(text, '>', close);
    found = gt != std::string::npos;
    return text.substr(close, found ? gt - close + 1 : std::string::npos);
}

// Stores a half of a cut text, within the field's size on a character boundary.
void StoreText(std::string& field, std::string text, size_t limit) {
    CutSjisText(text, limit);
    field = std::move(text);
}

std::string From(const std::string& text, size_t pos) {
    return pos < text.size() ? text.substr(pos) : std::string();
}

// After a merge or a split at segment k of the current tier: the tier is
// marked changed, segment k backed up under `what`, and the edit panels and
// the panels repainted for `reason`.
void FinishTierEdit(CKelvoraView& view, int k, const char* what, int reason) {
    view.backupPending = 1;
    labelTiers[curLabelTier].modified = 1;
    BackupLabelTier(view, curLabelTier, k, what);
    view.editPaintReason = reason;
    view.DrawEditPanels();
    view.paintReason = reason;
    view.DrawPanels();
}

}  // namespace

size_t CharPosToBytePos(const std::string& text, int chars) {
    size_t p = 0;
    for (int k = 0; k < chars && p < text.size(); ++k) p += SjisCharLength(text, p);
    return p;
}

void JoinSegmentTexts(std::string& a, const std::string& b) {
    std::string second = b;
    if (!second.empty() && second[0] == '(') {
        const size_t close = FindSjis(second, ')', 1);
        if (close != std::string::npos) {
            bool found = false;
            const std::string closing = ClosingPart(second, close, found);
            const size_t last = FindLastSjis(a, ')');
            if (last != std::string::npos && a.compare(last, std::string::npos, closing) == 0) {
                a.resize(last);
                second.erase(0, 1);
            }
        }
    }
    a += second;
}

void RepairSplitTags(std::string& first, std::string& second) {
    int opens = 0;
    int closes = 0;
    for (size_t p = 0; p < second.size(); p += SjisCharLength(second, p)) {
        if (second[p] == '(') ++opens;
        if (second[p] != ')') continue;
        if (++closes <= opens) continue;
        bool found = false;
        const std::string closing = ClosingPart(second, p, found);
        if (found) first += closing;
        second.insert(0, 1, '(');
        ++opens;  // the inserted "(" pairs with this ")"
        ++p;      // the text moved one byte on
    }
}

void ShiftClickTier(CKelvoraView& view, int x, int y) {
    if (!view.InPanelColumn(x) || !view.InCurrentTierRow(y)) return;
    const LabelTier& tier = labelTiers[curLabelTier];
    const PanelRect& wave = view.panelRects[kSlotWaveform];
    const float fs = ShownRecord(0).sampfreq;
    const bool lastSyllable = view.showLastSyllable != 0;
    const int s = PixelToSample(view, x);
    const int dx = x - wave.left;
    int i = 0;
    while (i < tier.nLabels && !(SegmentStartSample(tier, i, fs, lastSyllable) <= s &&
                                 s <= SegmentEndSample(tier, i, fs, lastSyllable))) {
        ++i;
    }
    if (i >= tier.nLabels) return;

    const int range = view.viewEnd - view.viewStart;
    auto px = [&](int v) {
        return range == 0
                   ? 0
                   : RoundHalfAway(static_cast<float>(v - view.viewStart) /
                                   static_cast<float>(range) * static_cast<float>(wave.width));
    };
    auto askMerge = [&](int first) {
        if (ui::MessageBox(text::Utf8ToCp932("この切り出し位置を削除していいですか？"),
                           ui::kMbYesNo) != ui::kIdNo) {
            MergeWithNextSegment(view, first);
        }
    };
    if (i > 0 && std::abs(dx - px(SegmentStartSample(tier, i, fs, lastSyllable))) < kMergePixels) {
        askMerge(i - 1);
    } else if (i < tier.nLabels - 1 &&
               std::abs(dx - px(TimeToSample(tier.tf[i], fs))) < kMergePixels) {
        askMerge(i);
    } else {
        SplitSegmentAt(view, s);
    }
}

// The edit cell of `column` in the grid row of segment-list entry `entry`, or
// nullptr when that row is not shown.
static ui::RichEdit* EditCell(CKelvoraView& v, int entry, int column) {
    const int row = entry - v.firstListRow;
    if (entry < 0 || entry >= kNoSegmentKeepFocus || row < 0 || row > v.lastListRow ||
        row >= CKelvoraView::kEditRows) {
        return nullptr;
    }
    if (column < CKelvoraView::kTextColumns) return &v.textCells[column][row];
    if (column - 2 < CKelvoraView::kLabelColumns) return &v.labelCells[column - 2][row];
    return nullptr;
}

void MergeWithNextSegment(CKelvoraView& view, int i) {
    LabelTier& tier = labelTiers[curLabelTier];
    if (i < 0 || i + 1 >= tier.nLabels) return;
    JoinSegmentTexts(tier.text1[i], tier.text1[i + 1]);
    JoinSegmentTexts(tier.text2[i], tier.text2[i + 1]);
    CutSjisText(tier.text1[i], kLabelTextMax);
    CutSjisText(tier.text2[i], kLabelTextMax);
    tier.tf[i] = tier.tf[i + 1];
    tier.orig_tf[i] = tier.orig_tf[i + 1];
    for (int c = 1; c < kLabelColumnCount; ++c) {
        tier.labelColumns[i][c] += tier.labelColumns[i + 1][c];
        CutSjisText(tier.labelColumns[i][c], kLabelColumnMax);
    }
    tier.DeleteLabel(i + 1);

    const float fs = ShownRecord(0).sampfreq;
    view.selection.start = TimeToSample(tier.ti[i], fs);
    view.selection.end = TimeToSample(tier.tf[i], fs);
    if (view.selection.end < 0) view.selection.end = ShownRecord(0).nstotal;
    if (ui::RichEdit* cell = EditCell(view, view.selectedSegment, view.editColumn)) {
        view.editSelStart = view.editSelEnd = cell->GetTextLength();
    }
    SelectSplitEntry(view, i);
    FinishTierEdit(view, i, "merge", kPaintSegmentsMerged);
}

// Selects the entry of segment k of the current tier in a rebuilt segment
// list, one row below the grid's top.
void SelectSplitEntry(CKelvoraView& view, int k) {
    BuildSegmentList(view);
    for (int j = 0; j < segListCount; ++j) {
        if (segListTier[j] != curLabelTier || segListSeg[j] != k) continue;
        view.firstListRow = std::max(j - 1, 0);
        view.selectedSegment = j;
        if (view.autoHiragana == 1) view.kanaBuffer = labelTiers[curLabelTier].text2[k];
        return;
    }
}

void SplitSegmentAt(CKelvoraView& view, int s) {
    if (!view.CurrentTierOpen()) return;
    LabelTier& tier = labelTiers[curLabelTier];
    const DisplayRecord rec0 = ShownRecord(0);
    const float fr = ShownRecord(std::clamp(nSignal, 1, ShownRecordCount()) - 1).sampfreq;
    const float fs = rec0.sampfreq;
    if (fs <= 0.0f) return;
    int k = 0;
    while (k < tier.nLabels &&
           !(TimeToSample(tier.ti[k], fr) < s && s < TimeToSample(tier.tf[k], fr))) {
        ++k;
    }
    // Nothing to cut, or a tier that cannot take the new half: nothing changes.
    if (k >= tier.nLabels || !TierTakesLabelAt(tier, k)) return;
    const float t = static_cast<float>(s) / fs;

    // The texts are divided only when the segment cut is the one being edited.
    const bool editing = view.selectedSegment < kNoSegmentKeepFocus && view.selectedSegment >= 0 &&
                         view.selectedSegment < segListCount &&
                         segListTier[view.selectedSegment] == curLabelTier &&
                         segListSeg[view.selectedSegment] == k && tier.ti[k] < t && t < tier.tf[k];
    view.selection.start = TimeToSample(tier.ti[k], fs);
    view.selection.end = s < 0 ? rec0.nstotal : s;

    std::string filebase = ArrayChannelFileBase(nSignal);
    if (filebase.empty()) filebase = rec0.wavBase;
    tier.InsertLabel(tier.ti[k], t, k, filebase);
    tier.ti[k + 1] = t;
    tier.orig_filebase[k] = tier.orig_filebase[k + 1];
    tier.orig_ti[k] = tier.orig_ti[k + 1];
    if (tier.orig_ti[k] >= 0.0) {
        tier.orig_tf[k] = tier.orig_ti[k] + static_cast<double>(tier.tf[k] - tier.ti[k]);
        tier.orig_ti[k + 1] = tier.orig_tf[k];
    }
    if (tier.tf[k] > tier.lsti[k + 1]) tier.lsti[k + 1] = tier.tf[k];

    if (editing && view.editColumn < 2) {
        if (ui::RichEdit* cell = EditCell(view, view.selectedSegment, view.editColumn)) {
            cell->GetSel(view.editSelStart, view.editSelEnd);
            SplitTextsAtCaret(view, k, CharPosToBytePos(cell->GetWindowText(), view.editSelStart));
        }
    } else if (editing) {
        view.editColumn = 0;  // a label column keeps the texts whole with the second half
    }

    SelectSplitEntry(view, k);
    view.redrawAll = 1;
    FinishTierEdit(view, k, "split", kPaintSegmentSplit);
}

// Divides the texts of the edited cells between segment k (the first half)
// and k + 1 at byte c of the focused text cell; a "/" at the caret divides
// text2 and the labels at the "/" of the same number.
void SplitTextsAtCaret(CKelvoraView& view, int k, size_t c) {
    LabelTier& tier = labelTiers[curLabelTier];
    ui::RichEdit* cell1 = EditCell(view, view.selectedSegment, 0);
    ui::RichEdit* cell2 = EditCell(view, view.selectedSegment, 1);
    if (cell1 == nullptr || cell2 == nullptr) return;
    std::string w1 = cell1->GetWindowText();
    std::string w2 = cell2->GetWindowText();

    if (view.editColumn == 1) {
        c = std::min(c, w2.size());
        StoreText(tier.text2[k + 1], From(w2, c), kLabelTextMax);
        StoreText(tier.text2[k], w2.substr(0, c), kLabelTextMax);
        const size_t p = c == 0 ? 0 : w1.size();
        StoreText(tier.text1[k + 1], From(w1, p), kLabelTextMax);
        StoreText(tier.text1[k], w1.substr(0, p), kLabelTextMax);
        return;
    }

    c = std::min(c, w1.size());
    std::string second = From(w1, c);
    std::string first = w1.substr(0, c);
    int m = 0;  // the number of the "/" at the caret, 0 for none
    if (c < w1.size() && w1[c] == '/') {
        second = From(w1, c + 1);
        m = 1 + CountSjis(first, '/', c);
    } else if (c > 0 && w1[c - 1] == '/') {
        first.resize(c - 1);
        m = 1 + CountSjis(first, '/', c - 1);
    }
    RepairSplitTags(first, second);
    const bool slashBefore = first.size() < c;

    size_t p = (c == 0 || slashBefore) ? 0 : w2.size();
    std::string second2;
    const size_t slash2 = m > 0 ? FindNthSjis(w2, '/', m) : std::string::npos;
    if (slash2 != std::string::npos) {
        p = slash2;
        second2 = From(w2, slash2 + 1);
    } else {
        second2 = From(w2, p);
    }
    std::string first2 = w2.substr(0, p);
    RepairSplitTags(first2, second2);

    StoreText(tier.text1[k], first, kLabelTextMax);
    StoreText(tier.text1[k + 1], second, kLabelTextMax);
    StoreText(tier.text2[k], first2, kLabelTextMax);
    StoreText(tier.text2[k + 1], second2, kLabelTextMax);

    for (int col = 1; col < kLabelColumnCount; ++col) {
        const std::string w = tier.labelColumns[k + 1][col];
        const size_t slash = m > 0 ? FindNthSjis(w, '/', m) : std::string::npos;
        if (slash != std::string::npos) {
            tier.labelColumns[k][col] = w.substr(0, slash);
            tier.labelColumns[k + 1][col] = w.substr(slash + 1);
        } else {
            tier.labelColumns[k][col].clear();
        }
    }

    // The caret goes behind the first "/" of the second half.
    const std::string& rest = tier.text1[k + 1];
    const size_t slash = FindSjis(rest, '/');
    if (slash != std::string::npos) {
        int chars = 0;
        for (size_t q = 0; q < slash; q += SjisCharLength(rest, q)) ++chars;
        view.editSelStart = view.editSelEnd = chars + 1;
    }
}

bool CKelvoraView::CurrentTierOpen() const {
    return curLabelTier >= 0 && curLabelTier < std::min(nLabelTiers, kLabelTierCount);
}

}  // namespace kelvora
