// The frame-by-frame spectral noise suppressor: a noise power spectrum, a
// single-channel Wiener-type filter against it, and the suppression of
// cross-talk between up to 32 channels, on 512-sample frames at a hop of 160.
//
// This header holds the record's data. Every analysis record embeds one, and
// three more stand alone (batch, array and inter-channel use); the record is
// several megabytes, so instances are global or heap-held and never copied.
// Value-initialising an instance (a global, or `new NoiseSuppressor()`) zeroes
// every buffer; the settings start at their defaults.
#pragma once

#include "dsp/fft.h"

namespace kelvora {

struct NoiseSuppressor {
    static constexpr int kChannels = 32;
    static constexpr int kBins = 512;         // bins of the 512-point transform
    static constexpr int kFrameBuffer = 4096;

    FftTables fft;                            // built by the owner before the first frame
    int noiseFromFile = 0;                    // noise spectra loaded from a file: a reset keeps them
    double frameRe[kFrameBuffer];             // transform work arrays (first 512 used)
    double frameIm[kFrameBuffer];
    double hann192[192];                      // end taper, 96 samples each side
    double hann320[320];                      // weighting of the resynthesised middle
    double wfHistory[kChannels][3][kBins];    // power/3 of the last three frames
    int wfReadIndex[kChannels];
    int wfWriteIndex[kChannels];
    double alpha = 1.0;                       // "[alpha]": noise over-subtraction
    double beta = 0.001;                      // "[beta]": spectral floor
    double gain = 1.0;                        // "[gain]": output gain of the inter-channel callers
    double wfOutput[kChannels][kBins];        // overlap-add buffer of the single-channel filter
    double icsOutput[kChannels][kBins];       // overlap-add buffer of the inter-channel suppression
    double noiseSpectrum[kChannels][kFrameBuffer];  // running sum, then mean (512 used)
    double noiseMax[kChannels][kBins];        // per-bin maximum of the noise power
    double diffSpectrum[kChannels][kBins];    // dB; channel 1: compensation curve
    double wfSmoothed[kChannels][kBins];      // smoothed power of the single-channel filter
    double icsInput[kChannels][kBins];        // current input frames, filled by the caller
    double icsHistory[kChannels][3][kBins];
    double icsSmoothed[kChannels][kBins];
    double coupling[kChannels][kChannels];    // weight of channel j's power in channel c's interference
    double channelLevel[kChannels];
    int active[kChannels];                    // 1: the channel takes part
    int icsFlag[kChannels];
    int noiseFrames[kChannels];               // noise frames accumulated
    double floorDivisor[kChannels];
    int channelTag[kChannels];
    double icsAngle = 20.0;                   // "[ics angle]", degrees
};

}  // namespace kelvora
