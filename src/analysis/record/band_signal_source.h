// What a record keeps of the pass that wrote its band signal (lowBandWave)
// once the band signal's pages are given back: which pass it was (the frame
// loop or the sub-band pass, whose values differ), the work area it ran in and
// the geometry it read. Any frame's stretch of the band signal can so be
// computed again with the very values the pass stored, even after the
// record's settings have moved on (RestoreBandSignal,
// analysis/extract/frame_extraction.h):
//
//   rec.bandSignalSource = std::make_shared<BandSignalSource>(
//       BandSignalPass::kFrameLoop, rec.analysis, rec, frames, n);
//   RestoreBandSignal(rec, *rec.bandSignalSource, first, end);
#pragma once

#include "analysis/frame/analysis_geometry.h"
#include "analysis/frame/frame_analysis.h"

namespace kelvora {

// The passes that write a record's band signal.
enum class BandSignalPass {
    kFrameLoop,    // ExtractFrameFeatures: both stages of every frame
    kSubBandPass,  // ComputeSubBands: the spectral stage in mode 5
};

struct BandSignalSource {
    // `work`: a work area with the settings and tables the pass analysed its
    // frames with; frames 0 .. frames-1 of samples 0 .. signalLength-1 were
    // analysed.
    BandSignalSource(BandSignalPass pass, const FrameAnalysis& work, const AnalysisGeometry& g,
                     int frames, int signalLength)
        : pass(pass), geometry(g), analysis(work), frames(frames), signalLength(signalLength) {
        analysis.geometry = &geometry;
    }
    BandSignalSource(const BandSignalSource&) = delete;
    BandSignalSource& operator=(const BandSignalSource&) = delete;

    BandSignalPass pass;
    AnalysisGeometry geometry;
    FrameAnalysis analysis;  // reads `geometry`
    int frames;
    int signalLength;  // samples
};

}  // namespace kelvora
