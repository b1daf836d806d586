// The two-channel echo canceller ("[echo canceller]" 1 with two input
// channels): each channel loses by spectral subtraction what leaks into it
// from the other (channel 2 taken "[echo delay balance]" earlier, weighted by
// "[echo gain balance]") and a stationary noise floor learned over steps 30
// to 99. Steps of 160 samples on frames of 512, whatever the rate; the
// output goes to the echo rings at echoPos, 320 samples behind the capture.
//
//   EchoCanceller canceller(engine);          // windows and buffers, once
//   while (engine.runFlag == 1)
//       if (!canceller.Step()) sleep 0.5 ms;  // not enough input yet
#pragma once

#include <array>
#include <vector>

namespace kelvora {

struct RecSound;

class EchoCanceller {
  public:
    static constexpr int kHop = 160;        // samples per step
    static constexpr int kFrame = 512;      // samples per transform
    static constexpr int kTaper = 96;       // samples tapered at each end of a frame
    static constexpr int kLookAhead = 320;  // samples a step needs beyond echoPos + hop
    static constexpr int kNoiseFirstStep = 30;
    static constexpr int kNoiseLastStep = 99;

    explicit EchoCanceller(RecSound& engine);
    // One step when its input has arrived: echo rings at echoPos .. echoPos
    // + 159 written and echoPos advanced by 160. False when it must wait.
    bool Step();
    int Steps() const { return steps_; }

  private:
    void LoadFrame(int channel, int from, std::vector<double>& re);
    void Transform(std::vector<double>& re, std::vector<double>& im);

    RecSound& r_;
    int steps_ = 0;
    std::array<double, kTaper * 2> taperWindow_{};  // 192-point Hann, first half used
    std::array<double, 2 * kHop> synthesisWindow_{};
    std::array<std::vector<double>, 2> noise_;  // per bin, the noise power
    std::array<std::vector<double>, 2> re_, im_;
    std::array<std::vector<double>, 2> power_;
    std::array<std::vector<double>, 2> carry_;  // overlap-add: the next step's first half
};

}  // namespace kelvora
