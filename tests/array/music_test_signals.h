// Multi-sensor test recordings for the localisation tests: white-noise sources in
// the far field, each delayed per sensor by its exact fractional delay in the
// frequency domain, plus low independent noise per channel.
//
// A source is periodic white noise of kPeriod samples: random phases on every
// FFT bin of a kPeriod-point spectrum, turned into a signal by an inverse FFT.
// The signal that reaches sensor p from direction u leads the array origin by
// u.p / c seconds, which on bin f is the phase factor exp(+2 pi i f tau / kPeriod)
// (tau in samples), exact for any fraction of a sample.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "array/array_signal_generator.h"
#include "dsp/fft.h"

namespace kelvora::testing {

// SensorPosition and RingPositions (the positions that RingGeometryText in
// array_fixtures.h writes) come from array_signal_generator.h.

struct FarFieldSource {
    double azimuthDeg = 0.0;
    double elevationDeg = 0.0;
    double rms = 3000.0;  // at the array origin, sample units
    uint32_t seed = 1;
};

class FarFieldRecording {
  public:
    static constexpr int kPeriod = 8192;          // samples of one noise period
    static constexpr double kRate = 16000.0;      // Hz
    static constexpr double kSoundSpeed = 340.0;  // m/s, as the settings' default

    // `samples` samples per sensor: the sum of the sources plus independent
    // Gaussian noise of `noiseRms` per channel.
    static std::vector<std::vector<int16_t>> Make(const std::vector<SensorPosition>& sensors,
                                                  const std::vector<FarFieldSource>& sources,
                                                  int samples, double noiseRms = 30.0,
                                                  uint32_t noiseSeed = 99) {
        FftTables fft;
        fft.FFTof1Dim();
        std::vector<std::vector<double>> mix(sensors.size(), std::vector<double>(samples, 0.0));
        for (const FarFieldSource& s : sources) {
            const std::vector<std::complex<double>> spectrum = WhiteSpectrum(s.seed);
            const double ca = std::cos(Radians(s.azimuthDeg)), sa = std::sin(Radians(s.azimuthDeg));
            const double ce = std::cos(Radians(s.elevationDeg)),
                         se = std::sin(Radians(s.elevationDeg));
            for (size_t m = 0; m < sensors.size(); ++m) {
                const SensorPosition& p = sensors[m];
                const double lead =
                    (ce * ca * p[0] + ce * sa * p[1] + se * p[2]) / kSoundSpeed * kRate;
                const std::vector<double> x = Shifted(fft, spectrum, lead);
                for (int i = 0; i < samples; ++i) mix[m][i] += s.rms * x[i % kPeriod];
            }
        }
        std::mt19937 noise(noiseSeed);
        std::normal_distribution<double> gauss(0.0, noiseRms);
        std::vector<std::vector<int16_t>> out(sensors.size(), std::vector<int16_t>(samples));
        for (size_t m = 0; m < sensors.size(); ++m) {
            for (int i = 0; i < samples; ++i) {
                const double v = std::round(mix[m][i] + gauss(noise));
                out[m][i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
            }
        }
        return out;
    }

  private:
    static double Radians(double deg) { return deg * std::numbers::pi / 180.0; }

    // Unit-power white noise spectrum of a real signal: random phases, zero at DC
    // and at the Nyquist bin.
    static std::vector<std::complex<double>> WhiteSpectrum(uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
        std::vector<std::complex<double>> X(kPeriod, 0.0);
        const double amplitude = std::sqrt(static_cast<double>(kPeriod));
        for (int f = 1; f < kPeriod / 2; ++f) {
            X[f] = std::polar(amplitude, phase(rng));
            X[kPeriod - f] = std::conj(X[f]);
        }
        return X;
    }

    // One period of the signal advanced by `lead` samples.
    static std::vector<double> Shifted(const FftTables& fft,
                                       const std::vector<std::complex<double>>& X, double lead) {
        std::vector<double> re(kPeriod), im(kPeriod);
        for (int f = 0; f < kPeriod; ++f) {
            const int signedBin = f <= kPeriod / 2 ? f : f - kPeriod;
            const std::complex<double> v =
                X[f] * std::polar(1.0, 2.0 * std::numbers::pi * signedBin * lead / kPeriod);
            re[f] = v.real();
            im[f] = v.imag();
        }
        fft.ComputeFft(re.data(), im.data(), kPeriod, 1, re.data(), im.data());
        return re;
    }
};

}  // namespace kelvora::testing
