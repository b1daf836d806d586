#include "dsp/noise_suppressor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/settings_file.h"
#include "dsp/frame_windows.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"

namespace kelvora {

namespace {

constexpr int kN = NoiseSuppressor::kBins;
constexpr int kHop = NoiseSuppressor::kHop;
constexpr int kTaper = NoiseSuppressor::kTaper;
constexpr int kMiddle = NoiseSuppressor::kMiddle;

bool ValidChannelCount(int n, const char* routine) {
    if (n >= 1 && n <= NoiseSuppressor::kChannels) return true;
    std::fprintf(stderr, "[NoiseSuppressor] %s: channel count %d outside 1..%d; ignored\n", routine,
                 n, NoiseSuppressor::kChannels);
    return false;
}

// One bin of the three-frame smoothing: the slot at the write index takes
// `value` (power/3) and the smoothed power follows by the difference.
inline void SmoothBin(double (*history)[kN], int write, double* smoothed, int k, double value) {
    smoothed[k] += value - history[write][k];
    history[write][k] = value;
}

inline void AdvanceIndices(int& write, int& read) {
    write = (write + 1) % 3;
    read = (read + 1) % 3;
}

// Cosine and sine of the phase atan2(im, re) of a bin whose magnitude is
// `magnitude`, without the trigonometric calls. The phase is taken as 0
// whenever the real part is exactly 0 (also for a bin of zero power).
inline void PhaseOf(double re, double im, double magnitude, double& c, double& s) {
    if (re == 0.0) {
        c = 1.0;
        s = 0.0;
    } else {
        c = re / magnitude;
        s = im / magnitude;
    }
}

}  // namespace

GlobalRecord<NoiseSuppressor> batchNoiseSuppressor{"batchNoiseSuppressor"};
GlobalRecord<NoiseSuppressor> arrayNoiseSuppressor{"arrayNoiseSuppressor"};

int NoiseSuppressor::ReadConfig(const std::string& path) {
    const NoiseSuppressionSettingsTable& t = kNoiseSuppressionSettings;
    alpha = t.alpha.defaultValue;
    beta = t.beta.defaultValue;
    gain = t.gain.defaultValue;
    icsAngle = t.icsAngle.defaultValue;
    SettingsFile file;
    if (!file.Open(path)) return -1;
    file.GetDouble(t.alpha.key, alpha);
    file.GetDouble(t.beta.key, beta);
    file.GetDouble(t.gain.key, gain);
    file.GetDouble(t.icsAngle.key, icsAngle);
    // A range check also catches a value that reads as not-a-number.
    alpha = t.alpha.OrDefault(alpha);
    beta = t.beta.OrDefault(beta);
    if (!t.gain.Accepts(gain)) gain = t.bnsGain.defaultValue;
    if (!(icsAngle > t.icsAngle.low)) icsAngle = t.icsAngle.low;
    icsAngle = t.icsAngle.Held(icsAngle);
    return 0;
}

namespace {

// The noise powers of one table line: the columns after the first (the
// frequency), tab-separated, at most `channels`; a trailing tab adds no column.
std::vector<double> NoiseColumns(std::string_view line, int channels) {
    std::vector<double> columns;
    size_t start = line.find('\t');
    while (start != std::string_view::npos && static_cast<int>(columns.size()) < channels) {
        ++start;
        const size_t end = line.find('\t', start);
        const size_t length = end == std::string_view::npos ? end : end - start;
        std::string_view field = line.substr(start, length);
        if (field.empty() && end == std::string_view::npos) break;
        columns.push_back(ParseDouble(field));
        start = end;
    }
    return columns;
}

}  // namespace

int NoiseSuppressor::ReadBnsConfig(const std::string& path, int channels) {
    // The table has room for kBnsChannels columns; a larger count reads no more.
    channels = std::clamp(channels, 0, kBnsChannels);
    const NoiseSuppressionSettingsTable& t = kNoiseSuppressionSettings;
    bnsAlpha = t.bnsAlpha.defaultValue;
    bnsBeta = t.bnsBeta.defaultValue;
    bnsGain = t.bnsGain.defaultValue;
    bnsFile.clear();
    noiseTableLoaded = 0;
    SettingsFile file;
    if (!file.Open(path)) return 0;
    if (file.GetDouble(t.bnsAlpha.key, bnsAlpha)) bnsAlpha = t.bnsAlpha.OrDefault(bnsAlpha);
    if (file.GetDouble(t.bnsBeta.key, bnsBeta)) bnsBeta = t.bnsBeta.OrDefault(bnsBeta);
    if (file.GetDouble(t.bnsGain.key, bnsGain)) bnsGain = t.bnsGain.OrDefault(bnsGain);
    file.GetString(t.bnsFile, bnsFile);
    if (bnsFile.empty()) return 0;

    sys::LineReader table;
    std::string line;
    if (!table.Open(sys::JoinPath(sys::ProgramDir(), sys::ToNativeSeparators(bnsFile))) ||
        !table.ReadLine(line))
        return 0;
    int bin = 0;
    std::vector<double> columns;
    for (; bin < kBins && table.ReadLine(line); ++bin) {
        columns = NoiseColumns(line, channels);
        for (int ch = 0; ch < channels; ++ch)
            noiseTable[ch][bin] = ch < static_cast<int>(columns.size()) ? columns[ch] : 0.0;
    }
    if (bin == 0) return 0;
    for (; bin < kBins; ++bin)
        for (int ch = 0; ch < channels; ++ch) noiseTable[ch][bin] = noiseTable[ch][bin - 1];
    noiseTableLoaded = 1;
    return 0;
}

int NoiseSuppressor::ReadRecordConfig(const std::string& configDir, int recordIndex) {
    std::string unnumbered = configDir + "config-noisesuppression.txt";
    if (recordIndex <= 0) return ReadConfig(unnumbered);
    int result =
        ReadConfig(configDir + "config-noisesuppression" + std::to_string(recordIndex) + ".txt");
    return result == 0 ? 0 : ReadConfig(unnumbered);
}

int NoiseSuppressor::Reset(int n) {
    if (!ValidChannelCount(n, "Reset")) return -1;
    if (fft.Table(9) == nullptr) fft.FFTof1Dim();
    MakeHannWindow(192, hann192);
    MakeHannWindow(kMiddle, hann320);
    for (int ch = 0; ch < n; ++ch) {
        std::fill_n(wfOutput[ch], kN, 0.0);
        std::fill_n(icsOutput[ch], kN, 0.0);
        std::fill_n(wfSmoothed[ch], kN, 0.0);
        std::fill_n(icsSmoothed[ch], kN, 0.0);
        std::fill_n(&wfHistory[ch][0][0], 3 * kN, 0.0);
        std::fill_n(&icsHistory[ch][0][0], 3 * kN, 0.0);
        std::fill_n(icsMagnitude[ch], kN, 0.0);
        wfWriteIndex[ch] = 0;
        wfReadIndex[ch] = 2;
        if (noiseFromFile == 0) {
            std::fill_n(noiseSpectrum[ch], kFrameBuffer, 0.0);
            std::fill_n(noiseMax[ch], kN, 0.0);
            std::fill_n(diffSpectrum[ch], kN, 0.0);
            noiseFrames[ch] = 0;
        }
    }
    std::fill_n(&coupling[0][0], kChannels * kChannels, 0.0);
    std::fill_n(channelLevel, kChannels, 0.0);
    std::fill_n(active, kChannels, 0);
    std::fill_n(floorDivisor, kChannels, 1.0);
    return 0;
}

// Copies a frame into the work arrays, tapers 96 samples at each end by the
// rising half of the 192-point Hann window and transforms it in place.
void NoiseSuppressor::TransformFrame(const double* frame) {
    std::memcpy(frameRe, frame, sizeof(double) * kN);
    std::fill_n(frameIm, kN, 0.0);
    TaperFrameEnds(hann192, frameRe);
    fft.ComputeFft(frameRe, frameIm, kN, 0, frameRe, frameIm);
}

// Inverse transform of the spectrum in the work arrays; the middle 320 samples
// (96 .. 415) are weighted by the 320-point Hann window for the overlap-add.
void NoiseSuppressor::ResynthesiseFrame() {
    fft.ComputeFft(frameRe, frameIm, kN, 1, frameRe, frameIm);
    WeightResynthesisedMiddle(hann320, frameRe);
}

void TaperFrameEnds(const double* hann192, double* re) {
    for (int k = 0; k < kTaper; ++k) {
        re[k] *= hann192[k];
        re[kN - 1 - k] *= hann192[k];
    }
}

void WeightResynthesisedMiddle(const double* hann320, double* re) {
    for (int m = 0; m < kMiddle; ++m) re[kTaper + m] *= hann320[m];
}

void OverlapAddAtHop(double* buffer, const double* result) {
    std::memmove(buffer, buffer + kHop, sizeof(double) * 2 * kHop);
    for (int i = 0; i < kHop; ++i) buffer[kHop + i] += result[kTaper + i];
    std::memcpy(buffer + 2 * kHop, result + kTaper + kHop, sizeof(double) * kHop);
}

void NoiseSuppressor::AccumulateNoiseSpectrum(double* frame, double* accumulator) {
    TransformFrame(frame);
    for (int k = 0; k < kN; ++k) {
        double p = frameRe[k] * frameRe[k] + frameIm[k] * frameIm[k];
        frame[k] = p;
        accumulator[k] += p;
    }
}

void NoiseSuppressor::WienerFilterFrame(const double* frame) {
    TransformFrame(frame);
    int& write = wfWriteIndex[0];
    double* smoothed = wfSmoothed[0];
    const double* noise = noiseSpectrum[0];
    for (int k = 0; k < kN; ++k) {
        double re = frameRe[k], im = frameIm[k];
        double p = re * re + im * im;
        double magnitude = std::sqrt(p);
        double c, s;
        PhaseOf(re, im, magnitude, c, s);
        SmoothBin(wfHistory[0], write, smoothed, k, p / 3.0);
        double g = smoothed[k] > 0.0 ? 1.0 - alpha * noise[k] / smoothed[k] : 0.0;
        if (g < 0.0) g = 0.0;
        double m = std::max(g * magnitude, std::sqrt(beta * p));
        frameRe[k] = m * c;
        frameIm[k] = m * s;
    }
    AdvanceIndices(write, wfReadIndex[0]);
    ResynthesiseFrame();

    OverlapAddAtHop(wfOutput[0], frameRe);
}

// The first pass of SuppressInterChannelFrame, for one active channel: its
// power, phase and smoothed power for this frame, and its noise spectrum by
// mode. A silent frame repeats the previous smoothing slot and has power 0
// and phase 0 (its output is silence).
void NoiseSuppressor::AnalyseChannel(int ch, int mode) {
    const double* in = icsInput[ch];
    int& write = wfWriteIndex[ch];
    double* smoothed = icsSmoothed[ch];
    double* power = icsPower[ch];
    double* phaseCos = icsPhaseCos[ch];
    double* phaseSin = icsPhaseSin[ch];
    bool silent = std::all_of(in, in + kN, [](double v) { return v == 0.0; });
    if (silent) {
        int previous = (write + 2) % 3;
        for (int k = 0; k < kN; ++k)
            SmoothBin(icsHistory[ch], write, smoothed, k, icsHistory[ch][previous][k]);
        AdvanceIndices(write, wfReadIndex[ch]);
        std::fill_n(power, kN, 0.0);
        std::fill_n(phaseCos, kN, 1.0);
        std::fill_n(phaseSin, kN, 0.0);
        return;
    }
    TransformFrame(in);
    for (int k = 0; k < kN; ++k) {
        double re = frameRe[k], im = frameIm[k];
        power[k] = re * re + im * im;
        PhaseOf(re, im, std::sqrt(power[k]), phaseCos[k], phaseSin[k]);
        SmoothBin(icsHistory[ch], write, smoothed, k, power[k] / 3.0);
    }
    AdvanceIndices(write, wfReadIndex[ch]);

    double* noise = noiseSpectrum[ch];
    if (mode == 1) {
        if (noiseFrames[ch] == 0) std::fill_n(noise, kN, 0.0);
        for (int k = 0; k < kN; ++k) noise[k] += power[k];
        ++noiseFrames[ch];
    } else if (mode == -1) {
        if (noiseFrames[ch] > 0) {
            double count = noiseFrames[ch];
            for (int k = 0; k < kN; ++k) noise[k] /= count;
            noiseFrames[ch] = 0;
        }
    } else if (mode == 0) {
        std::fill_n(noise, kN, 0.0);
    }
}

// The second pass, for one active target channel c: the interference as the
// largest weighted power of the other active channels, the gain against it
// with the spectral floor, and the overlap-add of the resynthesised frame.
void NoiseSuppressor::SuppressChannel(int c, int n, int mode, int taper) {
    double* interference = icsInterference;
    double* work = frameIm;  // free until the resynthesis below
    std::fill_n(interference, kN, 0.0);
    for (int j = 0; j < n; ++j) {
        if (j == c || active[j] != 1) continue;
        double w = coupling[c][j];
        double r = channelLevel[j] / channelLevel[c];
        if (r < 0.7) w *= r + 0.3;
        const double* smoothed = icsSmoothed[j];
        const double* magnitude = icsMagnitude[j];
        const double* noise = noiseSpectrum[j];
        // The branches stay outside the bin loops so that these vectorise.
        if (channelTag[c] == -1) {
            for (int k = 0; k < kN; ++k) work[k] = magnitude[k] * magnitude[k];
        } else {
            std::memcpy(work, smoothed, sizeof(double) * kN);
        }
        if (mode < 0 && channelTag[j] == 0) {
            for (int k = 0; k < kN; ++k) work[k] = std::max(0.0, work[k] - 2.0 * noise[k]);
        }
        for (int k = 0; k < kN; ++k) interference[k] = std::max(interference[k], w * work[k]);
    }

    const double* power = icsPower[c];
    double* m = icsMagnitude[c];
    double floorScale = floorDivisor[c] > 1.0 ? beta / floorDivisor[c] : beta;
    for (int k = 0; k < kN; ++k) {
        double p = power[k];
        double g = p > 0.0 ? 1.0 - alpha * interference[k] / p : 0.0;
        if (g < 0.0) g = 0.0;
        m[k] = std::max(g * std::sqrt(p), std::sqrt(floorScale * p));
    }
    m[0] = 0.0;
    if (taper == 1 && channelTag[c] > 0) {
        for (int i = 1; i < 32; ++i) {
            double f = 0.5 + i / 64.0;
            m[i] *= f;
            m[kN - i] *= f;
        }
    }

    const double* phaseCos = icsPhaseCos[c];
    const double* phaseSin = icsPhaseSin[c];
    for (int k = 0; k < kN; ++k) {
        frameRe[k] = m[k] * phaseCos[k];
        frameIm[k] = m[k] * phaseSin[k];
    }
    ResynthesiseFrame();

    // Overlap-add at a hop of 160 into a 320-value buffer: the first 160 are
    // complete once this frame's first half is added.
    double* out = icsOutput[c];
    std::memmove(out, out + kHop, sizeof(double) * kHop);
    for (int i = 0; i < kHop; ++i) out[i] += frameRe[kTaper + i];
    std::memcpy(out + kHop, frameRe + kTaper + kHop, sizeof(double) * kHop);
}

int NoiseSuppressor::SuppressInterChannelFrame(int n, int mode, int taper) {
    if (!ValidChannelCount(n, "SuppressInterChannelFrame")) return -1;
    for (int ch = 0; ch < n; ++ch) {
        if (active[ch] == 1) AnalyseChannel(ch, mode);
    }
    for (int c = 0; c < n; ++c) {
        if (active[c] == 1) SuppressChannel(c, n, mode, taper);
    }
    return 0;
}

}  // namespace kelvora
