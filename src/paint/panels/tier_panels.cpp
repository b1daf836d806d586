/*
 * Composes the label rows off screen and copies them to the window in one step. PaintLabelTiers
 * clears the buffer, draws row frames and the current-tier marker, then hands segments to a
 * TierRowPainter, which turns their times into pixel edges and draws boundaries before the cell. A
 * cell's fill may come from TagBrush or the label list, and its text comes from TierCellText. The
 * panel rectangles must be laid out beforehand, since rows, cell edges and the copied area derive
 * from them. Buffer y counts from the first row's top, while x stays that of the window.
 */
#include "paint/panels/tier_panels.h"

#include <algorithm>
#include <cstdlib>

#include "analysis/tracker/audio_tracker.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "speechfiles/transcript_tags.h"

namespace kelvora {

namespace {

constexpr int kMarkerBoxLeft = 15;  // the current-tier circle, left of the row

// Shift_JIS tags of laughter and breathing.
constexpr std::string_view kLaughFull = "\x81\x83\x8F\xCE\x81\x84";  // ＜笑＞
constexpr std::string_view kLaugh = "\x3C\x8F\xCE\x3E";              // <笑>
constexpr std::string_view kLaughOpenings[] = {
    "\x28\x82\xA0\x82\xCD",          // (あは
    "\x28\x82\xCD\x82\xCD",          // (はは
    "\x28\x82\xA4\x82\xD3",          // (うふ
    "\x28\x82\xD3",                  // (ふ
    "\x28\x82\xA0\x82\xC1\x82\xCD",  // (あっは
    "\x28\x82\xCD\x82\xC1\x82\xCD",  // (はっは
};
constexpr std::string_view kDrawnLaughs[] = {
    "\x81\x83\x88\xF8\x8F\xCE\x81\x84",          // ＜引笑＞
    "\x3C\x88\xF8\x8F\xCE\x3E",                  // <引笑>
    "\x81\x83\x92\xB7\x88\xF8\x8F\xCE\x81\x84",  // ＜長引笑＞
    "\x3C\x92\xB7\x88\xF8\x8F\xCE\x3E",          // <長引笑>
};
constexpr std::string_view kSniffsAndBreathOuts[] = {
    "\x3C\x9A\x54\x95\x40\x3E",  // <啜鼻>
    "\x3C\x9A\x54\x8C\xFB\x3E",  // <啜口>
    "\x3C\x9A\x54\x3E",          // <啜>
    "\x81\x83\x93\x66\x81\x84",  // ＜吐＞
    "\x3C\x93\x66\x3E",          // <吐>
};
constexpr std::string_view kDrawnBreaths[] = {
    "\x81\x83\x88\xF8\x81\x84",  // ＜引＞
    "\x3C\x88\xF8\x3E",          // <引>
};
constexpr std::string_view kBreathsIn[] = {
    "\x81\x83\x8B\x7A\x81\x84",  // ＜吸＞
    "\x3C\x8B\x7A\x3E",          // <吸>
};

// Compares the whole text, so a tag with other text around it does not match.
template <size_t N>
bool EqualsAny(std::string_view text, const std::string_view (&set)[N]) {
    return std::find(std::begin(set), std::end(set), text) != std::end(set);
}

// The sample of time t (s).
int SampleOf(float t, float sampfreq) {
    return RoundHalfAway(t * sampfreq);
}

void VerticalLine(gdi::Dc& dc, int x, int from, int to) {
    dc.MoveTo(x, from);
    dc.LineTo(x, to);
}

// The boundary at x, thickened as the one being dragged.
void ThickenBoundary(gdi::Dc& dc, int x, int top, int bottom) {
    // Each extra line is shorter by d pixels at both ends, so the thick boundary tapers towards
    // the row's edges.
    for (int d = 1; d <= 2; ++d) {
        VerticalLine(dc, x - d, top + d, bottom - d);
        VerticalLine(dc, x + d, top + d, bottom - d);
    }
}

// Label-list entry k's column: 1 or 2 for text1/text2 when `text`, else the
// label number (a leading "l" is skipped); 0 when it names none.
int ListColumn(const std::string& code, bool& text) {
    // The digits must follow the optional letter directly: "l3" and "3" give 3, "t2" gives 2 with
    // `text` set, and "label3" gives 0.
    text = !code.empty() && code[0] == 't';
    const size_t from = (!code.empty() && (code[0] == 't' || code[0] == 'l')) ? 1 : 0;
    if (from >= code.size() || code[from] < '0' || code[from] > '9') return 0;
    return std::atoi(code.c_str() + from);
}

// The label-list entry whose colour the cell takes, -1 for none: the last
// matching label-column entry, or the first matching text-column entry.
int ListColourEntry(const ViewState& v, const LabelTier& tier, int j) {
    // A label match only overwrites `found`, so of matching label entries 0 and 2 the cell takes
    // 2; a matching text entry 3 returns at once and overrides both. Columns that are not shown
    // match nothing.
    int found = -1;
    const int count = std::clamp(v.labelButtonCount, 0, kLabelButtonsMax);
    for (int k = 0; k < count; ++k) {
        bool text = false;
        const int n = ListColumn(v.labelButtonTarget[k], text);
        const std::string& value = v.labelButtonCode[k];
        if (text) {
            const bool match = (n == 1 && v.tierColumnShown[0] != 0 && tier.text1[j] == value) ||
                               (n == 2 && v.tierColumnShown[1] != 0 && tier.text2[j] == value);
            if (match) return k;
        } else if (n >= 1 && n <= 5 && v.tierColumnShown[1 + n] != 0 &&
                   tier.labelColumns[j][n] == value) {
            found = k;
        }
    }
    return found;
}

bool IsSelected(const ViewState& v, int tier, int j) {
    const int sel = v.selectedSegment;
    // These values name no list entry and must be ruled out before the arrays are indexed.
    if (sel < 0 || sel >= kNoSegmentKeepFocus || sel >= kSegmentListSize) return false;
    return segListTier[sel] == tier && segListSeg[sel] == j;
}

struct Row {
    int top, bottom;  // back-buffer rows: the row spans top .. bottom - 1
};

class TierRowPainter {
  public:
    // The edges come from the waveform panel, not from the tier rectangles, so that cells line up
    // with the samples drawn above them.
    TierRowPainter(PanelView& v, gdi::Dc& dc, const DisplayRecord& rec)
        : v_(v),
          dc_(dc),
          rec_(rec),
          left_(v.panelRects[kSlotWaveform].left),
          right_(left_ + v.panelRects[kSlotWaveform].width) {}

    void Segment(const LabelTier& tier, int i, int j, Row row) {
        const float sf = rec_.sampfreq;
        const bool last = v_.showLastSyllable != 0;
        const float st = last ? tier.lsti[j] : tier.ti[j];
        const float et = last ? tier.lstf[j] : tier.tf[j];
        // A negative start counts as sample 0. An end of 0 or less counts as open and runs to the
        // end of the record.
        const int s = st >= 0.0f ? SampleOf(st, sf) : 0;
        const int e = et > 0.0f ? SampleOf(et, sf) : rec_.nstotal;

        // 0 means "edge not placed yet" in the tests below, which therefore rely on the waveform
        // panel starting to the right of pixel 0.
        int l = 0, r = 0;
        dc_.SelectPen(&penBlack1);
        if (Inside(s)) {
            l = X(s);
            Boundary(l, row, j, 1);
        }
        if (Inside(e)) {
            r = X(e);
            Boundary(r, row, j, 2);
        }
        // An end outside the view moves to the panel edge only if the other end was placed. With a
        // view of 1000..2000, a segment 500..1500 gets l = left_, while 100..900 keeps both edges
        // at 0 and is dropped.
        if (s <= v_.viewStart && r > 0) l = left_;
        if (e >= v_.viewEnd && l > 0) r = right_;
        if (s <= v_.viewStart && e >= v_.viewEnd) {
            l = left_;
            r = right_;
        }
        if (l <= 0 && r <= 0) return;
        // One edge is still 0 only when the end lies before the start: in a view of 1000..2000,
        // start 1500 with end 800 gives r = left_, and start 2500 with end 1200 gives l = left_.
        if (l == 0) l = left_;
        if (r == 0) r = right_;
        Cell(tier, i, j, row, l, r);
    }

  private:
    bool Inside(int s) const { return v_.viewStart <= s && s <= v_.viewEnd; }
    int X(int s) const {
        return left_ + SamplePixel(s, v_.viewStart, v_.viewLength, right_ - left_);
    }
    // `kind` is 1 for a segment's start and 2 for its end, matching dragKind.
    void Boundary(int x, Row row, int j, int kind) {
        VerticalLine(dc_, x, row.bottom - 1, row.top);
        if (v_.dragKind == kind && v_.dragSegment == j)
            ThickenBoundary(dc_, x, row.top, row.bottom);
    }
    void Cell(const LabelTier& tier, int i, int j, Row row, int l, int r) {
        const bool selected = IsSelected(v_, i, j);
        dc_.SelectPen(selected ? &penBlack3 : &penBlack1);
        // Later choices override earlier ones: selection grey, then tag colour, then label-list
        // colour. A selected cell with a tag is thus recognised by its heavy pen alone.
        const gdi::Brush* brush = selected ? &v_.brushGrey150 : &v_.brushGrey220;
        if (const gdi::Brush* tag = TagBrush(tier.text1[j])) brush = tag;
        const int entry = ListColourEntry(v_, tier, j);
        if (entry >= 0) {
            // The brush is selected by address, so it is held in a member that outlives this
            // block.
            listBrush_ = gdi::SolidBrush(LabelButtonColourOf(v_, entry));
            brush = &listBrush_;
        }
        dc_.SelectBrush(brush);
        dc_.SetTextColour(gdi::Rgb(0, 0, 0));
        dc_.SetTextAlign(gdi::kTaLeft | gdi::kTaTop);
        if (l > r) {
            // An end before the start: the row's two outer parts, no text.
            dc_.Rectangle(left_, row.top, r + 1, row.bottom);
            dc_.Rectangle(l, row.top, right_, row.bottom);
            return;
        }
        // Rectangle leaves out its right and bottom edges; r + 1 puts the frame on the end
        // boundary's own column.
        dc_.Rectangle(l, row.top, r + 1, row.bottom);
        if (r - l <= 4) return;  // no room for any text
        const gdi::Rect box{l + 2, row.top + 1, r - 1, row.bottom - 1};
        // The blanks that shown but empty columns leave at the end take no
        // room: the text stands flush with the cell's right edge, and a narrow
        // cell loses no more of its first letters than it must.
        std::string text = TierCellText(v_, tier, j);
        // For a text that is empty or all blanks the search gives npos, and npos + 1 wraps to 0,
        // so everything is erased. A blank is never a Shift_JIS trail byte, so no character is
        // cut.
        text.erase(text.find_last_not_of(' ') + 1);
        dc_.DrawText(text, box, gdi::kDtSingleLine | gdi::kDtVCenter | gdi::kDtRight);
    }

    PanelView& v_;
    gdi::Dc& dc_;
    const DisplayRecord rec_;  // a copy: the caller's may be a temporary
    int left_, right_;
    gdi::Brush listBrush_;
};

}  // namespace

std::string_view FolderPart(std::string_view filebase) {
    if (filebase.empty()) return filebase;
    // Steps by whole characters because a Shift_JIS trail byte can have the code of a backslash.
    // Starting after the first character keeps a leading separator: "/rec/s01" gives "/rec".
    for (size_t pos = SjisCharLength(filebase, 0); pos < filebase.size();
         pos += SjisCharLength(filebase, pos)) {
        if (filebase[pos] == '/' || filebase[pos] == '\\') return filebase.substr(0, pos);
    }
    return filebase;
}

std::string TierCellText(const ViewState& v, const LabelTier& tier, int j) {
    std::string text;
    // Empty columns still add their space once there is text: "a", "" and "b" give "a", two
    // spaces, "b". Leading empty columns add nothing.
    auto add = [&text](std::string_view part) {
        if (!text.empty()) text += ' ';
        text += part;
    };
    const std::array<int, 8>& shown = v.tierColumnShown;
    if (shown[0] != 0) add(tier.text1[j]);
    if (shown[1] != 0) add(tier.text2[j]);
    if (shown[7] != 0) add(FolderPart(tier.filebase[j]));
    // Label n has its switch at index 1 + n, so labels use 2..6 and the folder part uses 7.
    for (int n = 1; n <= 5; ++n) {
        if (shown[1 + n] != 0) add(tier.labelColumns[j][n]);
    }
    return text;
}

const gdi::Brush* TagBrush(std::string_view text1) {
    // The exact tags must be tested first: the search below would also find the bare half-width
    // tag and make it salmon.
    if (text1 == kLaughFull || text1 == kLaugh) return &brushRed;
    if (text1.find(kLaugh) != std::string_view::npos) {
        // An opening counts only at the very start of the text; a laugh tag anywhere in other text
        // gives salmon.
        for (std::string_view opening : kLaughOpenings) {
            if (text1.starts_with(opening)) return &brushRed;
        }
        return &brushSalmon;
    }
    if (EqualsAny(text1, kDrawnLaughs)) return &brushMagenta;
    if (EqualsAny(text1, kSniffsAndBreathOuts)) return &brushDarkRed;
    if (EqualsAny(text1, kDrawnBreaths)) return &brushMagenta;
    if (EqualsAny(text1, kBreathsIn)) return &brushYellow;
    return nullptr;
}

void PaintLabelTiers(PanelView& v, const DisplayRecord& rec) {
    if (audioTrackerMode != 0) return;
    if (v.redrawAll == 0 && v.panelDirty[kDirtyLabelTiers] == 0) return;
    const int count = std::clamp(v.tierPanelCount, 0, kTierRects);
    if (count <= 0) return;

    const PanelRect& wave = v.panelRects[kSlotWaveform];
    const int left = wave.left;
    const int width = wave.width;
    // The rows start where the layout pass put the first one.
    const int top = v.tierRects[0].baseY - v.tierRects[0].height;
    // Converts window rows to buffer rows: with the first row at 300..320, top is 300 and that row
    // becomes 0..20. The final copy adds top again.
    auto rowOf = [&](int t) {
        const PanelRect& r = v.tierRects[t];
        return Row{r.baseY - r.height - top, r.baseY - top};
    };

    gdi::Dc& dc = v.memDC[0];
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&v.brushBackground);
    // The clear allows 25 pixels per row; rows reaching lower than that would keep pixels of an
    // earlier paint.
    dc.Rectangle(0, 0, left + width + 1, 25 * count + 1);
    // Other data modes leave out the frames and markers, but the cells are still drawn.
    if (v.trackerDataMode == 0) {
        dc.SelectPen(&penBlack1);
        dc.SelectBrush(&brushWhite);
        for (int t = 0; t < count; ++t) {
            const PanelRect& r = v.tierRects[t];
            dc.Rectangle(r.left, rowOf(t).top, r.left + r.width, rowOf(t).bottom);
        }
        dc.SelectPen(&v.penBackground);
        dc.SelectBrush(&v.brushBackground);
        const int below = rowOf(count - 1).bottom;
        dc.Rectangle(left - 20, below, left + width + 2, below + 3);
    }

    // The context holds a pointer to this local font, so the old font must be selected again
    // before the function returns.
    gdi::Font cellFont = dc.CurrentFont();
    cellFont.face = "Courier";
    cellFont.height = 14;
    cellFont.width = 6;
    const gdi::Font* oldFont = dc.SelectFont(&cellFont);
    dc.SetBkMode(gdi::BkMode::kTransparent);

    TierRowPainter painter(v, dc, rec);
    // Rows may outnumber open tiers; the surplus rows stay empty.
    const int tiers = std::min(std::clamp(nLabelTiers, 0, kLabelTierCount), count);
    for (int i = 0; i < tiers; ++i) {
        const Row row = rowOf(i);
        const int middle = row.bottom - (row.bottom - row.top) / 2;
        if (v.trackerDataMode == 0) {
            if (i == curLabelTier) {
                dc.SelectPen(&penBlack3);
                dc.SelectBrush(&v.brushBackground);
                dc.Ellipse(left - kMarkerBoxLeft, middle - 5, left - 5, middle + 5);
            } else {
                dc.SelectPen(&v.penBackground);
                dc.SelectBrush(&v.brushBackground);
                dc.Rectangle(left - 18, middle - 8, left - 2, middle + 8);
            }
        }
        const LabelTier& tier = labelTiers[i];
        // Only `ti` is checked for length. Segment indexes the other times, texts and label
        // columns with the same j, so they must be at least as long.
        const int segments = std::min<int>(tier.nLabels, static_cast<int>(tier.ti.size()));
        for (int j = 0; j < segments; ++j) painter.Segment(tier, i, j, row);
    }
    dc.SelectFont(oldFont);

    // Runs from the first row's top to one line below the last row's base: a top of 300 and a base
    // of 370 give 71 lines.
    const int height = v.tierRects[count - 1].baseY - top + 1;
    v.ClientDc().BitBlt(0, top, left + width + 1, height, dc, 0, 0);
}

}  // namespace kelvora
