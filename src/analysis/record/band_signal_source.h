// What a record keeps of the frame loop that wrote its band signal
// (lowBandWave) once the band signal's pages are given back: the loop's work
// area and the geometry it read. Any frame's stretch of the band signal can so
// be computed again with the very values the loop stored, even after the
// record's settings have moved on (RestoreBandSignal,
// analysis/extract/frame_extraction.h):
//
//   rec.bandSignalSource = std::make_shared<BandSignalSource>(rec.analysis, rec, frames, n);
//   RestoreBandSignal(rec, *rec.bandSignalSource, first, end);
#pragma once

#include "analysis/frame/analysis_geometry.h"
#include "analysis/frame/frame_analysis.h"

namespace kelvora {

struct BandSignalSource {
    // `loop`: the work area the loop's workers copied (its settings and
    // tables); frames 0 .. frames-1 of samples 0 .. signalLength-1 were
    // analysed.
    BandSignalSource(const FrameAnalysis& loop, const AnalysisGeometry& g, int frames,
                     int signalLength)
        : geometry(g), analysis(loop), frames(frames), signalLength(signalLength) {
        analysis.geometry = &geometry;
    }
    BandSignalSource(const BandSignalSource&) = delete;
    BandSignalSource& operator=(const BandSignalSource&) = delete;

    AnalysisGeometry geometry;
    FrameAnalysis analysis;  // reads `geometry`
    int frames;
    int signalLength;  // samples
};

}  // namespace kelvora
