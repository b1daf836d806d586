// The prosody line of one analysis frame: 38 comma-separated integers that
// tell a prosody consumer the frame's time, power, F0, voice quality and
// formants and the lip and head motion generated for it. The online engine
// sends it on its prosody link once per frame; robot type 10 takes the same
// line, in a 1460-byte block, as its motion frame.
//
//   ProsodyLineTime t{1700000000, 250};
//   std::string line = BuildProsodyLine(myFeatExtr[0], frame, t, packetId, 1, endFrame);
//   // "1700000000,250,0,<packetId>,1,-10000,-10000,0,<power>,...,<frames left>\n"
//
// Units of the record's tracks: powers in hundredths of a dB, F0 in
// hundredths of a semitone (Hz = 2^((v/100 + 36.37632)/12), 0 or less
// unvoiced), formants as FFT bins of `framelength` points. A source value of
// -10000 is missing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvora {

struct FeatExtr;

// Whole seconds and milliseconds (0..999) of the line's time stamp.
struct ProsodyLineTime {
    int64_t seconds = 0;
    int ms = 0;
};

constexpr int kProsodyFields = 38;

// Fields 9 to 38 of frame `frame` of `rec` (index 0 holds field 9). Fields
// 9 to 37 are clamped to -32768..32767; in fields 27 to 37 a missing source
// takes field 9's value; field 38 is endFrame - frame + 1. A frame outside a
// track reads that track as missing.
std::array<int, kProsodyFields - 8> ProsodyFrameFields(const FeatExtr& rec, int frame,
                                                       int endFrame);

// The whole line, "\n" included: time stamp, 0, packetId, speechActive, the
// constants -10000, -10000 and 0, then ProsodyFrameFields.
std::string BuildProsodyLine(const FeatExtr& rec, int frame, ProsodyLineTime time, int packetId,
                             int speechActive, int endFrame);

// The wall-clock time `now` less `delayFrames` 10-ms frames (a second is
// borrowed while the milliseconds are negative).
ProsodyLineTime DelayedProsodyTime(int64_t nowSeconds, int nowMs, int delayFrames);

}  // namespace kelvora
