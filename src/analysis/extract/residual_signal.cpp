// The residual signal of a stretch, computed frame by frame as the frame loop
// of a mode-2 extraction overlap-added it.
#include "analysis/extract/residual_signal.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/extract/store_frame_results.h"
#include "analysis/frame/frame_analysis.h"
#include "analysis/frame/fresh_work_area.h"
#include "analysis/record/feat_extr.h"
#include "dsp/frame_windows.h"
#include "platform/sys/parallel_work.h"

namespace kelvora {

namespace {

// Frame slots (frame shifts of the grid) per piece of the parallel work: the
// frame after a piece is analysed by it and by the next, one in 256.
constexpr int kSlotsPerPiece = 256;

// A work area set up as the extraction's was, which analyses the spectral LPC
// of single frames: the residual of frame i's spectral window is left in
// `residualCopy`.
class FrameResidual {
  public:
    explicit FrameResidual(const ResidualSource& r) {
        FrameAnalysis& a = *a_;
        a.geometry = &r.geometry;
        a.fft.FFTof1Dim();
        a.mode = 2;
        a.f0Window = r.f0Window;
        a.specWindow = r.specWindow;
        a.fftSize = r.fftSize;
        a.doublePreEmphasis = r.doublePreEmphasis;
        // The sizes the spectral stage runs with: L within F, F within the buffers.
        const int F = std::clamp<int>(a.fftSize, 16, FrameAnalysis::kBuffer);
        length_ = std::clamp<int>(a.specWindow, 0, F);
        a.specHannLength = 2 * (length_ / 2);
        MakeHannWindow(a.specHannLength, a.specHann);
        // The loop reads the spectral window at the centre of the F0 window.
        const int N = std::max<int>(r.f0Window, 0), L = std::max<int>(r.specWindow, 0);
        start_ = -(N / 2) + (N - L) / 2;
    }

    // Frame i of the grid, read from `samples` as the extraction read its
    // signal: grid positions 0 .. samplesRead-1, at sample position + offset.
    const double* Analyze(const ResidualSource& r, const FrameTrack& samples, long long i) {
        FrameAnalysis& a = *a_;
        const long long first = i * r.geometry.frameshift + start_;
        const long long held = static_cast<long long>(samples.size());
        for (int j = 0; j < length_; ++j) {
            const long long g = first + j, s = g + r.offset;
            a.spectralFrame[j] =
                g >= 0 && g < r.samplesRead && s >= 0 && s < held ? samples[s] : 0.0;
        }
        AnalyzeSpectralLpc(a);
        return a.residualCopy;
    }

  private:
    FreshWorkArea a_;      // its arrays take memory only where the stage writes
    int length_ = 0;       // spectral window as analysed, samples
    long long start_ = 0;  // its first sample relative to the frame's centre
};

// The overlap-add of a stretch of grid positions [first, end) into `out`,
// whose entry 0 is grid position `origin`.
struct OverlapAdd {
    const ResidualSource& r;
    std::vector<double> hann;  // 2 x frameshift points
    long long first, end, origin;
    int S;

    // Adds the part j = from .. to-1 of frame i's weighted residual.
    void Add(const double* residual, long long i, int from, int to, FrameTrack& out) const {
        const int k0 = r.specWindow / 2 - S;
        for (int j = from; j < to; ++j) {
            const long long g = (i - 1) * S + j;
            const int k = k0 + j;
            if (g < first || g >= end || k < 0 || k >= FrameAnalysis::kBuffer) continue;
            const double v = std::round(residual[k] * hann[j]);
            int16_t& o = out[static_cast<size_t>(g - origin)];
            o = StoreRounded(o + v);
        }
    }
};

// Slots c0 .. c1-1 (grid positions c0 x S .. c1 x S - 1): each takes the
// second half of its own frame, then the first half of the next, as the
// frame loop adds them.
void AddSlots(const ResidualSource& r, const FrameTrack& samples, const OverlapAdd& add,
              FrameResidual& work, long long c0, long long c1, FrameTrack& out) {
    const long long last = std::min<long long>(c1, r.frames - 1);
    for (long long i = c0; i <= last; ++i) {
        const double* residual = work.Analyze(r, samples, i);
        if (i < c1) add.Add(residual, i, add.S, 2 * add.S, out);
        if (i > c0) add.Add(residual, i, 0, add.S, out);
    }
}

}  // namespace

void KeepResidualSource(FeatExtr& rec, int n, int frames) {
    ResidualSource& r = rec.residual;
    const FrameAnalysis& a = rec.analysis;
    // A frame outside the tracks stored nothing, its residual neither.
    r.frames = std::clamp(frames, 0, StorableFrames(rec));
    r.samplesRead = std::max(n, 0);
    r.limit = static_cast<int>(std::clamp<long long>(r.length, 0, std::max(rec.nstotal, 0)));
    r.offset = 0;
    r.geometry = *a.geometry;
    r.f0Window = a.f0Window;
    r.specWindow = rec.framelength;
    r.fftSize = a.fftSize;
    r.doublePreEmphasis = a.doublePreEmphasis;
}

long long ResidualLength(const FeatExtr& rec) {
    return std::max<long long>(rec.residual.length, 0);
}

FrameTrack ComputeResidualSignal(const FeatExtr& rec, long long from, long long to, int threads) {
    FrameTrack out(static_cast<size_t>(std::max<long long>(to - from, 0)), 0);
    const ResidualSource& r = rec.residual;
    const int S = r.geometry.frameshift;
    if (out.empty() || r.frames <= 0 || S <= 0) return out;
    // The stretch on the grid: within the residual's length and what the
    // extraction wrote.
    const long long first = std::max<long long>(std::max<long long>(from, 0) - r.offset, 0);
    const long long end =
        std::min<long long>(std::min(to, ResidualLength(rec)) - r.offset, r.limit);
    if (first >= end) return out;

    OverlapAdd add{r, std::vector<double>(2 * S), first, end, from - r.offset, S};
    MakeHannWindow(2 * S, add.hann.data());
    const long long slot0 = first / S, slots = (end - 1) / S + 1 - slot0;
    const int pieces = static_cast<int>((slots + kSlotsPerPiece - 1) / kSlotsPerPiece);
    const int count = std::clamp(threads, 1, pieces);
    std::vector<std::unique_ptr<FrameResidual>> workers;
    for (int t = 0; t < count; ++t) workers.push_back(std::make_unique<FrameResidual>(r));
    sys::ParallelForByThread(pieces, count, [&](int p, int t) {
        const long long c0 = slot0 + static_cast<long long>(p) * kSlotsPerPiece;
        const long long c1 = std::min(c0 + kSlotsPerPiece, slot0 + slots);
        AddSlots(r, rec.samples, add, *workers[t], c0, c1, out);
    });
    return out;
}

}  // namespace kelvora
