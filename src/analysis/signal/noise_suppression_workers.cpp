#include "analysis/signal/noise_suppression_workers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/settings_file.h"
#include "dsp/frame_windows.h"
#include "platform/sys/line_reader.h"

namespace kelvora {

namespace {

constexpr int kN = NoiseSuppressor::kBins;
constexpr int kHop = NoiseSuppressor::kHop;
constexpr int kTaper = NoiseSuppressor::kTaper;
constexpr int kMiddle = NoiseSuppressor::kMiddle;
constexpr int kSpectrumLines = 257;  // bins 0 .. 256 of a noise-spectrum file
constexpr int kMaxLine = 1023;       // longest line read from a spectrum file

// Transform tables, windows and work arrays of one worker run.
struct FrameWork {
    explicit FrameWork(FeatExtr& rec) : fft(rec.workerFft) {
        if (fft.Table(9) == nullptr) fft.FFTof1Dim();
        MakeHannWindow(192, hann192);
        MakeHannWindow(kMiddle, hann320);
    }

    // Samples start .. start+511 of signal (0 outside 0 .. n-1), tapered at
    // both ends, transformed into re/im.
    void Transform(const double* signal, int n, int start, double* re, double* im) const {
        for (int m = 0; m < kN; ++m) {
            int i = start + m;
            re[m] = i >= 0 && i < n ? signal[i] : 0.0;
            im[m] = 0.0;
        }
        TaperFrameEnds(hann192, re);
        fft.ComputeFft(re, im, kN, 0, re, im);
    }

    // Inverse transform in place; samples 96 .. 415 weighted for the overlap-add.
    void Resynthesise(double* re, double* im) const {
        fft.ComputeFft(re, im, kN, 1, re, im);
        WeightResynthesisedMiddle(hann320, re);
    }

    FftTables& fft;
    double hann192[192];
    double hann320[kMiddle];
};

// Gives bin k the magnitude m with the bin's own phase (phase 0 for a zero bin).
inline void SetMagnitude(double* re, double* im, int k, double m) {
    double magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    if (magnitude > 0.0) {
        re[k] *= m / magnitude;
        im[k] *= m / magnitude;
    } else {
        re[k] = m;
        im[k] = 0.0;
    }
}

// Magnitude of a bin of power x after removing the interference power: the
// Wiener gain 1 - interference/x (0 for a silent bin) times sqrt(x), but not
// below the floor sqrt(0.001 x).
inline double WienerMagnitude(double x, double interference) {
    double g = x > 0.0 ? 1.0 - interference / x : 0.0;
    return std::max(g * std::sqrt(x), std::sqrt(0.001 * x));
}

// Overlap-add at a hop of 160 over 480 values. After Add of the frame that
// starts at s, values 0 .. 159 are the finished samples s-64 .. s+95 and
// values 160 .. 479 the partial samples s+96 .. s+415.
struct OverlapAdd {
    void Add(const double* result) { OverlapAddAtHop(buffer, result); }
    double buffer[3 * kHop] = {};
};

// Writes count buffer values to out[pos ..], those inside 0 .. n-1.
void WriteSamples(const double* values, int count, int16_t* out, int n, int pos) {
    for (int i = 0; i < count; ++i) {
        int p = pos + i;
        if (p >= 0 && p < n) out[p] = StoreRounded(values[i]);
    }
}

std::vector<double> ToDouble(const int16_t* samples, int n) {
    return std::vector<double>(samples, samples + std::max(n, 0));
}

// The frame loop shared by the aligned workers: frames start at
// firstStart + 160 t for t < frames; `process` turns the transformed
// frame(s) into the output spectrum in re/im of the first pair. Each frame's
// finished 160 samples go to out from its start - 64; after the frames the
// 320 partial values follow and the rest up to n is cleared.
template <typename Process>
void RunAligned(const FrameWork& work, OverlapAdd& ola, int16_t* out, int n, int firstStart,
                int frames, Process process) {
    int next = 0;  // first output position not yet written
    for (int t = 0; t < frames; ++t) {
        int start = firstStart + kHop * t;
        double re[kN], im[kN];
        process(start, re, im);
        work.Resynthesise(re, im);
        ola.Add(re);
        WriteSamples(ola.buffer, kHop, out, n, start - 64);
        next = start - 64 + kHop;
    }
    if (frames > 0) {
        WriteSamples(ola.buffer + kHop, 2 * kHop, out, n, next);
        next += 2 * kHop;
    }
    for (int p = std::max(next, 0); p < n; ++p) out[p] = 0;
}

bool ValidChannel(int channel) {
    return channel >= 0 && channel < NoiseSuppressor::kChannels;
}

// Second field of each two-field line, bin 0 upwards, into row[0 .. capacity-1]
// (later lines are ignored); bins 257 .. 511 then mirror 255 .. 1. false when
// the file cannot be opened (row unchanged).
bool ReadSpectrumRow(const std::string& path, double* row, int capacity) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    int bin = 0;
    while (bin < capacity && in.ReadLine(line)) {
        if (line.size() > kMaxLine) line.resize(kMaxLine);
        char first[kMaxLine + 1], second[kMaxLine + 1];
        if (std::sscanf(line.c_str(), "%1023s %1023s", first, second) < 2) continue;
        row[bin++] = ParseDouble(second);
    }
    for (int k = kSpectrumLines; k < kN && k < capacity; ++k) row[k] = row[kN - k];
    return true;
}

}  // namespace

void AccumulateFramePower(FeatExtr& rec, const int16_t* samples, int centre, double* acc) {
    FrameWork work(rec);
    std::vector<double> signal = ToDouble(samples, rec.nstotal);
    double re[kN], im[kN];
    work.Transform(signal.data(), rec.nstotal, centre - kN / 2, re, im);
    for (int k = 0; k < kN; ++k) acc[k] += re[k] * re[k] + im[k] * im[k];
    rec.options.frameHalfWindow = kN / 2;
}

void SpectralSubtraction(FeatExtr& rec, int n, const int16_t* in, int16_t* out,
                         const double* noise) {
    FrameWork work(rec);
    std::vector<double> signal = ToDouble(in, n);
    OverlapAdd ola;
    int frames = n / kHop - 3;
    int t = 0;
    for (; t < frames; ++t) {
        double re[kN], im[kN];
        work.Transform(signal.data(), n, kHop * t, re, im);
        for (int k = 0; k < kN; ++k) {
            double s = re[k] * re[k] + im[k] * im[k] - 4.0 * noise[k];
            SetMagnitude(re, im, k, std::sqrt(std::max(s, 0.0001 * noise[k])));
        }
        work.Resynthesise(re, im);
        // The buffer is written before this frame is added: the output lags
        // the input by 224 samples.
        WriteSamples(ola.buffer, kHop, out, n, kHop * t);
        ola.Add(re);
    }
    int next = 0;
    if (frames > 0) {
        WriteSamples(ola.buffer, kTaper, out, n, kHop * frames);
        next = kHop * frames + kTaper;
    }
    for (int p = next; p < n; ++p) out[p] = 0;
}

void ApplyWienerFilter(FeatExtr& rec, int16_t* signal, int markStart, int markEnd) {
    NoiseSuppressor& ns = rec.noiseSuppressor;
    if (ns.fft.Table(9) == nullptr) ns.Reset(1);
    int n = rec.nstotal;
    std::vector<double> input = ToDouble(signal, n);
    auto fill = [&](double* frame, int start) {
        for (int m = 0; m < kN; ++m) {
            int i = start + m;
            frame[m] = i >= 0 && i < n ? input[i] : 0.0;
        }
    };
    double frame[kN];
    int noiseFrames = (markEnd - markStart) / kHop;
    for (int j = 0; j < noiseFrames; ++j) {
        fill(frame, markStart + kHop * j - kN / 2);
        ns.AccumulateNoiseSpectrum(frame, ns.noiseSpectrum[0]);
    }
    if (noiseFrames > 0)
        for (int k = 0; k < kN; ++k) ns.noiseSpectrum[0][k] /= noiseFrames;

    int frames = n / kHop - 3;
    int next = 0;
    for (int j = 0; j < frames; ++j) {
        int start = kHop * j - kN / 2;
        fill(frame, start);
        ns.WienerFilterFrame(frame);
        WriteSamples(ns.wfOutput[0], kHop, signal, n, start - 64);
        next = start - 64 + kHop;
    }
    if (frames > 0) {
        WriteSamples(ns.wfOutput[0] + kHop, 2 * kHop, signal, n, next);
        next += 2 * kHop;
    }
    for (int p = std::max(next, 0); p < n; ++p) signal[p] = 0;
}

int WriteNoiseSpectrumFile(FeatExtr& rec, int channel, const int16_t* samples, int markStart,
                           int markEnd) {
    if (!ValidChannel(channel)) return -1;
    FrameWork work(rec);
    NoiseSuppressor& ns = rec.noiseSuppressor;
    std::vector<double> signal = ToDouble(samples, rec.nstotal);
    double* mean = ns.noiseSpectrum[channel];
    double* maximum = ns.noiseMax[channel];
    std::fill_n(maximum, kN, 0.0);
    int frames = (markEnd - markStart) / kHop;
    for (int j = 0; j < frames; ++j) {
        double re[kN], im[kN];
        work.Transform(signal.data(), rec.nstotal, markStart + kHop * j - kN / 2, re, im);
        for (int k = 0; k < kN; ++k) {
            double p = re[k] * re[k] + im[k] * im[k];
            mean[k] += p;
            maximum[k] = std::max(maximum[k], p);
        }
    }
    if (frames > 0)
        for (int k = 0; k < kN; ++k) mean[k] /= frames;

    char name[32];
    std::snprintf(name, sizeof name, "noisespectrum-c%02d.txt", channel + 1);
    std::FILE* f = std::fopen((rec.wavDir + name).c_str(), "w");
    if (f == nullptr) return 1;
    for (int k = 0; k < kSpectrumLines; ++k)
        std::fprintf(f, "%.2f\t%.2f\t%.2f\n", k * static_cast<double>(rec.sampfreq) / kN, mean[k],
                     maximum[k]);
    std::fclose(f);
    return 0;
}

int ReadNoiseSpectrumFile(FeatExtr& rec, const std::string& path, int channel) {
    if (!ValidChannel(channel)) return -1;
    return ReadSpectrumRow(path, rec.noiseSuppressor.noiseSpectrum[channel],
                           NoiseSuppressor::kFrameBuffer)
               ? 0
               : 1;
}

int ReadCompensationCurve(FeatExtr& rec, const std::string& path) {
    return ReadSpectrumRow(path, rec.noiseSuppressor.diffSpectrum[1], kN) ? 0 : 1;
}

void RightChannelSpectralSubtraction(FeatExtr& rec, int n, const int16_t* target,
                                     const int16_t* reference, int16_t* out) {
    FrameWork work(rec);
    std::vector<double> x = ToDouble(target, n);
    std::vector<double> r = ToDouble(reference, n);
    OverlapAdd ola;
    RunAligned(work, ola, out, n, 0, n / kHop - 3, [&](int start, double* re, double* im) {
        double rre[kN], rim[kN];
        work.Transform(x.data(), n, start, re, im);
        work.Transform(r.data(), n, start, rre, rim);
        for (int k = 0; k < kN; ++k) {
            double p = re[k] * re[k] + im[k] * im[k];
            double s = p - (rre[k] * rre[k] + rim[k] * rim[k]);
            SetMagnitude(re, im, k, std::sqrt(std::max(s, 0.0001 * p)));
        }
    });
}

void DualChannelWienerFilter(FeatExtr& rec, int16_t* signal1, int16_t* signal2, int n,
                             bool useNoise1, bool useNoise2, double leakDb1, double leakDb2,
                             double scale1, double scale2) {
    FrameWork work(rec);
    const NoiseSuppressor& ns = rec.noiseSuppressor;
    std::vector<double> x1 = ToDouble(signal1, n);
    std::vector<double> x2 = ToDouble(signal2, n);
    double g1 = std::pow(10.0, leakDb1 / 10.0);
    double g2 = std::pow(10.0, leakDb2 / 10.0);
    double s1 = scale1 * scale1, s2 = scale2 * scale2;
    int frames = n / kHop - 3;

    // Each channel's pass transforms both signals from the unmodified copies.
    for (int channel = 0; channel < 2; ++channel) {
        OverlapAdd ola;
        int16_t* out = channel == 0 ? signal1 : signal2;
        RunAligned(work, ola, out, n, -kN / 2, frames, [&](int start, double* re, double* im) {
            double ore[kN], oim[kN];
            work.Transform(channel == 0 ? x1.data() : x2.data(), n, start, re, im);
            work.Transform(channel == 0 ? x2.data() : x1.data(), n, start, ore, oim);
            double own = channel == 0 ? s1 : s2;
            double other = channel == 0 ? s2 : s1;
            double leak = channel == 0 ? g1 : g2;
            bool useNoise = channel == 0 ? useNoise1 : useNoise2;
            const double* noise = ns.noiseSpectrum[channel];
            for (int k = 0; k < kN; ++k) {
                double x = own * (re[k] * re[k] + im[k] * im[k]);
                double interference = leak * other * (ore[k] * ore[k] + oim[k] * oim[k]);
                if (useNoise) interference = std::max(interference, own * noise[k]);
                SetMagnitude(re, im, k, k == 0 ? 0.0 : WienerMagnitude(x, interference));
            }
        });
    }
}

void LeftByRightWienerFilter(FeatExtr& rec, const int16_t* target, const int16_t* reference, int n,
                             int16_t* out, int echoGainBalance) {
    FrameWork work(rec);
    const double* curve = rec.noiseSuppressor.diffSpectrum[1];
    std::vector<double> x = ToDouble(target, n);
    std::vector<double> r = ToDouble(reference, n);
    double e = std::pow(10.0, static_cast<double>(static_cast<float>(echoGainBalance) / 1000.0f));
    OverlapAdd ola;
    RunAligned(work, ola, out, n, -kN / 2, n / kHop - 3, [&](int start, double* re, double* im) {
        double rre[kN], rim[kN];
        work.Transform(x.data(), n, start, re, im);
        work.Transform(r.data(), n, start, rre, rim);
        for (int k = 0; k < kN; ++k) {
            double p = re[k] * re[k] + im[k] * im[k];
            double c = std::pow(10.0, curve[k] / 10.0);
            double echo = c * (rre[k] * rre[k] + rim[k] * rim[k]) * e;
            SetMagnitude(re, im, k, WienerMagnitude(p, echo));
        }
    });
}

}  // namespace kelvora
