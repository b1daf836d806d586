// The array engine's background-noise thread: it follows the received audio
// hop by hop, advancing `processedCounter`, and on request ("BGMS ON" sets
// bgmsState 1) estimates every channel's noise power spectrum over 301 hops
// (or until "BGMS OFF" turns the state to 2), writes "noisespectrum.txt" to
// the working folder and stores the means in arrayNoiseSuppressor's noise
// table (bgmsState 3).
//
//   NoiseEstimate e;
//   BeginNoiseConnection(s, e);                  // at every audio connection
//   while (connected) if (!NoiseEstimateStep(s, e)) wait;
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_socket.h"

namespace kelvora {

constexpr int kNoiseEstimateFrames = 301;  // frames of one estimate (about 3 s)

// One connection's estimation state.
struct NoiseEstimate {
    int state = 0;          // this thread's view of bgmsState
    int frames = 0;         // k: frames accumulated
    int position = 0;       // ring position of the next frame's centre
    bool firstHop = true;   // processedCounter moves from the second hop on
    FILE* debug = nullptr;  // "debug_bgnsupression.txt" with "[debug]" 6
    // Per channel (up to NoiseSuppressor::kBnsChannels), 512 summed powers.
    std::vector<double> accumulators =
        std::vector<double>(NoiseSuppressor::kBnsChannels * NoiseSuppressor::kBins, 0.0);
    std::array<double, NoiseSuppressor::kFrameLength> frame{};
};

// Step 3.1: bgmsState 1, or 3 with a loaded table; k and the position 0.
void BeginNoiseConnection(ArraySocket& s, NoiseEstimate& e);

// One hop when 320 received samples lie ahead of the position: accumulate,
// complete, advance. False (after taking bgmsState anew) when they do not.
bool NoiseEstimateStep(ArraySocket& s, NoiseEstimate& e);

// Writes "noisespectrum.txt" at `path`: the channel header and one line per
// bin of the frequency and `channels` mean powers (`means` per channel, 512
// each). False when the file cannot be created.
bool WriteNoiseSpectrum(const std::string& path, int channels, double sampleRate,
                        const std::vector<double>& means);

// The thread body, started with separation channels.
void BackgroundNoiseThread();

}  // namespace kelvora
