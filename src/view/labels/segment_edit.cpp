// F8 and F10: the selection becomes a segment of the current tier, or the
// selected segment (or every segment inside the selection) is deleted; and
// the original-recording fields of a new segment of a derived tier.
#include "view/labels/segment_edit.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "array/core/mic_array.h"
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
#include "view/window/kelvora_view.h"
#include "view/window/view_coordinates.h"

namespace kelvora {

namespace {

constexpr char kNoTierText[] = "Open a label file of create a new label file first.";
// Deletion takes the segments inside the selection with this much room, s.
constexpr double kDeleteTolerance = 0.001;
// A tier name that begins with a time stamp and a channel ("20240102-101500-000-c02...").
constexpr size_t kStampedChannelAt = 19;
constexpr size_t kStampedChannelLength = 23;

DisplayRecord CurrentSignal() {
    return ShownRecord(CurrentRecordIndex());
}

bool TierOpen(int t) {
    return t >= 0 && t < std::min(nLabelTiers, kLabelTierCount);
}

// The file base of a segment inserted into `tier`.
std::string InsertedFileBase(const LabelTier& tier) {
    const std::string& name = tier.baseName;
    if (name.size() >= kStampedChannelLength && name.compare(kStampedChannelAt, 2, "-c") == 0) {
        return name.substr(0, kStampedChannelLength);
    }
    std::string arrays = ArrayChannelFileBase(nSignal);
    if (!arrays.empty()) return arrays;
    return tier.nLabels == 0 ? ShownRecord(0).wavBase : CurrentSignal().wavBase;
}

// Where a segment starting at sample `start` goes in the tier: before the
// first one that starts later, a start equal to the first's counting as after it.
int InsertPosition(const LabelTier& tier, int start, float fs) {
    const int n = tier.nLabels;
    if (n == 0 || start < TimeToSample(tier.ti[0], fs)) return 0;
    if (start > TimeToSample(tier.tf[n - 1], fs)) return n;
    int pos = 1;
    for (int k = 0; k < n; ++k) {
        if (TimeToSample(tier.ti[k], fs) < start) pos = k + 1;
    }
    return pos;
}

}  // namespace

bool TierTakesLabelAt(const LabelTier& tier, int index) {
    return index >= 0 && index < tier.capacity - 1 && tier.nLabels < tier.capacity;
}

std::string ArrayChannelFileBase(int signal) {
    if (numArrays <= 0 || curArray < 0 || curArray >= kMicArrays) return {};
    const MicArray& array = myMicArray[curArray];
    std::string folder = array.folder;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    char channel[16];
    std::snprintf(channel, sizeof channel, "-c%02d", signal);
    return folder + "/" + array.baseName.substr(0, 8) + "/" + array.baseName + channel;
}

void CKelvoraView::OnInsertSegment() {
    if (nLabelTiers <= 0 || !TierOpen(curLabelTier)) {
        ui::MessageBox(kNoTierText);
        return;
    }
    const float fs = ShownRecord(0).sampfreq;
    int start = selection.start;
    int end = selection.end;
    if (playContinuous == 1 && playing == 1) {
        // The second before the play cursor.
        end = cursorSample;
        start = std::max(cursorSample - RoundHalfAway(fs), 0);
    }
    if (start >= end || fs <= 0.0f) return;

    LabelTier& tier = labelTiers[curLabelTier];
    const int pos = InsertPosition(tier, start, fs);
    // A tier that cannot take the segment stays as it is, unsaved copies too.
    if (!TierTakesLabelAt(tier, pos)) return;
    kanaBuffer.clear();
    const bool wasEmpty = tier.nLabels == 0;
    tier.InsertLabel(static_cast<float>(start) / fs, static_cast<float>(end) / fs, pos,
                     InsertedFileBase(tier));
    SetOriginalSegmentFields(pos);
    if (showRobotTalking == 1)
        tier.text1[pos].assign(1, '-');  // assign(1, c): GCC 12 warns falsely on = "-"

    if (playContinuous == 1) {
        selectedSegment = pos;
    } else {
        if (wasEmpty) firstListRow = 0;
        BuildSegmentList(*this);
        for (int j = 0; j < segListCount; ++j) {
            if (segListTier[j] == curLabelTier && segListSeg[j] == pos) {
                selectedSegment = j;
                firstListRow = std::max(j - 1, 0);
                break;
            }
        }
    }
    editColumn = 0;
    redrawAll = 1;
    backupPending = 1;
    tier.modified = 1;
    BackupLabelTier(*this, curLabelTier, pos, "insert");
    DrawEditPanels();
    paintReason = kPaintSegmentInserted;
    DrawPanels();
}

void OnDeleteSegment(CKelvoraView& view) {
    if (nLabelTiers <= 0 || !TierOpen(curLabelTier) || view.selection.start > view.selection.end)
        return;
    const DisplayRecord rec = CurrentSignal();
    const float fsN = rec.sampfreq;
    if (fsN <= 0.0f) return;

    // The selected segment's span in samples (-1, -1 for none).
    int a = -1;
    int b = -1;
    int selTier = -1;
    int selSeg = -1;
    if (view.selectedSegment >= 0 && view.selectedSegment < kNoSegmentKeepFocus &&
        view.selectedSegment < segListCount) {
        selTier = segListTier[view.selectedSegment];
        selSeg = segListSeg[view.selectedSegment];
        if (TierOpen(selTier) && selSeg >= 0 && selSeg < labelTiers[selTier].nLabels) {
            const LabelTier& t = labelTiers[selTier];
            a = std::max(TimeToSample(t.ti[selSeg], fsN), 0);
            b = t.tf[selSeg] < 0.0f ? rec.nstotal - 1 : TimeToSample(t.tf[selSeg], fsN);
        }
    }

    if (view.selection.start == a && view.selection.end == b) {
        if (ui::MessageBox(text::Utf8ToCp932("この区間を削除していいですか？"), ui::kMbYesNo) ==
            ui::kIdNo)
            return;
        LabelTier& tier = labelTiers[selTier];
        tier.DeleteLabel(selSeg);
        view.backupPending = 1;
        tier.modified = 1;
        BackupLabelTier(view, selTier, selSeg, "delete");
        lastSelectedSegment = view.selectedSegment;
        view.selectedSegment = kNoSegment;
        view.DrawEditPanels();
        view.paintReason = kPaintSegmentDeleted;
        view.redrawAll = 1;
        view.DrawPanels();
        view.cellFocused = 1;
        return;
    }

    LabelTier& tier = labelTiers[curLabelTier];
    const double from = view.selection.start / static_cast<double>(fsN) - kDeleteTolerance;
    const double to = view.selection.end / static_cast<double>(fsN) + kDeleteTolerance;
    auto inside = [&](int i) { return tier.ti[i] >= from && tier.tf[i] <= to; };
    int n = 0;
    for (int i = 0; i < tier.nLabels; ++i) n += inside(i) ? 1 : 0;
    if (n == 0) return;
    char count[32];
    std::snprintf(count, sizeof count, "%d", n);
    const std::string question = tier.baseName + "\n" + text::Utf8ToCp932("選択内の ") + count +
                                 text::Utf8ToCp932("個のセグメントをすべて削除しますか？");
    if (ui::MessageBox(question, ui::kMbYesNo) == ui::kIdNo) return;
    for (int i = 0; i < tier.nLabels;) {
        if (inside(i)) {
            tier.DeleteLabel(i);
        } else {
            ++i;
        }
    }
    view.backupPending = 1;
    tier.modified = 1;
    BackupLabelTier(view, curLabelTier, 0, "delete");
    // Without a selected segment the arrows have no entry to return to.
    lastSelectedSegment = view.selectedSegment >= 0 && view.selectedSegment < kNoSegmentKeepFocus
                              ? view.selectedSegment - n
                              : -1;
    view.selectedSegment = kNoSegment;
    view.DrawEditPanels();
    view.paintReason = kPaintSegmentDeleted;
    view.redrawAll = 1;
    view.DrawPanels();
}

void CKelvoraView::SetOriginalSegmentFields(int i) {
    if (labelOriginalSegmentMode == 0 || curLabelTier == 0 || !TierOpen(curLabelTier)) return;
    const LabelTier& t0 = labelTiers[0];
    LabelTier& tier = labelTiers[curLabelTier];
    if (t0.nLabels <= 0 || i < 0 || i >= tier.nLabels) return;
    for (int j = 0; j < t0.nLabels; ++j) {
        if (t0.ti[j] <= tier.ti[i] && tier.tf[i] <= t0.tf[j]) {
            // The segment keeps its offset inside the tier-0 segment.
            const double shift = t0.orig_ti[j] - static_cast<double>(t0.ti[j]);
            tier.orig_filebase[i] = t0.orig_filebase[j];
            tier.orig_ti[i] = static_cast<double>(tier.ti[i]) + shift;
            tier.orig_tf[i] = static_cast<double>(tier.tf[i]) + shift;
            return;
        }
    }
}

}  // namespace kelvora
