#include "array/jobs/offline_jobs.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <numbers>

#include "analysis/record/feat_extr.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/files/soundloc_files.h"
#include "base/user_message.h"
#include "base/worker_registry.h"
#include "dsp/noise_suppressor.h"

namespace kelvora {

namespace {

constexpr int kIcsChannels = 8;      // channels the suppression job processes at most
constexpr int kIcsHop = 160;         // samples between the suppressor's frames
constexpr int kIcsFrame = 512;       // samples of one frame
constexpr int kIcsLead = 256;        // a hop's frame starts this far before 160 h
constexpr int kIcsOutputLag = 64;    // the finished output starts this far before the frame
constexpr int kType2Window = 16000;  // the per-block correlation of type 2: p - 16000 .. p - 8000
constexpr int kType2End = 8000;
constexpr float kFarTarget = 1000.0f;  // m

std::atomic<WorkerId> localizationWorker{0};
std::atomic<WorkerId> separationWorker{0};
std::atomic<WorkerId> suppressionWorker{0};
// Set by a stop request, cleared by a start: a job asked to stop sets its
// run-state word no more (the localisation begins no further array).
std::atomic<bool> localizationStopped{false};
std::atomic<bool> separationStopped{false};
std::atomic<bool> suppressionStopped{false};
// What the running jobs have done, for the window's progress texts.
std::atomic<int> localizationArray{0};
std::atomic<int> localizationBlocks{0};
std::atomic<int> separationPosition{0};

// Sets a job's run-state word to 2 unless the job was asked to stop. The
// second look covers a stop that came between the first look and the store:
// that stop's clearing then follows the store.
bool EnterRunning(std::atomic<int>& word, const std::atomic<bool>& stopped) {
    if (stopped.load()) return false;
    word = 2;
    if (!stopped.load()) return true;
    word = 0;
    return false;
}

// Clears a localisation run-state word only while it says "offline" (2).
void EndLocalization(MicArray& a) {
    int running = 2;
    a.locRunState.compare_exchange_strong(running, 0);
}

bool FrameLoopReady(const MicArray& a) {
    return a.BLOCK_LENGTH > 0 && a.framesPerBlock > 0 && a.nstotal > 0;
}

// Localises blocks from `first` up to, not including, `end` (held to the
// recording's whole blocks) frame by frame while goOn() holds: a block is done
// when its frames are all analysed (or, in a mode that analyses none, all
// cut). A frame that cannot be cut ends the run. Returns the next block.
int LocalizeBlocks(MicArray& a, int first, int end, const std::function<bool()>& goOn,
                   const std::function<void(int blocks)>& blockDone = {}) {
    a.frameInBlock = 0;
    a.framesSkipped = 0;
    if (!FrameLoopReady(a)) return first;
    end = std::min(end, a.nstotal / a.BLOCK_LENGTH);
    int b = first;
    int k = 0;
    while (b < end && goOn()) {
        if (a.CutFrame(k, b, a.nstotal) != 0) break;
        if (a.locMode == 1 || a.locMode == 3) a.AnalyzeFrame(a.frameBuf);
        ++k;
        if (a.frameInBlock + a.framesSkipped < a.framesPerBlock && k < a.framesPerBlock) continue;
        a.LocalizeBlockAt(b);
        ++b;
        k = 0;
        if (blockDone) blockDone(b);
    }
    return b;
}

// Copies samples first .. last - 1 of `from` into `to`, both held to their sizes.
void CopySpan(const std::vector<int16_t>& from, std::vector<int16_t>& to, int first, int last) {
    first = std::max(first, 0);
    last = std::min({last, static_cast<int>(from.size()), static_cast<int>(to.size())});
    if (first < last) std::copy(from.begin() + first, from.begin() + last, to.begin() + first);
}

// The stretch of the whole-signal correlation estimate: the marked stretch
// held to the recording and to the frames the spectral ring keeps (the last
// ones of a longer mark); with no whole frame marked, the recording's first
// frames. Empty when the recording is shorter than a frame.
std::pair<int, int> CorrelationStretch(const Beamformer& bf, int markStart, int markEnd, int n) {
    const int shift = bf.frameShift;
    const int ringSpan = (kSpectralRingFrames - 1) * shift;
    int first = std::clamp(markStart, 0, n);
    int last = std::clamp(markEnd, 0, n);
    if (last / shift <= first / shift) {
        first = 0;
        last = std::min(n, ringSpan);
    }
    first = std::max(first, last - ringSpan);
    return {first, last};
}

// Analyses every frame of first .. last - 1 into the spectral ring, so that
// the correlation averaged over it sums spectra of the recording.
void AnalyzeStretch(Beamformer& bf, int first, int last, int channels) {
    const int shift = bf.frameShift;
    for (int frame = first / shift; frame < last / shift; ++frame) {
        bf.CutArrayFrames(frame * shift, channels);
        bf.AnalyzeArrayBlock(frame * shift, 0, 0);
    }
}

void RememberWorker(std::atomic<WorkerId>& slot, WorkerId id) {
    const WorkerId previous = slot.exchange(id);
    JoinWorker(previous);  // a finished job's thread, if any
}

}  // namespace

int LocalizeArrayOffline(int i, const std::string& paramDir, SpectrogramFormat format,
                         const std::function<void(int blocks)>& blockDone) {
    MicArray& a = myMicArray[i];
    if (!FrameLoopReady(a) || a.N_arraysignals < 1) return kArrayNotConfigured;
    MakeResultFolders(a, paramDir, a.recordingName);
    ResultFile table;
    if (OpenSoundLocFile(a, table, a.baseName) != 0) return -1;
    ResultFile music;
    if (a.musicLoaded == 0) {
        if (OpenMusicSpectrogramFile(a, music, a.baseName, format) != 0) return -2;
        WriteMusicSpectrumHeader(a, music.get(), format);
    }
    std::fill(a.sourceCount.begin(), a.sourceCount.end(), 0);
    const int b = LocalizeBlocks(
        a, 0, INT_MAX, [&a] { return a.locRunState.load() == 2; }, blockDone);

    for (int r = 0; r < b; ++r) {
        WriteSoundLocRows(a, table.get(), r, r);
        if (music) WriteMusicSpectrumRow(a, music.get(), r, format);
    }
    table.reset();
    music.reset();
    WriteSoundLocFile(a, b);
    return 0;
}

void OfflineLocalizationThread(const std::string& paramDir, SpectrogramFormat format) {
    for (int i = 0; i < std::min(numArrays, kMicArrays); ++i) {
        MicArray& a = myMicArray[i];
        if (!EnterRunning(a.locRunState, localizationStopped)) break;
        localizationBlocks = 0;
        localizationArray = i;
        // A file that cannot be created leaves this array's results unwritten.
        LocalizeArrayOffline(i, paramDir, format, [](int blocks) { localizationBlocks = blocks; });
        a.soundLocLoaded = 1;
        a.musicLoaded = 1;
        a.locRunState = 0;
    }
}

int SeparateWholeSignal(const SeparationRequest& request) {
    MicArray& a = myMicArray[request.array];
    Beamformer& bf = myBeamformer[request.array];
    FeatExtr& rec0 = myFeatExtr[0];
    const int n = a.nstotal;
    bf.ringLength = n;
    bf.InitSoundSeparation();
    const int channels = std::min({a.N_arraysignals, static_cast<int>(a.signals.size()),
                                   kBeamformerInputs, kMaxArraySensors});
    // Inputs beyond the channels (left from an earlier recording) take no part.
    for (int c = 0; c < kBeamformerInputs; ++c) {
        bf.inputs[c] = c < channels ? a.signals[c].data() : nullptr;
        bf.inputEnabled[c] = c < channels ? a.channelEnabled[c] : 0;
    }
    bf.outRing.assign(static_cast<size_t>(std::max(n, 0)), 0);
    if (request.markEnd < request.markStart) {
        bf.FinalizeBeamformer();
        return -2;
    }
    // The MVDR weights of the whole signal rest on this one estimate: its
    // frames are analysed first, so that it averages their spectra.
    if (bf.type == kMvdr && bf.frameShift > 0) {
        const auto [first, last] = CorrelationStretch(bf, request.markStart, request.markEnd, n);
        AnalyzeStretch(bf, first, last, channels);
        bf.AverageCorrMatrices(first, last);
    }
    const float azimuth = static_cast<float>(request.azimuth / 1800.0 * std::numbers::pi);
    const float elevation = static_cast<float>(request.elevation / 1800.0 * std::numbers::pi);
    const int blocks = a.BLOCK_LENGTH > 0 ? n / a.BLOCK_LENGTH : 0;
    int previousBlock = -1;
    for (int p = 0; bf.busy.load() == 2 && a.BLOCK_LENGTH > 0 && bf.frameShift > 0;) {
        bf.CutArrayFrames(p, channels);
        bf.AnalyzeArrayBlock(p, 0, 0);
        const int e = p / a.BLOCK_LENGTH;
        if (e > blocks) break;
        if (e != previousBlock) {
            if (bf.type == kDelayAndSum) {
                bf.ComputeDsWeights(azimuth, elevation, kFarTarget);
            } else {
                if (bf.type == kMvdrOnline) bf.AverageCorrMatrices(p - kType2Window, p - kType2End);
                bf.ComputeMvdrWeights(azimuth, elevation, kFarTarget);
            }
            previousBlock = e;
        }
        bf.ApplyBeamformer(p, bf.outRing.data(), 1.0f);
        separationPosition = p;
        // The window shows the progress.
        CopySpan(bf.outRing, rec0.samples, std::max(p - bf.frameShift, 1),
                 std::min(p + bf.frameShift, n - 1));
        p += bf.frameShift;
        if (p > n) break;
    }
    CopySpan(bf.outRing, rec0.samples, 0, n);
    bf.FinalizeBeamformer();
    if (!a.signals.empty()) CopySpan(a.signals[0], rec0.samples2, 0, n);
    return 0;
}

void OfflineSeparationThread(const SeparationRequest& request) {
    Beamformer& bf = myBeamformer[request.array];
    if (!EnterRunning(bf.busy, separationStopped)) return;
    if (SeparateWholeSignal(request) == -2) ShowUserMessage("soundsep offline error");
    bf.busy = 0;
}

int SuppressInterChannelOffline(int n, std::vector<std::vector<int16_t>>& signals, int len,
                                const std::atomic<int>* running) {
    const int m = std::min({n, kIcsChannels, static_cast<int>(signals.size())});
    if (m < 1 || len <= 0) return 0;
    for (int c = 0; c < m; ++c) len = std::min(len, static_cast<int>(signals[c].size()));
    NoiseSuppressor& ns = *batchNoiseSuppressor;
    ns.Reset(m);
    for (int c = 0; c < m; ++c) {
        ns.channelLevel[c] = 1.0;
        ns.active[c] = 1;
        for (int j = 0; j < m; ++j) ns.coupling[c][j] = 1.0;
    }
    const int hops = len / kIcsHop - 3;
    int written = 0;  // the first position no hop has written
    bool ended = false;
    for (int h = 0; h < hops; ++h) {
        if (running != nullptr && running->load() == 0) {
            ended = true;
            break;
        }
        const int s = kIcsHop * h - kIcsLead;
        for (int c = 0; c < m; ++c) {
            const std::vector<int16_t>& x = signals[c];
            for (int i = 0; i < kIcsFrame; ++i) {
                const int t = s + i;
                ns.icsInput[c][i] = t >= 0 && t < len ? x[t] : 0.0;
            }
        }
        ns.SuppressInterChannelFrame(m, 0, 0);
        // Frames read later start at least 64 samples after the last position written.
        for (int c = 0; c < m; ++c) {
            std::vector<int16_t>& x = signals[c];
            for (int i = 0; i < kIcsHop; ++i) {
                const int t = s - kIcsOutputLag + i;
                if (t < 0 || t >= len) continue;
                const double v = std::clamp(ns.icsOutput[c][i] * ns.gain, -32768.0, 32767.0);
                x[t] = static_cast<int16_t>(v);
            }
        }
        written = std::max(s - kIcsOutputLag + kIcsHop, 0);
    }
    if (!ended) {
        for (int c = 0; c < m; ++c)
            std::fill(signals[c].begin() + std::min(written, len), signals[c].begin() + len, 0);
    }
    for (int c = 0; c < m; ++c) ns.active[c] = 0;
    return 0;
}

void OfflineInterChannelSuppressionThread(int k) {
    if (!EnterRunning(icsRunState, suppressionStopped)) return;
    MicArray& a = myMicArray[k];
    SuppressInterChannelOffline(a.N_arraysignals, a.signals, a.nstotal, &icsRunState);
    const int channels = std::min(static_cast<int>(a.signals.size()), kAnalysisRecords);
    for (int j = 0; j < channels; ++j) CopySpan(a.signals[j], myFeatExtr[j].samples, 0, a.nstotal);
    icsRunState = 0;
}

int AverageMusicSpectrum(int first, int last) {
    MicArray& a = myMicArray[0];
    for (std::vector<double>& row : a.responseSum) std::fill(row.begin(), row.end(), 0.0);
    a.responseSumState = 1;
    const int firstBlock = a.BLOCK_LENGTH > 0 ? first / a.BLOCK_LENGTH : 0;
    const int lastBlock = a.BLOCK_LENGTH > 0 ? last / a.BLOCK_LENGTH : 0;
    LocalizeBlocks(a, firstBlock, lastBlock, [] { return true; });
    a.responseSumState = 2;
    // With no whole block the sums stay 0 (the divisor would be 0).
    if (lastBlock > firstBlock) {
        const double divisor = static_cast<double>(lastBlock - firstBlock);
        for (std::vector<double>& row : a.responseSum)
            for (double& v : row) v /= divisor;
    }
    return 0;
}

OfflineProgress OfflineLocalizationProgress() {
    return {localizationArray.load(), localizationBlocks.load()};
}

int OfflineSeparationPosition() {
    return separationPosition.load();
}

bool OfflineArrayJobRunning(int k) {
    return myMicArray[k].locRunState.load() != 0 || myBeamformer[k].busy.load() != 0 ||
           icsRunState.load() != 0;
}

bool StartOfflineLocalization(const std::string& paramDir, SpectrogramFormat format) {
    for (int i = 0; i < std::min(numArrays, kMicArrays); ++i)
        if (OfflineArrayJobRunning(i)) return false;
    if (numArrays <= 0) return false;
    localizationStopped = false;
    localizationArray = 0;
    localizationBlocks = 0;
    // Set before the thread runs, so that a second start finds the job.
    myMicArray[0].locRunState = 2;
    const WorkerId id = StartWorker(
        "offline sound localization",
        [] {
            localizationStopped = true;
            for (MicArray& a : myMicArray) EndLocalization(a);
        },
        [paramDir, format] { OfflineLocalizationThread(paramDir, format); });
    if (id == 0) myMicArray[0].locRunState = 0;
    RememberWorker(localizationWorker, id);
    return id != 0;
}

bool StartOfflineSeparation(const SeparationRequest& request) {
    if (OfflineArrayJobRunning(request.array)) return false;
    Beamformer& bf = myBeamformer[request.array];
    separationStopped = false;
    separationPosition = 0;
    bf.busy = 2;
    const WorkerId id = StartWorker(
        "offline sound separation",
        [&bf] {
            separationStopped = true;
            bf.busy = 0;
        },
        [request] { OfflineSeparationThread(request); });
    if (id == 0) bf.busy = 0;
    RememberWorker(separationWorker, id);
    return id != 0;
}

bool StartOfflineInterChannelSuppression(int k) {
    if (OfflineArrayJobRunning(k)) return false;
    suppressionStopped = false;
    icsRunState = 2;
    const WorkerId id = StartWorker(
        "offline inter-channel suppression",
        [] {
            suppressionStopped = true;
            icsRunState = 0;
        },
        [k] { OfflineInterChannelSuppressionThread(k); });
    if (id == 0) icsRunState = 0;
    RememberWorker(suppressionWorker, id);
    return id != 0;
}

void WaitForOfflineArrayJobs() {
    for (std::atomic<WorkerId>* slot : {&localizationWorker, &separationWorker, &suppressionWorker})
        JoinWorker(slot->exchange(0));
}

void StopOfflineArrayJobs() {
    localizationStopped = true;
    separationStopped = true;
    suppressionStopped = true;
    for (std::atomic<WorkerId>* slot : {&localizationWorker, &separationWorker, &suppressionWorker})
        StopAndJoinWorker(slot->exchange(0));
    // Words set without a thread of this file (a caller's own run) are cleared as well.
    if (myMicArray.Exists())
        for (MicArray& a : myMicArray) EndLocalization(a);
    if (myBeamformer.Exists())
        for (Beamformer& bf : myBeamformer) bf.busy = 0;
    icsRunState = 0;
    // No job thread runs now: the thread bodies may run again when called.
    localizationStopped = false;
    separationStopped = false;
    suppressionStopped = false;
}

}  // namespace kelvora
