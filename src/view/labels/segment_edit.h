// Segment editing of the label tiers from the keyboard and the pointer: F8
// inserts the selection as a segment, F10 deletes segments (segment_edit.cpp),
// and a Shift+click in the current tier's row merges two segments at their
// boundary or splits one (segment_split.cpp). The text rules of merging and
// splitting are free functions here so that they can be tried on their own.
//
//   view.OnInsertSegment();                  // F8
//   ShiftClickTier(view, x, y);               // Shift + left press
//   std::string a = "(ab", b = "cd)<x>";
//   RepairSplitTags(a, b);                   // a "(ab)<x>", b "(cd)<x>"
#pragma once

#include <string>

namespace kelvora {

class CKelvoraView;

struct LabelTier;

// True when the tier takes a new label at `index` (the tier's own insertion
// refuses a negative index, one not below capacity - 1, and a full tier).
bool TierTakesLabelAt(const LabelTier& tier, int index);

// The file base of segments cut from array recordings:
// "<folder>/<day>/<name>-cNN" of the current array's channel files and
// signal `signal` (1-based); "" when no array is loaded.
std::string ArrayChannelFileBase(int signal);

// Merging segment texts a + b: when b begins with "(" and a ends with b's
// closing part (from the ")" after that "(" up to and including the next ">"),
// a loses that closing part and b its "(", so that the join holds one pair.
// Then b is appended to a.
void JoinSegmentTexts(std::string& a, const std::string& b);

// After a text was cut into first and second: every ")" of second without its
// "(" gets a "(" at second's front, and its closing part (through the next
// ">") is appended to first, so that each half is a whole tag.
void RepairSplitTags(std::string& first, std::string& second);

// The byte offset of character `chars` of a Shift_JIS text (a byte whose high
// nibble is 8, 9, E or F begins a two-byte character); the text's length when
// it holds fewer characters.
size_t CharPosToBytePos(const std::string& text, int chars);

void OnDeleteSegment(CKelvoraView& view);

}  // namespace kelvora
