// The segment list and the grid of the label edit panels. Every paint lays the
// grid out and fills it again from the tiers: the 50 x 7 cells are a fixed pool,
// and paging only moves, fills and colours it.
#include "view/labels/edit_panels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/busy_scope.h"
#include "paint/state/marked_span.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr int kCellsPerRow = 7;  // text1, text2, label1..label5

// Cell background of the entries of each tier (selected, other) with the
// multi-tier switch on; tiers 6 and above share the last pair.
constexpr gdi::Colour kTierColours[7][2] = {{gdi::Rgb(180, 180, 255), gdi::Rgb(220, 220, 255)},
                                            {gdi::Rgb(255, 180, 180), gdi::Rgb(255, 220, 220)},
                                            {gdi::Rgb(180, 255, 180), gdi::Rgb(220, 255, 220)},
                                            {gdi::Rgb(255, 255, 180), gdi::Rgb(255, 255, 220)},
                                            {gdi::Rgb(180, 255, 255), gdi::Rgb(220, 255, 255)},
                                            {gdi::Rgb(255, 180, 255), gdi::Rgb(255, 220, 255)},
                                            {gdi::Rgb(180, 180, 180), gdi::Rgb(220, 220, 220)}};

bool TierExists(int t) {
    return t >= 0 && t < nLabelTiers && t < kLabelTierCount;
}

// The last merged list and what it was merged from. Unfiltered, with empty
// cells shown, the merge reads only the tiers' label counts and start times;
// when those and the list itself are as the last merge left them, merging
// again would give the same list. The play cursor builds the list every 10 ms
// tick, and merging tens of thousands of entries took most of the tick.
struct MergedList {
    bool kept = false;
    std::vector<int> labels;    // nLabels of each tier merged
    std::vector<float> starts;  // their labels' start times, tier after tier
    std::vector<int> seg;       // the list: segListSeg, segListTier
    std::vector<int> tier;
};
MergedList lastMerge;

// The label counts and start times of the first `tiers` tiers.
void TakeStarts(int tiers, std::vector<int>& labels, std::vector<float>& starts) {
    labels.clear();
    starts.clear();
    for (int t = 0; t < tiers; ++t) {
        const LabelTier& tier = labelTiers[t];
        labels.push_back(tier.nLabels);
        starts.insert(starts.end(), tier.ti.begin(), tier.ti.begin() + tier.nLabels);
    }
}

// True when the segment list still holds the last merge of these tiers and
// their counts and start times are unchanged (compared bit for bit).
bool LastMergeHolds(int tiers) {
    const MergedList& m = lastMerge;
    if (!m.kept || static_cast<int>(m.labels.size()) != tiers ||
        segListCount != static_cast<int>(m.seg.size()) ||
        !std::equal(m.seg.begin(), m.seg.end(), segListSeg.begin()) ||
        !std::equal(m.tier.begin(), m.tier.end(), segListTier.begin())) {
        return false;
    }
    size_t offset = 0;
    for (int t = 0; t < tiers; ++t) {
        const LabelTier& tier = labelTiers[t];
        const size_t n = static_cast<size_t>(tier.nLabels);
        if (m.labels[t] != tier.nLabels || offset + n > m.starts.size() ||
            std::memcmp(tier.ti.data(), m.starts.data() + offset, n * sizeof(float)) != 0) {
            return false;
        }
        offset += n;
    }
    return true;
}

// Notes the list just merged from the first `tiers` tiers.
void KeepMerge(int tiers) {
    MergedList& m = lastMerge;
    TakeStarts(tiers, m.labels, m.starts);
    m.seg.assign(segListSeg.begin(), segListSeg.begin() + segListCount);
    m.tier.assign(segListTier.begin(), segListTier.begin() + segListCount);
    m.kept = true;
}

}  // namespace

bool SegmentListBounds(const ViewState& v, int entry, float fs, int& start, int& end) {
    if (entry < 0 || entry >= std::min(segListCount, kSegmentListSize)) return false;
    const int t = segListTier[entry];
    const int j = segListSeg[entry];
    if (!TierExists(t) || j < 0 || j >= labelTiers[t].nLabels) return false;
    const LabelTier& tier = labelTiers[t];
    const bool lastSyllable = v.showLastSyllable != 0;
    const float ti = lastSyllable && tier.lsti[j] >= 0.0f ? tier.lsti[j] : tier.ti[j];
    const float tf = lastSyllable && tier.lstf[j] >= 0.0f ? tier.lstf[j] : tier.tf[j];
    start = RoundHalfAway(ti * fs);
    end = RoundHalfAway(tf * fs);
    return true;
}

int MatchLabelFilter(std::string_view field, std::string_view pattern) {
    if (pattern.empty()) return 1;
    const char last = pattern.back();
    const std::string_view rest = pattern.substr(0, pattern.size() - 1);
    switch (last) {
        case '*':
            return field.find(rest) != std::string_view::npos ? 1 : 0;
        case '#':
            return field.empty() ? 1 : 0;
        case '~':
            return field.empty() ? 0 : 1;
        default:
            return field == pattern ? 1 : 0;
    }
}

void BuildSegmentList(CKelvoraView& view) {
    BusyScope busy(segmentListBusy);
    if (!busy.Entered()) return;
    for (int i = 0; i < 2; ++i) view.textFilters[i] = view.textFilterCells[i].GetWindowText();
    for (int i = 0; i < 5; ++i) view.labelFilters[i] = view.labelFilterCells[i].GetWindowText();

    // An empty pattern matches every field: only the cells that hold one are
    // tested, so an unfiltered list never reads the labels' texts.
    const bool filterText1 = !view.textFilters[0].empty();
    const bool filterText2 = !view.textFilters[1].empty();
    std::array<int, 5> labelFilterColumns{};
    int labelFilterCount = 0;
    for (int k = 0; k < 5; ++k) {
        if (!view.labelFilters[k].empty()) labelFilterColumns[labelFilterCount++] = k;
    }
    auto passes = [&](const LabelTier& tier, int j) {
        if (filterText1 && !MatchLabelFilter(tier.text1[j], view.textFilters[0])) return false;
        if (filterText2 && !MatchLabelFilter(tier.text2[j], view.textFilters[1])) return false;
        for (int i = 0; i < labelFilterCount; ++i) {
            const int k = labelFilterColumns[i];
            if (!MatchLabelFilter(tier.labelColumns[j][k + 1], view.labelFilters[k])) return false;
        }
        return true;
    };

    // The list stops short of the two sentinel entries, however many labels pass.
    int count = 0;
    if (view.multiLabelMode == 0 || nLabelTiers == 1) {
        if (TierExists(curLabelTier)) {
            const LabelTier& tier = labelTiers[curLabelTier];
            for (int j = 0; j < tier.nLabels && count < kSegmentListEntries; ++j) {
                if (!passes(tier, j)) continue;
                segListSeg[count] = j;
                segListTier[count] = curLabelTier;
                ++count;
            }
        }
    } else if (nLabelTiers >= 2) {
        // Merge by the start times at each tier's read position; on equal times
        // the lower tier comes first. Labels within a tier keep their order.
        // The heads of the tiers wait in a heap ordered so. The play cursor
        // asks for the list every tick: an unchanged merge is kept.
        const int tiers = std::min(nLabelTiers, kLabelTierCount);
        const bool readsTexts =
            filterText1 || filterText2 || labelFilterCount > 0 || view.hideEmptyCells != 0;
        if (!readsTexts && LastMergeHolds(tiers)) {
            if (segListCount >= kLongSegmentList) ReportLongSegmentList(view);
            return;
        }
        lastMerge.kept = false;
        std::array<int, kLabelTierCount> read{};
        struct Head {
            float ti;
            int tier;
        };
        // True when b comes before a (std::push_heap keeps the greatest on top).
        const auto later = [](const Head& a, const Head& b) {
            return b.ti < a.ti || (!(a.ti < b.ti) && b.tier < a.tier);
        };
        std::array<Head, kLabelTierCount> heads{};
        int headCount = 0;
        auto pushHead = [&](int t) {
            if (read[t] >= labelTiers[t].nLabels) return;
            heads[headCount++] = {labelTiers[t].ti[read[t]], t};
            std::push_heap(heads.begin(), heads.begin() + headCount, later);
        };
        for (int t = 0; t < tiers; ++t) pushHead(t);
        bool reported = false;
        for (;;) {
            if (headCount == 0 || count >= kSegmentListEntries) break;
            std::pop_heap(heads.begin(), heads.begin() + headCount, later);
            const int chosen = heads[--headCount].tier;
            const LabelTier& tier = labelTiers[chosen];
            const int j = read[chosen]++;
            pushHead(chosen);
            if (!passes(tier, j) || (view.hideEmptyCells != 0 && tier.text1[j].empty())) continue;
            segListSeg[count] = j;
            segListTier[count] = chosen;
            ++count;
            // Reported once per build rather than once per further entry.
            if (count >= kLongSegmentList && !reported) {
                reported = true;
                ReportLongSegmentList(view);
            }
        }
        segListCount = count;
        if (!readsTexts) KeepMerge(tiers);
        return;
    }
    segListCount = count;
}

void ReportLongSegmentList(CKelvoraView& view) {
    // The play cursor rebuilds the list every tick: a modal box each time
    // would stop the window, so playback shows it once.
    if (playing == 1) {
        if (view.longListShownWhilePlaying) return;
        view.longListShownWhilePlaying = true;
    }
    ui::MessageBox("error: redraw edit panels: j>10000");
}

void CKelvoraView::PaintEditPanels() {
    BusyScope busy(editPanelsBusy);
    if (!busy.Entered()) return;

    auto forEachCell = [this](auto&& f) {
        for (ui::RichEdit& c : textFilterCells) f(c);
        for (ui::RichEdit& c : labelFilterCells) f(c);
        for (auto& column : textCells) std::for_each(column.begin(), column.end(), f);
        for (auto& column : labelCells) std::for_each(column.begin(), column.end(), f);
    };
    auto rowCells = [this](int r) {
        return std::array<ui::RichEdit*, kCellsPerRow>{
            &textCells[0][r],  &textCells[1][r],  &labelCells[0][r], &labelCells[1][r],
            &labelCells[2][r], &labelCells[3][r], &labelCells[4][r]};
    };
    // The hidden text1 cell of the last row takes the keyboard focus away from
    // every visible cell.
    ui::RichEdit& focusSink = textCells[0][kEditRows - 1];
    auto hideEverything = [&] {
        forEachCell([](ui::RichEdit& c) { HideControl(c); });
        focusSink.SetFocus();
        HideControl(editScrollBar);
    };
    auto hideRowsFrom = [&](int first) {
        for (int r = std::max(first, 0); r < kEditRows; ++r) {
            for (ui::RichEdit* c : rowCells(r)) HideControl(*c);
        }
    };

    if (nLabelTiers == 0) {
        hideEverything();
        return;
    }
    if (teleopMode == 1) {
        forEachCell([](ui::RichEdit& c) { HideControl(c); });
        HideControl(editScrollBar);
        return;
    }

    gdi::Dc& dc = ClientDc();
    clientRect = GetClientRect();
    const int W = clientRect.Width();
    layoutY = 10;
    if (showLabelList == 1) {
        // The label-list buttons above the grid, counted into rows.
        int c = 0;
        int b = 0;
        for (int i = 0; i < labelButtonCount && i < kLabelButtonsMax; ++i) {
            if (120 * c + 250 > W || labelButtonGapAfter[i] != 0) {
                ++b;
                c = 0;
            } else {
                ++c;
            }
        }
        if (c == 0) --b;
        if (b > 0 || (b == 0 && c > 0)) layoutY = 40 * b + 60;
    }
    if (showEditPanels < 1) {
        hideEverything();
        return;
    }

    editHeight =
        onlyTextEdition == 1 ? clientRect.Height() - (tierPanelCount + 4) * 20 : editHeightSetting;
    {
        const gdi::Pen* oldPen = dc.SelectPen(&penBackground);
        const gdi::Brush* oldBrush = dc.SelectBrush(&brushBackground);
        dc.Rectangle(10, layoutY, 40, layoutY + editHeight + 1);
        dc.SelectPen(oldPen);
        dc.SelectBrush(oldBrush);
    }
    dc.SelectFont(&courierFont);
    dc.SelectPen(&penBlack1);
    dc.SetBkMode(gdi::BkMode::kTransparent);

    const int w = labelWidth;
    const int h = textHeight;
    const int t = (W - 5 * (w + 16)) / 2;
    auto cellX = [&](int column) {
        return column == 0 ? 40 : column == 1 ? t + 41 : W - 34 - 5 * w + (column - 2) * w;
    };
    auto cellWidth = [&](int column) { return column < 2 ? t - 1 : w - 1; };
    for (int k = 0; k < 2; ++k)
        textFilterCells[k].MoveWindow(cellX(k), layoutY, cellWidth(k), h - 2);
    for (int k = 0; k < 5; ++k)
        labelFilterCells[k].MoveWindow(cellX(k + 2), layoutY, cellWidth(k + 2), h - 2);

    editPaintReason = kPaintNone;
    BuildSegmentList(*this);
    if (segListCount == 0) {
        hideRowsFrom(0);
        return;
    }

    rowNumberFont = dc.CurrentFont();
    rowNumberFont.height = static_cast<int>(0.6 * h);
    rowNumberFont.width = static_cast<int>(0.4 * rowNumberFont.height);
    rowNumberFont.face = "Arial";
    dc.SelectFont(&rowNumberFont);

    firstListRow = std::clamp(firstListRow, 0, kSegmentListSize - 1);
    int filled = 0;
    int L = 1;  // text lines used, the filter line first
    if (segListTier[firstListRow] < nLabelTiers && 2 * h <= editHeight - 10) {
        for (int r = 0; r < kEditRows; ++r) {
            const int e = firstListRow + r;
            if (e >= segListCount) break;
            const int tierIndex = segListTier[e];
            const int j = segListSeg[e];
            if (!TierExists(tierIndex) || j < 0 || j >= labelTiers[tierIndex].nLabels) break;
            const LabelTier& tier = labelTiers[tierIndex];
            const int y = layoutY + h * L;
            const auto cells = rowCells(r);
            const std::string* texts[kCellsPerRow] = {&tier.text1[j], &tier.text2[j]};
            for (int k = 0; k < 5; ++k) texts[k + 2] = &tier.labelColumns[j][k + 1];
            for (int k = 0; k < kCellsPerRow; ++k) {
                cells[k]->MoveWindow(cellX(k), y, cellWidth(k), h - 2);
                cells[k]->SetWindowText(*texts[k]);
            }
            int n = 1;
            if (editLines > 0) {
                for (ui::RichEdit* c : cells) n = std::max(n, c->GetLineCount());
                if (editLines >= 2 && n > editLines) n = editLines;
            }
            L += n;
            if (L * h > editHeight - 10) break;  // this row does not fit
            if (editLines > 0 && n > 1) {
                for (int k = 0; k < kCellsPerRow; ++k)
                    cells[k]->MoveWindow(cellX(k), y, cellWidth(k), n * h - 2);
            }
            lastListRow = r;
            filled = r + 1;

            char number[16];
            std::snprintf(number, sizeof number, "%d", j + 1);
            dc.TextOut(j + 1 >= 10000 ? 3 : 10, y + 2, number);
            dc.SelectPen(&penBackground);
            dc.MoveTo(10, y - 1);
            dc.LineTo(W - 20, y - 1);
            if (tier.labelColumns[j][1] == "ts") {
                dc.SelectPen(&penBlack1);
                dc.MoveTo(10, y - 1);
                dc.LineTo(W - 20, y - 1);
            }
            dc.SelectPen(&penBlack1);

            const bool selected = e == selectedSegment;
            const int colourRow = multiLabelMode != 0 ? std::min(tierIndex, 6) : 6;
            const gdi::Colour back = kTierColours[colourRow][selected ? 0 : 1];
            for (ui::RichEdit* c : cells) c->SetBackColour(back);

            if ((L + n) * h > editHeight - 10) break;
        }
    }
    // Rows not filled by this paint are hidden, also those an earlier paint filled.
    hideRowsFrom(filled);

    ui::ScrollInfo info{0, segListCount, std::max(lastListRow + 1, 1), firstListRow};
    editScrollBar.SetScrollInfo(info);
    editScrollBar.MoveWindow(W - 25, layoutY, 20, editHeight - 10);
    if (filled == 0 || selectedSegment < firstListRow ||
        selectedSegment > firstListRow + lastListRow) {
        if (selectedSegment != kNoSegmentKeepFocus) focusSink.SetFocus();
    } else {
        const int row = selectedSegment - firstListRow;
        const int column = std::clamp(editColumn, 0, kCellsPerRow - 1);
        ui::RichEdit* cell = rowCells(row)[column];
        if (column >= 2 || editSelStart >= 0) cell->SetSelChars(editSelStart, editSelEnd);
        cell->SetFocus();
    }
}

}  // namespace kelvora
