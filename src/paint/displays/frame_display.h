// The frame analysis display at the cursor: the frame centred on the cursor
// sample is analysed on the display analysis (displayAnalysis, mode 1) and
// shown in three boxes of 150 px beneath the panels, from right to left:
//   A (slot 28)  residual and band autocorrelations, the voicing limit and
//                the first candidate lag;
//   B (slot 29)  the spectrum with its LPC, cepstral and long-term envelopes,
//                the speech-rate modulation spectrum, the band harmonicities
//                and the MUSIC band lines of array 0;
//   C (slot 30)  the frame's waveform, one or two channels;
// and, with microphone arrays, array 0's eigenvalues in slot 31, where the
// vowel map may be drawn over them. It also writes value boxes 1613 to 1616
// and the record's analysis window length from spin 1410.
//
//   view.displaysTop = top;                       // the cursor displays' area
//   if (DrawFrameDisplay(view, myFeatExtr[r], cursorSample) && rec.options.f0candState != 0)
//       DrawVowelMap(view, cursorSample / rec.frameshift);
#pragma once

#include "paint/state/panel_view.h"

namespace kelvora {

struct FeatExtr;

// Sets slots 28 to 31 below displaysTop from the client rectangle and the
// waveform's width, and layoutY to displaysTop + 160. With the lip panel
// shown, slot 28 is the 150 px box the face landmarks use.
void SetFrameDisplaySlots(ViewState& v);

// Analyses record `rec` at cursor sample p and, while the frame switch is on,
// draws the boxes. False when the switch is off (then neither the boxes nor
// the vowel map are drawn).
bool DrawFrameDisplay(PanelView& v, FeatExtr& rec, int p);

}  // namespace kelvora
