#include "analysis/extract/frame_extraction.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "analysis/extract/power_thresholds.h"
#include "analysis/extract/residual_signal.h"
#include "analysis/extract/store_frame_results.h"
#include "analysis/frame/frame_analysis.h"
#include "analysis/frame/fresh_work_area.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "dsp/frame_windows.h"
#include "platform/sys/memory_pages.h"
#include "platform/sys/parallel_work.h"

namespace kelvora {

namespace {

// out[j] = samples[start + j] for j < count, 0 outside 0 .. n-1.
void FillLinear(const int16_t* samples, int n, long long start, int count, double* out) {
    for (int j = 0; j < count; ++j) {
        long long pos = start + j;
        out[j] = pos >= 0 && pos < n ? samples[pos] : 0.0;
    }
}

// out[j] = ring[(start + j) mod length] for j < count.
void FillFromRing(const int16_t* ring, int length, long long start, int count, double* out) {
    long long pos = ((start % length) + length) % length;
    for (int j = 0; j < count; ++j) {
        out[j] = ring[pos];
        if (++pos == length) pos = 0;
    }
}

// Both analysis stages on the frame centred on sample `centre` of a signal
// that `fill(start, count, out)` reads, in work area `a`, with a spectral
// window of `framelength` samples. The spectral window is the centred
// framelength samples of the F0 window, read afresh from the signal so that a
// spectral window longer than the F0 window is centred the same way.
template <typename Fill>
void RunCentredFrameStages(FrameAnalysis& a, int framelength, long long centre,
                           std::vector<double>& buffer, Fill fill) {
    int N = std::max<int>(a.f0Window, 0);
    long long f0Start = centre - N / 2;
    buffer.resize(std::max<size_t>(buffer.size(), static_cast<size_t>(N)));
    fill(f0Start, N, buffer.data());
    AnalyzeFrameF0Candidates(a, buffer.data());

    a.specWindow = static_cast<short>(framelength);
    int L = std::max<int>(a.specWindow, 0);
    buffer.resize(std::max<size_t>(buffer.size(), static_cast<size_t>(L)));
    fill(f0Start + (N - L) / 2, L, buffer.data());
    AnalyzeFrameSpectralFeatures(a, buffer.data());
}

// The sub-band pass's frame i of samples[0 .. n-1] at `shift` samples a frame
// in work area `a`: the spectral stage alone on the framelength samples
// centred on sample i x shift.
void AnalyzeSubBandFrame(FrameAnalysis& a, int framelength, int shift, const int16_t* samples,
                         int n, int i, std::vector<double>& buffer) {
    a.specWindow = static_cast<short>(framelength);
    a.subbandWord = static_cast<short>(framelength / 2);
    int L = std::max(framelength, 0);
    buffer.resize(std::max<size_t>(buffer.size(), static_cast<size_t>(L)));
    FillLinear(samples, n, static_cast<long long>(i) * shift - framelength / 2, L, buffer.data());
    AnalyzeFrameSpectralFeatures(a, buffer.data());
}

// The frame centred on `centre` analysed in work area `a` and stored as frame
// `index`. Only the record's own work area sets the options' frameHalfWindow
// (the workers of the parallel loop leave it to the thread that runs the
// loop).
template <typename Fill>
void AnalyzeCentredFrame(FeatExtr& rec, FrameAnalysis& a, LpcWorkMatrix& warpWork, long long centre,
                         int index, std::vector<double>& buffer, Fill fill) {
    RunCentredFrameStages(a, rec.framelength, centre, buffer, fill);
    if (&a == &rec.analysis)
        rec.options.frameHalfWindow = static_cast<short>(std::max<int>(a.specWindow, 0) / 2);
    StoreFrameResults(rec, a, warpWork, index);
}

void BuildHann(double* w, int& builtLength, int length) {
    length = std::clamp(length, 0, FrameAnalysis::kBuffer);
    MakeHannWindow(length, w);
    builtLength = length;
}

// Builds the two Hann windows unless they already have the lengths needed.
void EnsureFrameWindows(FrameAnalysis& a, int N, int L) {
    if (a.f0HannLength != 2 * (N / 2)) BuildHann(a.f0Hann, a.f0HannLength, 2 * (N / 2));
    if (a.specHannLength != 2 * (L / 2)) BuildHann(a.specHann, a.specHannLength, 2 * (L / 2));
}

void ZeroBandSignalFrom(FeatExtr& rec, long long from, int n) {
    BandSignalTrack& t = rec.lowBandWave;
    long long end = std::min<long long>(n, static_cast<long long>(t.size()));
    for (long long s = std::max<long long>(from, 0); s < end; ++s) t[s] = 0;
}

// deltaPower[i] = sonorantPower[i+2] - sonorantPower[i-2], wrapped to 16 bits
// like the tracks it comes from; entries 0, 1, M-2 and M-1 are 0.
void ComputeDeltaPower(FeatExtr& rec, int M) {
    FrameTrack& d = rec.deltaPower;
    const FrameTrack& p = rec.sonorantPower;
    int limit = static_cast<int>(std::min(d.size(), p.size()));
    for (int i = 2; i <= M - 3 && i + 2 < limit; ++i) {
        d[i] = static_cast<int16_t>(p[i + 2] - p[i - 2]);
    }
    for (int i : {0, 1, M - 2, M - 1}) {
        if (i >= 0 && i < static_cast<int>(d.size())) d[i] = 0;
    }
}

// Gives the samples behind the frame loop back to the system as the loop
// passes them, for a run that reads the signal no more afterwards. A frame
// centred on sample c reads nothing before c - reach (reach: at least its
// longest window), so once every frame before f is analysed, the samples
// before f x frameshift - reach are done with. Without a signal to give back
// (null) it does nothing. It also tells the run's follower, if any.
class SampleRelease {
  public:
    SampleRelease(int16_t* samples, int shift, int reach, FrameLoopFollower* follower = nullptr)
        : samples_(samples), shift_(shift), reach_(reach), follower_(follower) {}
    // Every frame before `frame` has been analysed. Not to be called from two
    // threads at once.
    void Passed(int frame) {
        if (samples_ == nullptr) return;
        long long done = static_cast<long long>(frame) * shift_ - reach_;
        if (done - released_ < kStep) return;
        // From the page cut by the last end, which is given back now.
        sys::ReleasePages(samples_, static_cast<size_t>(done) * sizeof(int16_t),
                          static_cast<size_t>(released_) * sizeof(int16_t));
        released_ = done;
    }
    bool Active() const { return samples_ != nullptr || follower_ != nullptr; }
    // For the follower: may be called from several threads at once.
    void Tell(int frame) {
        if (follower_ != nullptr) follower_->Passed(frame);
    }
    void Finished() {
        if (follower_ != nullptr) follower_->Finished();
    }

  private:
    static constexpr long long kStep = sys::kReleaseStepBytes / sizeof(int16_t);
    int16_t* samples_;
    int shift_;
    int reach_;
    FrameLoopFollower* follower_;
    long long released_ = 0;
};

// Fills the tracks that a parameter-file resize left reading 0
// (FilledAheadFrameTracks) with -10000, frame range by frame range ahead of
// the loop, which then stores into them as into freshly filled tracks.
// Without tracks it does nothing.
class FillAhead {
  public:
    FillAhead() = default;
    explicit FillAhead(FeatExtr& rec) : tracks_(FilledAheadFrameTracks(rec)) {}
    // Entries from .. to-1 of every track (cut to its length). Several threads
    // may fill ranges that do not overlap at once.
    void Fill(long long from, long long to) const {
        for (FrameTrack* t : tracks_) {
            long long end = std::min<long long>(to, static_cast<long long>(t->size()));
            if (from < end) std::fill(t->begin() + from, t->begin() + end, kUndefinedTrackValue);
        }
    }
    // Every entry from `from` on.
    void FillRest(long long from) const { Fill(from, std::numeric_limits<long long>::max()); }
    bool Active() const { return !tracks_.empty(); }

  private:
    std::vector<FrameTrack*> tracks_;
};

// A pending stop request is taken (and cleared) by the loop.
bool TakeStopRequest(FeatExtr& rec) {
    short expected = 1;
    return rec.stopRequest.compare_exchange_strong(expected, 0);
}

// Frames are handed to the workers of the parallel loop in blocks of this
// many, claimed in turn, so that a worker that meets costlier frames takes
// fewer blocks.
constexpr int kFramesPerBlock = 32;

// One worker of the parallel frame loop: a work area of its own with the
// settings, tables and windows of the record's (its arrays take memory only
// where the frames write), and its own scratch.
struct LoopWorker {
    explicit LoopWorker(const FrameAnalysis& a) : analysis(a) {}
    FreshWorkArea analysis;
    std::unique_ptr<LpcWorkMatrix> warpWork = std::make_unique<LpcWorkMatrix>();
    std::vector<double> buffer;
};

// Frames 0 .. last-1 analysed on `threads` threads (the caller's among them).
// Each frame depends only on the signal, and each store writes its own frame
// index and its own samples. A stop
// request ends every worker before its next frame. Returns the number of
// frames analysed from frame 0 on without a gap. Blocks are claimed in
// order, so the frames analysed without a gap grow from the front, and the
// samples before them go to `release`.
int AnalyzeFramesInParallel(FeatExtr& rec, const int16_t* samples, int n, int last, int threads,
                            SampleRelease& release, const FillAhead& ahead) {
    const int S = rec.analysis.geometry->frameshift;
    const int blocks = (last + kFramesPerBlock - 1) / kFramesPerBlock;
    std::vector<int> framesDone(blocks, 0);
    std::atomic<bool> stop{false};
    std::mutex frontLock;  // the blocks ended without a gap from block 0
    std::vector<char> blockEnded(release.Active() ? blocks : 0, 0);
    int front = 0;
    auto blockDone = [&](int b) {
        if (!release.Active()) return;
        int reached;
        {
            std::lock_guard<std::mutex> hold(frontLock);
            blockEnded[b] = 1;
            while (front < blocks && blockEnded[front]) ++front;
            reached = std::min(front * kFramesPerBlock, last);
            release.Passed(reached);
        }
        release.Tell(reached);  // outside the lock: the follower's work may take a while
    };

    auto fill = [&](long long start, int count, double* out) {
        FillLinear(samples, n, start, count, out);
    };
    // Block b on the worker of thread t; after a stop, the blocks still
    // handed out end at once.
    std::vector<char> blockFilled(blocks, 0);
    auto analyzeBlock = [&](int b, LoopWorker& w) {
        int first = b * kFramesPerBlock, end = std::min(first + kFramesPerBlock, last);
        ahead.Fill(first, end);
        blockFilled[b] = 1;
        for (int i = first; i < end; ++i) {
            if (stop || rec.stopRequest.load() == 1) {
                stop = true;
                return;
            }
            AnalyzeCentredFrame(rec, *w.analysis, *w.warpWork, static_cast<long long>(i) * S, i,
                                w.buffer, fill);
            framesDone[b] = i - first + 1;
        }
        blockDone(b);
    };

    int count = std::min(threads, blocks);
    std::vector<std::unique_ptr<LoopWorker>> workers;
    for (int t = 0; t < count; ++t) workers.push_back(std::make_unique<LoopWorker>(rec.analysis));
    sys::ParallelForByThread(blocks, count, [&](int b, int t) { analyzeBlock(b, *workers[t]); });

    int analysed = 0;
    for (int b = 0; b < blocks; ++b) {
        int first = b * kFramesPerBlock;
        if (!blockFilled[b]) ahead.Fill(first, std::min(first + kFramesPerBlock, last));
        if (analysed == first) analysed += framesDone[b];
    }
    return analysed;
}

// ExtractFrameFeatures, giving the samples behind the loop to `release` and
// filling the tracks of `ahead` ahead of it.
// Returns the number of frames analysed.
int ExtractFrames(FeatExtr& rec, const FrameTrack& samples, int n, SampleRelease& release,
                  const FillAhead& ahead) {
    FrameAnalysis& a = rec.analysis;
    n = std::clamp<int>(n, 0, static_cast<int>(std::min<size_t>(samples.size(), 0x7fffffff)));
    // The loop writes the whole band signal again.
    rec.lowBandWave.MarkWhole();
    rec.bandSignalSource.reset();
    int N = a.f0Window, L = a.specWindow, S = a.geometry->frameshift;
    BuildHann(a.specHann, a.specHannLength, 2 * (L / 2));
    BuildHann(a.f0Hann, a.f0HannLength, 2 * (N / 2));
    a.halfWindow = static_cast<short>(N / 2);

    int M = S > 0 ? n / S : 0;
    // The residual signal is computed from the record's own samples when asked for.
    const bool keepResidual = a.mode == 2 && &samples == &rec.samples;
    if (keepResidual) {
        KeepResidualSource(rec, n, M);
    } else {
        ForgetResidual(rec.residual);
    }

    std::vector<double> buffer;
    auto fill = [&](long long start, int count, double* out) {
        FillLinear(samples.data(), n, start, count, out);
    };
    int analysed = 0;
    int threads = FrameLoopThreads();
    if (threads > 1 && M - 1 >= 2 * kFramesPerBlock) {
        // All frames but the last on the workers; the last on the record's own
        // work area, which so ends holding it as after a loop on one thread.
        analysed = AnalyzeFramesInParallel(rec, samples.data(), n, M - 1, threads, release, ahead);
        ahead.FillRest(M - 1);
        if (analysed == M - 1 && !TakeStopRequest(rec)) {
            AnalyzeCentredFrame(rec, a, rec.warpWork, static_cast<long long>(M - 1) * S, M - 1,
                                buffer, fill);
            analysed = M;
        } else {
            TakeStopRequest(rec);
        }
    } else {
        int filled = 0;
        for (int i = 0; i < M; ++i) {
            if (TakeStopRequest(rec)) break;
            if (i == filled) {
                filled = i + kFramesPerBlock;
                ahead.Fill(i, filled);
            }
            AnalyzeCentredFrame(rec, a, rec.warpWork, static_cast<long long>(i) * S, i, buffer,
                                fill);
            analysed = i + 1;
            release.Passed(analysed);
            release.Tell(analysed);
        }
        ahead.FillRest(filled);
    }
    if (keepResidual && analysed < M) KeepResidualSource(rec, n, analysed);
    ZeroBandSignalFrom(rec, static_cast<long long>(analysed) * S, n);
    ComputeDeltaPower(rec, M);
    SetConfiguredPowerThresholds(rec);
    release.Finished();
    return analysed;
}

}  // namespace

int ExtractFrameFeatures(FeatExtr& rec, const FrameTrack& samples, int n,
                         FrameLoopFollower* follower) {
    SampleRelease keep(nullptr, 0, 0, follower);
    return ExtractFrames(rec, samples, n, keep, FillAhead());
}

void ExtractFrameFeaturesReleasingSamples(FeatExtr& rec, FrameLoopFollower* follower) {
    const FrameAnalysis& a = rec.analysis;
    int reach = std::max(
        {FrameAnalysis::kBuffer, static_cast<int>(a.f0Window), static_cast<int>(rec.framelength)});
    SampleRelease release(rec.samples.data(), rec.frameshift, reach, follower);
    ExtractFrames(rec, rec.samples, rec.nstotal, release, FillAhead(rec));
    FrameTrack().swap(rec.samples);  // frees the memory, unlike clear()
    ForgetResidual(rec.residual);    // nothing left to compute it from
}

void ComputeSubBands(FeatExtr& rec, const FrameTrack& samples, int n, FrameLoopFollower* follower) {
    FrameAnalysis& a = rec.analysis;
    n = std::clamp<int>(n, 0, static_cast<int>(std::min<size_t>(samples.size(), 0x7fffffff)));
    a.halfWindow = static_cast<short>(a.specWindow / 2);
    BuildHann(a.specHann, a.specHannLength, 2 * a.halfWindow);
    a.mode = 5;
    int S = a.geometry->frameshift;
    int M = S > 0 ? n / S : 0;
    rec.lowBandWave.MarkWhole();  // written again below
    rec.bandSignalSource.reset();
    rec.keptFry.Forget();  // they were found on the band signal written before
    // Each frame reads only its samples and the work area as it stands here
    // (the LPC envelope that whitens the spectrum is not computed afresh in
    // this mode), so a copy of it computes any frame again.
    if (follower != nullptr && &samples == &rec.samples && n <= rec.nstotal) {
        rec.bandSignalSource =
            std::make_shared<const BandSignalSource>(BandSignalPass::kSubBandPass, a, rec, M, n);
    }
    std::vector<double> buffer;
    for (int i = 0; i < M; ++i) {
        AnalyzeSubBandFrame(a, rec.framelength, S, samples.data(), n, i, buffer);
        StoreSubBandResults(rec, i);
        // The last frame's later half is cleared below.
        if (follower != nullptr && i + 1 < M) follower->Passed(i + 1);
    }
    const long long zeroFrom = static_cast<long long>(std::max(M - 1, 0)) * S;
    ZeroBandSignalFrom(rec, zeroFrom, n);
    if (follower != nullptr) follower->Finished();
}

void RestoreBandSignal(FeatExtr& rec, const BandSignalSource& source, int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, source.frames);
    if (end <= first) return;
    const int S = source.geometry.frameshift;
    const int n = std::clamp<int>(
        source.signalLength, 0, static_cast<int>(std::min<size_t>(rec.samples.size(), 0x7fffffff)));
    const int16_t* samples = rec.samples.data();
    auto fill = [&](long long start, int count, double* out) {
        FillLinear(samples, n, start, count, out);
    };
    const bool subBands = source.pass == BandSignalPass::kSubBandPass;
    // Each frame depends only on the signal and the pass's work area, as in
    // the pass; each writes its own samples of the band signal.
    const int blocks = (end - first + kFramesPerBlock - 1) / kFramesPerBlock;
    const int count = std::clamp(FrameLoopThreads(), 1, blocks);
    std::vector<std::unique_ptr<LoopWorker>> workers;
    for (int t = 0; t < count; ++t) {
        workers.push_back(std::make_unique<LoopWorker>(source.analysis));
        // The sub-band pass whitens every frame with what its work area held
        // before its first frame: its workers take the whole area, not only
        // its settings.
        if (subBands) *workers.back()->analysis = source.analysis;
    }
    sys::ParallelForByThread(blocks, count, [&](int b, int t) {
        LoopWorker& w = *workers[t];
        int from = first + b * kFramesPerBlock, to = std::min(from + kFramesPerBlock, end);
        for (int i = from; i < to; ++i) {
            if (subBands) {
                AnalyzeSubBandFrame(*w.analysis, source.geometry.framelength, S, samples, n, i,
                                    w.buffer);
            } else {
                RunCentredFrameStages(*w.analysis, source.geometry.framelength,
                                      static_cast<long long>(i) * S, w.buffer, fill);
            }
            StoreBandSignalOf(rec.lowBandWave, *w.analysis, i, S, n);
        }
    });
    // The sub-band pass clears its last frame's later half.
    if (subBands && end == source.frames) {
        long long from = static_cast<long long>(end - 1) * S;
        ZeroBandSignalFrom(rec, from, static_cast<int>(std::min<long long>(from + S / 2, n)));
    }
}

void AnalyzeOnlineFrame(FeatExtr& rec, const int16_t* ring, int length, int col) {
    int S = rec.frameshift;
    if (ring == nullptr || length <= 0 || S <= 0 || col < 0 || col >= length / S) return;
    EnsureFrameWindows(rec.analysis, rec.analysis.f0Window, rec.framelength);
    std::vector<double> buffer;
    auto fill = [&](long long start, int count, double* out) {
        FillFromRing(ring, length, start, count, out);
    };
    AnalyzeCentredFrame(rec, rec.analysis, rec.warpWork, static_cast<long long>(col) * S, col,
                        buffer, fill);
}

}  // namespace kelvora
