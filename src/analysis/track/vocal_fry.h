// Vocal-fry (creaky voice) detector. It looks for sharp peaks in the 2 ms
// sub-frame power of the 100-1500 Hz band, checks each against its frame's
// periodicity and spectrum, compares the band waveform around it with the
// waveform around earlier peaks, and joins similar peaks close together into
// fry regions:
//
//   DetectVocalFry(rec, 0, rec.nstotal / rec.frameshift - 1);
//   bool fry = (rec.vfflags[5 * frame] & kFryBits) != 0;
//
// A frame has five sub-frames of frameshift / 5 samples; sub-frame k belongs
// to frame k / 5 and is centred on sample s k - frameshift / 2 + s / 2.
#pragma once

#include <cstdint>

namespace kelvora {

struct FeatExtr;

// Bits of vfflags.
constexpr int16_t kFryPulse = 0x0001;         // peak with a large enough rise and fall
constexpr int16_t kFryRejectedPeak = 0x0002;  // local maximum with too small a rise or fall
constexpr int16_t kFrySimilarPulse = 0x0010;  // pulse similar to an earlier pulse
constexpr int16_t kFryRegion = 0x0100;
constexpr int16_t kFryLowPower = 0x0400;    // pulse in a frame with reliability code 1
constexpr int16_t kFryPeriodic = 0x2000;    // pulse in a periodic frame
constexpr int16_t kFryDissimilar = 0x4000;  // similar to no earlier pulse
constexpr int16_t kFryHighBand = static_cast<int16_t>(0x8000);  // high band above the sonorant band
constexpr int16_t kFryBits = 0x03f0;        // a sub-frame with any of these is a fry sub-frame
constexpr uint16_t kFryExcluding = 0xfc00;  // bits that keep a pulse from being a fry pulse

// A search that ran ahead over the whole signal (fry_pulse_search.h).
struct PulseSimilarities;

// Flags the sub-frames of frames startFrame..endFrame in vfflags, writes the
// best pulse similarity x 100 into ips and gives fry frames reliability code
// 10. Nothing happens when endFrame - startFrame is below 3 or endFrame is
// negative; startFrame below 0 counts as 0 and endFrame is lowered to the last
// whole frame. Stores the sub-frame length and the sub-frame and frame
// durations in the record's work area. With `known`, found on this record's
// present sub-frame powers and band signal (fry_similarity_follower.h), or
// with the similarities the record kept from its extraction, a range from
// frame 0 takes the pulse similarities from them and reads no band signal;
// other ranges, or other settings, search as without them, on the band signal
// computed again when it was given back (fry_band_signal.h).
void DetectVocalFry(FeatExtr& rec, int startFrame, int endFrame,
                    const PulseSimilarities* known = nullptr);

}  // namespace kelvora
