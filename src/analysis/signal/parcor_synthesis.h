// The all-pole synthesis filter of an analysed record: its PARCOR tracks turned
// into predictor coefficients frame by frame, and an excitation driven through
// them. The noise resynthesis and the view's resynthesis commands synthesise
// with it; the parameter files use the conversion alone.
//
//   double a[kMaxLpcOrder + 1];
//   ParcorToPredictor(rec, frame, a);        // a[0] = 1, a[1..p]
//
//   std::vector<int> e = ...;                // one excitation value per output sample
//   std::vector<int16_t> y;
//   SynthesizeThroughParcor(rec, e, markStart, markStart, y);
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/lpc.h"

namespace kelvora {

struct FeatExtr;

// Predictor coefficients a[0..p] (a[0] = 1, p = lpcorder) of `frame` from the
// record's PARCOR tracks (k_j = track j / 32768), by the step-up recursion on
// `work`. A frame or a track the record does not hold reads as k = 0.
void ParcorToPredictor(const FeatExtr& rec, int frame, LpcWorkMatrix& work, double* a);
// The same on the record's own LPC work area.
void ParcorToPredictor(FeatExtr& rec, int frame, double* a);

// Drives `excitation` through the record's frame filters into `out` (one
// sample per excitation value):
//   y[n] = e[n] + P,  P = -(a_1 y[n-1] + ... + a_p y[n-p])
// with only the terms n - m >= 0, P rounded half away from zero and y clipped
// to -32768..32767 (a resonant filter must not wrap into clicks). The
// coefficients are renewed at every n where renewOrigin + n is a multiple of
// the frame shift, from frame (frameOrigin + n) / frameshift; before the first
// renewal those of frame frameOrigin / frameshift apply. Empty when the record
// has no frame shift.
void SynthesizeThroughParcor(const FeatExtr& rec, const std::vector<int>& excitation,
                             int renewOrigin, int frameOrigin, std::vector<int16_t>& out);

}  // namespace kelvora
