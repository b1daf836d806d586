// The results of the online segment analysis (RecSound::ProcessSegment):
// what the analysis leaves in the record's prosody block is published into
// the utterance slot, its result line and the engine's last label.
//
//   r.ProcessSegment(slot);                 // analyses, then publishes:
//   PublishSegmentResult(r, rec, slot, s, e);
//
// Both run on the engine's analysis record with analysisMutex held.
#pragma once

#include <array>
#include <cstdint>

namespace kelvora {

struct FeatExtr;
struct RecSound;
struct SegmentProsody;

// The label's feature columns 1 to 9 of a segment: the first part's average,
// target and slope, the last-but-one target, the slope again, the second
// part's average, target and slope, and the F0 before the segment.
constexpr int kSegmentColumns = 9;
std::array<int16_t, kSegmentColumns> SegmentFeatureColumns(const SegmentProsody& p);

// A measure x 100 as a feature column: rounded half away from zero, -10000
// (missing) kept, limited to 16 bits.
int16_t FeatureColumnValue(float measure);

// Publishes the segment analysed on frames s..e (the utterance's bounds; the
// record's segment bounds hold the refined ones) into utterance slot `slot`,
// the result line sent to an fsync peer, and the last label of the engine's
// tier. Result strings that came out empty are "-".
void PublishSegmentResult(RecSound& r, FeatExtr& rec, int slot, int s, int e);

}  // namespace kelvora
