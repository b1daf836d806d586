// The array engine's background-noise thread and its estimate.
#include "online/arraysocket/array_noise_estimate.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "online/arraysocket/array_audio_client.h"

namespace kelvora {

namespace {

constexpr int kDebugLevelNoise = 6;
constexpr int kHalfFrame = NoiseSuppressor::kFrameLength / 2;
constexpr int kBins = NoiseSuppressor::kBins;
constexpr char kSpectrumFile[] = "noisespectrum.txt";

void SleepHalfMs() {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

// Channels estimated: the received ones, at most the noise table's.
int EstimatedChannels(const ArraySocket& s) {
    return std::min(static_cast<int>(s.rings.size()), NoiseSuppressor::kBnsChannels);
}

// Sets the thread's copy and the shared state together. A command changes just the shared one,
// which NoiseEstimateStep picks up when it has run out of samples.
void SetState(ArraySocket& s, NoiseEstimate& e, int state) {
    e.state = state;
    s.bgmsState = state;
}

// Samples position - 256 .. position + 255 of `ring`, wrapped, as reals.
void TakeFrame(const ArraySocket& s, const std::vector<int16_t>& ring, int position,
               double* frame) {
    // At position 0 the frame starts 256 samples before the end of the ring and runs on across the
    // wrap.
    int p = position - kHalfFrame;
    if (p < 0) p += s.ringLength;
    for (int i = 0; i < NoiseSuppressor::kFrameLength; ++i) {
        frame[i] = ring[static_cast<size_t>(p)];
        if (++p >= s.ringLength) p = 0;
    }
}

void AccumulateFrames(ArraySocket& s, NoiseEstimate& e) {
    NoiseSuppressor& ns = *arrayNoiseSuppressor;
    // The sums are cleared at the first frame of an estimate because CompleteEstimate leaves the
    // previous means in the same array.
    if (e.frames == 0) std::fill(e.accumulators.begin(), e.accumulators.end(), 0.0);
    for (int c = 0; c < EstimatedChannels(s); ++c) {
        TakeFrame(s, s.rings[static_cast<size_t>(c)], e.position, e.frame.data());
        ns.AccumulateNoiseSpectrum(e.frame.data(), e.accumulators.data() + c * kBins);
    }
    if (++e.frames == kNoiseEstimateFrames) SetState(s, e, 2);
}

// State 2: the means go to the file and, when it was written, to the table.
void CompleteEstimate(ArraySocket& s, NoiseEstimate& e) {
    // The state can turn to 2 before a single frame was added. Returning to 0 here avoids a
    // division by zero and leaves the file and the table as they were.
    if (e.frames == 0) {
        SetState(s, e, 0);
        return;
    }
    const int channels = EstimatedChannels(s);
    std::vector<double>& means = e.accumulators;
    // The sums are divided in place, so from here on the accumulators hold means.
    for (int i = 0; i < channels * kBins; ++i) means[static_cast<size_t>(i)] /= e.frames;
    if (WriteNoiseSpectrum(kSpectrumFile, channels, s.sampleRate, means)) {
        NoiseSuppressor& ns = *arrayNoiseSuppressor;
        for (int c = 0; c < channels; ++c)
            std::copy_n(means.begin() + c * kBins, kBins, ns.noiseTable[c]);
    }
    SetState(s, e, 3);
    e.frames = 0;
}

// Step 3.2.4: the position, then (from the second hop) processedCounter.
void Advance(ArraySocket& s, NoiseEstimate& e) {
    e.position += ArraySocket::kHopSamples;
    if (e.position >= s.ringLength) e.position -= s.ringLength;
    // Skipping the first hop keeps processedCounter one hop behind the position: counted from 0,
    // the position is 320 when the counter reaches 160.
    if (e.firstHop) {
        e.firstHop = false;
        return;
    }
    int processed = s.processedCounter.load(std::memory_order_relaxed) + ArraySocket::kHopSamples;
    if (processed >= s.ringLength) processed -= s.ringLength;
    // The release store pairs with the acquire loads of the player and of SoundLocLimit, which
    // take this counter as their limit.
    s.processedCounter.store(processed, std::memory_order_release);
    if (e.debug) {
        const size_t slot = static_cast<size_t>(processed / ArraySocket::kHopSamples);
        std::fprintf(e.debug, "%d\n", PacketLatencyMs(s.slotSeconds[slot], s.slotMillis[slot]));
    }
}

}  // namespace

void BeginNoiseConnection(ArraySocket& s, NoiseEstimate& e) {
    // Without a loaded table the state is 1, so an estimate starts with the connection and needs
    // no command.
    SetState(s, e, arrayNoiseSuppressor->noiseTableLoaded == 1 ? 3 : 1);
    e.frames = 0;
    e.position = 0;
    e.firstHop = true;
}

bool NoiseEstimateStep(ArraySocket& s, NoiseEstimate& e) {
    // In a ring of 16000 with the writer at 100 and the position at 15900, the difference of
    // -15800 becomes 200, which is still too little. The 320 samples required cover the 255 that a
    // frame reads beyond its centre.
    int ahead = s.ringWriteCounter.load(std::memory_order_acquire) - e.position;
    if (ahead < 0) ahead += s.ringLength;
    if (ahead < 2 * ArraySocket::kHopSamples) {
        e.state = s.bgmsState.load();
        return false;
    }
    // Two separate tests let the frame that fills the estimate also complete it within the same
    // step.
    if (e.state == 1) AccumulateFrames(s, e);
    if (e.state == 2) CompleteEstimate(s, e);
    // The position advances in every state, so those who follow processedCounter keep receiving
    // audio when nothing is being estimated.
    Advance(s, e);
    return true;
}

bool WriteNoiseSpectrum(const std::string& path, int channels, double sampleRate,
                        const std::vector<double>& means) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "\t");
    for (int c = 1; c <= channels; ++c) std::fprintf(f, "%d\t", c);
    std::fprintf(f, "\n");
    for (int b = 0; b < kBins; ++b) {
        std::fprintf(f, "%.3f\t", b / static_cast<double>(kBins) * sampleRate);
        // The means lie channel after channel while the file has one line per bin, hence the jump
        // of kBins between columns.
        for (int c = 0; c < channels; ++c)
            std::fprintf(f, "%.3f\t", means[static_cast<size_t>(c * kBins + b)]);
        std::fprintf(f, "\n");
    }
    // Buffered text may reach the disk only at the close, so a full disk can show up here. The
    // caller then leaves the noise table alone.
    return std::fclose(f) == 0;
}

void BackgroundNoiseThread() {
    ArraySocket& s = *myArraySocket;
    NoiseEstimate e;
    if (s.debugLevel == kDebugLevelNoise) e.debug = std::fopen("debug_bgnsupression.txt", "a");
    // The suppressor's own per-channel state holds 32 channels; the estimate
    // itself covers every received channel in the 64-channel noise table.
    arrayNoiseSuppressor->Reset(std::clamp(s.Sock_NChannels, 1, NoiseSuppressor::kChannels));
    while (s.stopRequest.load(std::memory_order_acquire) == 0) {
        // This also repeats about every half millisecond while no pass is active, so a state that
        // a command sets in that time is replaced by 1 or 3.
        BeginNoiseConnection(s, e);
        {
            const RingPass pass(s);
            // The thread sleeps only after a step that found too few samples, so a backlog is
            // worked off without pauses.
            while (pass.Active() && s.stopRequest.load(std::memory_order_acquire) == 0)
                if (!NoiseEstimateStep(s, e)) SleepHalfMs();
        }
        SleepHalfMs();
    }
    if (e.debug) std::fclose(e.debug);
}

}  // namespace kelvora
