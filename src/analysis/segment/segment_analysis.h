// Segment-level analysis of an analysis record: the F0 contour of a segment,
// its voice quality, and the rule-based labels of short non-lexical
// utterances (back-channels, fillers, exclamations). The three run in this
// order on one record and leave their results in the record's `prosody`
// block (segment_prosody.h):
//
//   rec.prosody.segStart = ...; rec.prosody.segEnd = ...;   // the label's last syllable
//   AnalyzeSegmentF0(rec, startFrame, endFrame, rec.options.estimateLastSyll);
//   AnalyzeSegmentVoiceQuality(rec, startFrame, endFrame);
//   LabelNonLexicalUtterance(rec);
//
// Frames are 0-based indices into the record's frame tracks, which must be
// sized for rec.nframes (ResizeFrameArrays). None of these routines locks the
// record: one thread analyses a record at a time.
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

struct FeatExtr;
struct LabelTier;
struct SegmentProsody;

// Mode of AnalyzeSegmentF0: 1 measures the last syllable of the segment; any
// other value the whole segment, trimmed to its loud part, with frame indices
// that wrap at nframes (a segment of a circular frame store may end before it
// starts).
constexpr int kLastSyllableMode = 1;

// Measures the F0 contour of frames startFrame..endFrame (endFrame is the
// segment's last frame): levels, targets and slopes of the whole part and of
// each half, the slope of the beginning, the steepest fall and rise, the F0 of
// the stretch before the part, reset and movements, and tone_text. In
// last-syllable mode it also rewrites spectralChange over the segment.
// Returns at once, changing nothing, when startFrame is negative or not below
// nframes, when endFrame is negative or above nframes, or when the tracks are
// not sized for nframes.
void AnalyzeSegmentF0(FeatExtr& rec, int startFrame, int endFrame, int mode);

// Power, F0 statistics, runs of aspirated, fry, aperiodic, pressed and
// periodic frames, voice-quality means and formant medians of frames
// startFrame..endFrame-1. Rewrites breathpow, aspirationFlags and (-1000 on
// quiet frames) bestLobeWidth over those frames. Returns at once, changing
// nothing, when endFrame is not after startFrame, when startFrame is negative,
// when endFrame is above nframes, or when the tracks are not sized for nframes.
void AnalyzeSegmentVoiceQuality(FeatExtr& rec, int startFrame, int endFrame);

// The duration class, F0-movement codes, voice-quality letters and intention
// label (Shift_JIS) of the record's last segment, from its prosody block.
void LabelNonLexicalUtterance(FeatExtr& rec);

// The intention rule (1..31) that applies to a segment's results, and the
// label text of a rule as Shift_JIS bytes (empty for a number outside 1..31).
int IntentionRule(const SegmentProsody& p);
std::string_view IntentionText(int rule);

// Runs the three analyses once per label of `tier` on this record and stores
// the results in the label's feature and string columns. Does not set the
// tier's modified flag.
void ExtractSegmentFeatures(FeatExtr& rec, LabelTier& tier);

// The same over the current label tier; nothing without one.
void ExtractSegmentFeatures(FeatExtr& rec);

// Fills label i of `target` with label i of `current`: its copies, its last
// syllable's text and, for labels with a first text, its last syllable's
// times measured on `rec`. Writes nothing when `target` holds fewer than
// current.nLabels labels of capacity.
void ProcessLastSyllableTones(FeatExtr& rec, const LabelTier& current, LabelTier& target);

// The same on analysis record 0, from the current tier into the tier after
// it, which the caller created; nothing when the current tier is the last.
void ProcessLastSyllableTones();

// The last syllable's text of a label: the last three double-byte characters
// of `text` (with a trailing full-width question mark or right parenthesis
// kept), or the last five bytes of a text that ends in a single-byte
// character; empty when `text` is too short.
std::string LastSyllableText(std::string_view text);

}  // namespace kelvora
