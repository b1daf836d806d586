// Multi-sensor test signals made in code: far-field plane waves of sums of
// sinusoids (a sine, or band-limited noise as many partials with random
// phases) arriving from a direction at an array of sensors, plus independent
// white sensor noise, sampled at 16000 Hz.
//
//   std::vector<SensorPosition> sensors = RingPositions(8, 0.1);
//   ArrayChannels x(sensors.size(), std::vector<double>(samples, 0.0));
//   AddPlaneWave(sensors, {0.0, 0.0, BandNoise(1500, 6000, 200, 1000.0, 1)}, x);
//   AddWhiteNoise(x, 10.0, 2);
//   std::vector<std::vector<int16_t>> rings = ToInt16(x);
//
// Directions: azimuth from the x axis towards y, elevation from the x-y plane
// towards z, radians. A sensor at p receives s(t + u.p / c), u the unit vector
// towards the source: sensors nearer the source hear it earlier.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace kelvora::testing {

using SensorPosition = std::array<double, 3>;            // x, y, z in m
using ArrayChannels = std::vector<std::vector<double>>;  // per sensor, samples

constexpr double kGeneratorRate = 16000.0;  // Hz

struct Partial {
    double frequency;  // Hz
    double amplitude;  // sample units
    double phase;      // radians at t = 0
};

struct PlaneWaveSource {
    double azimuth;    // radians
    double elevation;  // radians
    std::vector<Partial> partials;
};

// `n` sensors evenly on a horizontal ring of `radius` m at z = 0, the first on the x axis.
inline std::vector<SensorPosition> RingPositions(int n, double radius) {
    std::vector<SensorPosition> p(n);
    for (int m = 0; m < n; ++m) {
        const double a = 2.0 * std::numbers::pi * m / n;
        p[m] = {radius * std::cos(a), radius * std::sin(a), 0.0};
    }
    return p;
}

inline std::vector<Partial> Sine(double frequency, double amplitude, double phase = 0.0) {
    return {{frequency, amplitude, phase}};
}

// Band-limited noise from `low` to `high` Hz: `count` partials of equal
// amplitude at jittered, evenly spread frequencies with random phases, scaled
// to an RMS of `rms`.
inline std::vector<Partial> BandNoise(double low, double high, int count, double rms,
                                      unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double step = (high - low) / count;
    const double amplitude = rms * std::sqrt(2.0 / count);
    std::vector<Partial> partials(count);
    for (int i = 0; i < count; ++i)
        partials[i] = {low + step * (i + unit(rng)), amplitude, 2.0 * std::numbers::pi * unit(rng)};
    return partials;
}

// Adds the plane wave of `source` to every channel, from sample 0.
inline void AddPlaneWave(const std::vector<SensorPosition>& sensors, const PlaneWaveSource& source,
                         ArrayChannels& channels, double speedOfSound = 340.0) {
    const double ce = std::cos(source.elevation);
    const double u[3] = {ce * std::cos(source.azimuth), ce * std::sin(source.azimuth),
                         std::sin(source.elevation)};
    for (size_t m = 0; m < sensors.size(); ++m) {
        const double lead =
            (u[0] * sensors[m][0] + u[1] * sensors[m][1] + u[2] * sensors[m][2]) / speedOfSound;
        std::vector<double>& x = channels[m];
        for (const Partial& p : source.partials) {
            const double w = 2.0 * std::numbers::pi * p.frequency;
            const double phase0 = p.phase + w * lead;
            const double dw = w / kGeneratorRate;
            for (size_t t = 0; t < x.size(); ++t)
                x[t] += p.amplitude * std::cos(phase0 + dw * static_cast<double>(t));
        }
    }
}

// Adds independent Gaussian noise of standard deviation `rms` to every channel.
inline void AddWhiteNoise(ArrayChannels& channels, double rms, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, rms);
    for (std::vector<double>& x : channels)
        for (double& v : x) v += noise(rng);
}

// The channels rounded and clipped to 16 bits.
inline std::vector<std::vector<int16_t>> ToInt16(const ArrayChannels& channels) {
    std::vector<std::vector<int16_t>> out(channels.size());
    for (size_t m = 0; m < channels.size(); ++m) {
        out[m].resize(channels[m].size());
        for (size_t t = 0; t < channels[m].size(); ++t)
            out[m][t] =
                static_cast<int16_t>(std::lround(std::clamp(channels[m][t], -32768.0, 32767.0)));
    }
    return out;
}

}  // namespace kelvora::testing
