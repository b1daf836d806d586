/*
 * Copies label columns between two tiers by matching segments in time. ReflectLabels does the
 * matching in one forward pass, which needs both tiers in time order. The batch job feeds it pairs
 * of files through labelTiers[0] and labelTiers[1], replacing what those tiers held.
 */
#include "batch/label_reflection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "batch/batch_lists.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr size_t kFolderLines = 3;  // source, target and output folders

// b to d is the target, e to f the source. Segments that merely touch do not overlap: 1-2 against
// 2-3 is false.
bool Overlaps(float b, float d, float e, float f) {
    return (e <= b && b < f) || (e < d && d <= f) || (b <= e && d >= f);
}

void CopyLabels(const LabelTier& source, int k, LabelTier& target, int j) {
    for (int c = 1; c < kLabelColumnCount; ++c) {
        std::string& label = target.labelColumns[j][c];
        if (!label.empty()) label += '/';
        label += source.labelColumns[k][c];
    }
}

}  // namespace

void ReflectLabels(const LabelTier& source, LabelTier& target) {
    // Counts are capped at the capacity, so the indices stay inside the columns.
    const int n = std::min(source.nLabels, source.capacity);
    const int m = std::min(target.nLabels, target.capacity);
    int i = 0;
    for (int j = 0; j < m; ++j) {
        // Cleared before any `continue`, so a target without a match ends up empty.
        for (int c = 1; c < kLabelColumnCount; ++c) target.labelColumns[j][c].clear();
        const float b = target.ti[j];
        const float d = target.tf[j];
        while (i < n && b >= source.tf[i]) ++i;
        if (i >= n) continue;
        // c is the end of source i. For sources 0-1 and 1-3 and a target 0.8-1.6, 0.6 s lie after
        // c and 0.2 s before it, so the second source is chosen; a tie keeps the first. The choice
        // goes into k and leaves i alone, so the next target is judged afresh.
        const float c = source.tf[i];
        // More of the target after this source's end: the next source.
        const int k = d - c > c - b ? i + 1 : i;
        if (k >= n) continue;
        if (Overlaps(b, d, source.ti[k], source.tf[k])) CopyLabels(source, k, target, j);
    }
}

int ReflectSegmentLabels(int targetTier) {
    // Tier 0 is refused because its labels would be cleared before they could be copied.
    if (targetTier <= 0 || targetTier >= kLabelTierCount) return -1;
    ReflectLabels(labelTiers[0], labelTiers[targetTier]);
    return 0;
}

int ReflectSegmentLabelsBatch(BatchJob& job) {
    std::vector<std::string> lines;
    if (!ReadListLines(job.list, lines)) return -1;
    std::string folders[kFolderLines];
    for (size_t f = 0; f < kFolderLines && f < lines.size(); ++f)
        folders[f] = WithFolderSeparator(TextBeforeTab(lines[f]));
    LabelTier& source = labelTiers[0];
    LabelTier& target = labelTiers[1];
    for (size_t i = kFolderLines; i < lines.size(); ++i) {
        ReportEntry(job, i - kFolderLines + 1, lines.size() - kFolderLines);
        if (lines[i][0] == '#') continue;
        std::vector<std::string> cells = SplitTabRow(lines[i]);
        cells.resize(std::max<size_t>(cells.size(), 3));
        if (cells[2].empty()) continue;  // nowhere to write
        if (source.ReadLabelFile(folders[0] + cells[0], 0, 0.0) != 0) continue;
        if (target.ReadLabelFile(folders[1] + cells[1], 0, 0.0) != 0) continue;
        ReflectLabels(source, target);
        std::string out = folders[2] + cells[2];
        target.WriteCtrFile(out, 0, 0);
    }
    source.Free();
    target.Free();
    return 0;
}

}  // namespace kelvora
