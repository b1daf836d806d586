#include "speechfiles/transcript_units.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_tags.h"

namespace kelvora {

namespace {

// Counters of bytes left out of a merged unit: text1, text2, label1 to label5.
struct LostBytes {
    std::array<long, 7> bytes{};

    void Reset() { bytes.fill(0); }
    long Texts() const { return bytes[0] + bytes[1]; }
};

// How the separator of a label column is written.
enum class ColumnSeparator { kAlways, kWhenNotEmpty };

// The pause between label i - 1 and label i in ms, rounded half away from zero.
long PauseMs(const LabelTier& t, int i) {
    double ms = (static_cast<double>(t.ti[i]) - t.tf[i - 1]) * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) > 1e12) return ms < 0 ? -1000000000L : 1000000000L;
    return std::lround(ms);
}

bool IsNonLexical(const LabelTier& t, int i, const TranscriptTagTables& tags) {
    const std::string& text = t.text1[i];
    if (IsOneOf(text, tags.nonLexicalTags)) return true;
    if (IsOneOf(t.labelColumns[i][2], tags.nonLexicalCodes)) return true;
    // A laughed syllable such as "(あは)<笑>".
    return text.find(tags.laugh) != std::string::npos &&
           StartsWithAnyTag(text, 0, tags.laughterSyllableStarts) != nullptr;
}

bool IsLaughter(const LabelTier& t, int i, const TranscriptTagTables& tags) {
    const std::string& text = t.text1[i];
    return text.find(tags.laugh) != std::string::npos || IsOneOf(text, tags.laughterTags);
}

// Appends separator and addition to a cell unless the result would pass `limit`
// bytes; a left-out addition counts its length in `lost`.
void AppendWithin(std::string& cell, std::string_view separator, const std::string& addition,
                  size_t limit, long& lost) {
    if (cell.size() + separator.size() + addition.size() > limit) {
        lost += static_cast<long>(addition.size());
        return;
    }
    cell += separator;
    cell += addition;
}

// Appends label i to label i - 1, records the losses on it and deletes label i.
void MergeIntoPrevious(LabelTier& t, int i, long pauseMs, ColumnSeparator columns, LostBytes& lost,
                       long& totalLost) {
    int p = i - 1;
    // Touching labels are joined by "/", labels with a pause between them by
    // "<sp>" (texts) and "/" (label columns), overlapping ones by nothing.
    std::string_view textSeparator = pauseMs == 0 ? "/" : pauseMs > 0 ? "<sp>" : "";
    std::string_view columnSeparator = pauseMs >= 0 ? "/" : "";
    long before = lost.Texts();
    AppendWithin(t.text1[p], textSeparator, t.text1[i], kLabelTextMax, lost.bytes[0]);
    AppendWithin(t.text2[p], textSeparator, t.text2[i], kLabelTextMax, lost.bytes[1]);
    totalLost += lost.Texts() - before;
    for (int k = 1; k < kLabelColumnCount; ++k) {
        std::string& column = t.labelColumns[p][k];
        bool separate = columns == ColumnSeparator::kAlways || !column.empty();
        AppendWithin(column, separate ? columnSeparator : std::string_view(), t.labelColumns[i][k],
                     kLabelColumnMax, lost.bytes[1 + k]);
    }
    t.tf[p] = t.tf[i];
    t.orig_tf[p] = t.orig_tf[i];
    t.DeleteLabel(i);

    if (lost.bytes[0] > 0) t.orig_ti[p] = static_cast<double>(lost.bytes[0]);
    if (lost.bytes[1] > 0) t.orig_tf[p] = static_cast<double>(lost.bytes[1]);
    for (int k = 1; k < kLabelColumnCount; ++k) {
        long n = lost.bytes[1 + k];
        if (n <= 0) continue;
        std::string entry = std::to_string(n) + ";";
        if (t.orig_filebase[p].size() + entry.size() <= kFileBaseMax) t.orig_filebase[p] += entry;
    }
}

int ClampToInt(long n) {
    return n > 0x7FFFFFFFL ? 0x7FFFFFFF : static_cast<int>(n);
}

}  // namespace

int BuildIpuLabels() {
    LabelTier& t = labelTiers[0];
    const TranscriptTagTables& tags = TranscriptTags();
    LostBytes lost;
    long totalLost = 0;
    int i = 1;
    while (i < t.nLabels) {
        long pause = PauseMs(t, i);
        bool lexical = !IsNonLexical(t, i - 1, tags) && !IsNonLexical(t, i, tags);
        if (lexical && pause < 1000) {
            MergeIntoPrevious(t, i, pause, ColumnSeparator::kAlways, lost, totalLost);
            continue;  // the next label now stands at index i
        }
        if (lexical) lost.Reset();
        ++i;
    }
    return ClampToInt(totalLost);
}

int BuildLaughterLabels() {
    LabelTier& t = labelTiers[0];
    const TranscriptTagTables& tags = TranscriptTags();
    LostBytes lost;
    long totalLost = 0;
    int run = t.nLabels > 0 && IsLaughter(t, 0, tags) ? 1 : 0;
    int i = 1;
    while (i < t.nLabels) {
        long pause = PauseMs(t, i);
        if (pause > 1500) run = 0;
        if (pause >= 1500) lost.Reset();
        if (IsLaughter(t, i, tags)) {
            ++run;
        } else if (IsOneOf(t.text1[i], tags.inhalationTags)) {
            if (run > 0) ++run;
        } else {
            run = 0;
            ++i;
            continue;
        }
        if (run >= 2 && pause < 1500) {
            MergeIntoPrevious(t, i, pause, ColumnSeparator::kWhenNotEmpty, lost, totalLost);
            continue;
        }
        ++i;
    }
    return ClampToInt(totalLost);
}

}  // namespace kelvora
