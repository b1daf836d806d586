// The analysis geometry of a signal: its sampling rate and the LPC order,
// frame shift and frame length derived from it. Each analysis record holds
// one (FeatExtr derives from it, so rec.sampfreq, rec.frameshift, ... read it),
// written only by SetAnalysisGeometry and SetAnalysisLpcOrder (feat_extr.h).
// The record's frame-analysis work area reads the same one through its
// `geometry` pointer and keeps no copy:
//
//   SetAnalysisGeometry(rec, 22050.0f);          // lpcorder 25, frameshift 220, ...
//   int p = rec.analysis.geometry->lpcorder;     // the same value as rec.lpcorder
#pragma once

namespace kelvora {

constexpr int kDefaultLpcOrder = 19;  // the order at 16 kHz, and of a bad setting

struct AnalysisGeometry {
    float sampfreq = 16000.0f;          // Hz
    short lpcorder = kDefaultLpcOrder;  // p: LPC order of the frame analysis
    short frameshift = 160;             // samples (10 ms)
    short framelength = 512;            // samples
    short framelength2 = 512;           // copy read by the microphone-array code
    short halfframelength = 256;        // samples
};

// The geometry a stand-alone work area reads until its owner points it at one.
inline constexpr AnalysisGeometry kDefaultAnalysisGeometry{};

}  // namespace kelvora
