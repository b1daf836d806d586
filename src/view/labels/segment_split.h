// Merging and splitting segments of the current tier with Shift+click in its
// row (segment_split.cpp); the text rules they use are in segment_edit.h.
#pragma once

#include <cstddef>

namespace kelvora {

class CKelvoraView;

// Shift+click in the current tier's row: merges at a boundary within 5
// pixels after asking, else splits the segment under x.
void ShiftClickTier(CKelvoraView& view, int x, int y);
void MergeWithNextSegment(CKelvoraView& view, int i);  // segment i and i + 1 of the current tier
void SplitSegmentAt(CKelvoraView& view, int s);        // at sample s of the displayed signal
void SelectSplitEntry(CKelvoraView& view, int k);
void SplitTextsAtCaret(CKelvoraView& view, int k, size_t caretByte);

}  // namespace kelvora
