#include "online/engine/echo_canceller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "analysis/record/feat_extr.h"
#include "base/sample_clip.h"
#include "dsp/frame_windows.h"
#include "online/engine/rec_sound.h"

namespace kelvora {

namespace {

constexpr double kFloorRatio = 0.001;  // output never below 30 dB under its input
constexpr double kNoiseSteps = EchoCanceller::kNoiseLastStep - EchoCanceller::kNoiseFirstStep + 1;
constexpr auto kWait = std::chrono::microseconds(500);

int Wrap(int pos, int length) {
    pos %= length;
    return pos < 0 ? pos + length : pos;
}

// "[echo gain balance]" in dB, as the engine left it in its analysis record (x 100).
double GainBalanceDb(const RecSound& r) {
    const int rec = std::clamp(static_cast<int>(r.channel), 0, kAnalysisRecords - 1);
    return myFeatExtr[rec].options.echoGainBalance / 100.0;
}

}  // namespace

EchoCanceller::EchoCanceller(RecSound& engine) : r_(engine) {
    MakeHannWindow(2 * kTaper, taperWindow_.data());
    MakeHannWindow(2 * kHop, synthesisWindow_.data());
    for (int c = 0; c < 2; ++c) {
        noise_[c].assign(kFrame, 0.0);
        re_[c].assign(kFrame, 0.0);
        im_[c].assign(kFrame, 0.0);
        power_[c].assign(kFrame, 0.0);
        carry_[c].assign(kHop, 0.0);
    }
}

void EchoCanceller::LoadFrame(int channel, int from, std::vector<double>& re) {
    const std::vector<int16_t>& ring = r_.channelRings[static_cast<size_t>(channel)];
    for (int i = 0; i < kFrame; ++i)
        re[i] = ring[static_cast<size_t>(Wrap(from + i, r_.ringSamples))];
    // Both ends tapered by the halves of a 192-point Hann window; the middle stays.
    for (int i = 0; i < kTaper; ++i) {
        re[i] *= taperWindow_[i];
        re[kFrame - 1 - i] *= taperWindow_[i];
    }
}

bool EchoCanceller::Step() {
    const int ring = r_.ringSamples;
    if (ring <= 0 || r_.channelRings.size() < 2 ||
        r_.echoRing1.size() < static_cast<size_t>(ring) ||
        r_.echoRing2.size() < static_cast<size_t>(ring))
        return false;
    const int32_t echo = r_.echoPos;
    int32_t ahead = r_.ringbuf_reccnt - echo - kLookAhead;
    if (ahead < 0) ahead += ring;
    if (ahead < kHop) return false;

    // Frames around c = echoPos + 160; channel 2 taken earlier by the delay balance.
    const int centre = echo + kHop;
    const int delay = static_cast<int>(r_.echoDelayBalance / 1000.0 * r_.sampleRate);
    LoadFrame(0, centre - kFrame / 2, re_[0]);
    LoadFrame(1, centre - delay - kFrame / 2, re_[1]);
    for (int c = 0; c < 2; ++c) {
        std::fill(im_[c].begin(), im_[c].end(), 0.0);
        r_.fftTables.ComputeFft(re_[c].data(), im_[c].data(), kFrame, 0, re_[c].data(),
                                im_[c].data());
        for (int k = 0; k < kFrame; ++k)
            power_[c][k] = re_[c][k] * re_[c][k] + im_[c][k] * im_[c][k];
    }

    // The noise floor: the mean power of steps 30 to 99, scaled by
    // "[noise suppression gain]"; the sum in progress acts meanwhile.
    if (steps_ >= kNoiseFirstStep && steps_ <= kNoiseLastStep) {
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < kFrame; ++k) noise_[c][k] += power_[c][k];
        }
        if (steps_ == kNoiseLastStep) {
            const double scale = r_.noiseSuppressionGain / 10.0 / kNoiseSteps;
            for (int c = 0; c < 2; ++c) {
                for (double& n : noise_[c]) n *= scale;
            }
        }
    }

    // Each channel loses the larger of its noise and the other channel's
    // power; the magnitude keeps a floor 30 dB down and the input's phase.
    const double leak = std::pow(10.0, GainBalanceDb(r_) / 10.0);
    for (int c = 0; c < 2; ++c) {
        const std::vector<double>& own = power_[c];
        const std::vector<double>& other = power_[1 - c];
        for (int k = 0; k < kFrame; ++k) {
            const double p = own[k];
            const double gain = p > 0 ? 1.0 - std::max(noise_[c][k], leak * other[k]) / p : 0.0;
            const double magnitude = std::sqrt(p);
            const double a = std::max(gain * magnitude, std::sqrt(kFloorRatio * p));
            const double scale = magnitude > 0 ? a / magnitude : 0.0;
            re_[c][k] *= scale;
            im_[c][k] *= scale;
        }
        r_.fftTables.ComputeFft(re_[c].data(), im_[c].data(), kFrame, 1, re_[c].data(),
                                im_[c].data());
    }

    // Overlap-add of samples 96 .. 415 under a 320-point Hann window: the
    // first 160 complete the output at echoPos.
    for (int c = 0; c < 2; ++c) {
        std::vector<int16_t>& out = c == 0 ? r_.echoRing1 : r_.echoRing2;
        for (int i = 0; i < 2 * kHop; ++i) {
            const double y = re_[c][kTaper + i] * synthesisWindow_[i];
            if (i < kHop) {
                out[static_cast<size_t>(Wrap(echo + i, ring))] = ClipSample(carry_[c][i] + y);
            } else {
                carry_[c][i - kHop] = y;
            }
        }
    }
    const int32_t next = echo + kHop;
    r_.echoPos = Wrap(next, ring);
    ++steps_;
    return true;
}

int RecSound::RunEchoCanceller() {
    EchoCanceller canceller(*this);
    while (runFlag == 1) {
        if (!canceller.Step()) std::this_thread::sleep_for(kWait);
    }
    return 0;
}

}  // namespace kelvora
