#include "paint/state/display_analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/frame/gammatone.h"
#include "paint/state/display_model.h"

namespace kelvora {

AnalysisGeometry displayGeometry;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
FrameAnalysis displayAnalysis{&displayGeometry};
#pragma GCC diagnostic pop
FftTables displayFilterbankFft;

namespace {

constexpr int kDisplayBands = 50;

// The filterbank always writes kGammatoneBins values per band, so a short
// frame length still gets responses of that many; a long one gets zeros above
// them. The display's table is its own (its rows follow the FFT size).
void BuildDisplayBands(FrameAnalysis& a, int fftSize) {
    const int n = std::max(fftSize, 1);
    a.nBands = kDisplayBands;
    auto responses = std::make_shared<BandResponses>(
        kDisplayBands, std::vector<double>(std::max(kGammatoneBins, n / 2 + 1), 0.0));
    BuildGammatoneFilterbank(displayFilterbankFft, a.nBands, 100.0, 8000.0, 16000.0, *responses);
    a.bandResponse = std::move(responses);
    a.bandWork.assign(kDisplayBands, std::vector<float>(n, 0.0f));
}

}  // namespace

void InitDisplayAnalysis() {
    FrameAnalysis& a = displayAnalysis;
    a.peakVoicingThreshold = 0.4f;
    std::fill(std::begin(a.residualAcf), std::begin(a.residualAcf) + 2048, 0.0);
    std::fill(std::begin(a.peakAcf), std::begin(a.peakAcf) + 2048, 0.0);

    const DisplayRecord& rec = ShownRecord(0);
    displayGeometry.frameshift = rec.frameshift;
    displayGeometry.sampfreq = rec.sampfreq;
    displayGeometry.framelength = rec.framelength;
    displayGeometry.framelength2 = rec.framelength2;
    displayGeometry.halfframelength = rec.halfframelength;
    displayGeometry.lpcorder = rec.lpcorder;
    a.geometry = &displayGeometry;
    a.halfWindow = static_cast<short>((rec.framelength - rec.frameshift) / 2);
    a.fftSize = rec.framelength;
    a.specWindow = rec.framelength;
    a.f0Window = rec.framelength;
    a.displayPreEmphasis = 0.0f;

    a.fft.FFTof1Dim();
    a.fftDisplay.FFTof1Dim();
    displayFilterbankFft.FFTof1Dim();
    BuildDisplayBands(a, a.fftSize);
}

void FollowRecordingInDisplayAnalysis(const DisplayRecord& rec) {
    FrameAnalysis& a = displayAnalysis;
    displayGeometry.sampfreq = rec.sampfreq;
    displayGeometry.frameshift =
        static_cast<short>(std::lround(static_cast<double>(rec.sampfreq) * 10.0 / 1000.0));
    displayGeometry.framelength = rec.framelength;
    displayGeometry.framelength2 = rec.framelength;
    displayGeometry.halfframelength = static_cast<short>(rec.framelength / 2);
    displayGeometry.lpcorder = rec.lpcorder;
    a.halfWindow = static_cast<short>((rec.framelength - displayGeometry.frameshift) / 2);
    a.fftSize = rec.framelength;
    a.specWindow = rec.framelength;
    a.f0Window = rec.framelength;
    // The responses keep the filterbank's values; only buffers too short for
    // the new FFT size are made anew, with the filterbank built again.
    if (a.bandWork.empty() || static_cast<int>(a.bandWork[0].size()) < a.fftSize) {
        BuildDisplayBands(a, a.fftSize);
    }
}

}  // namespace kelvora
