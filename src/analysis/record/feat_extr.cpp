#include "analysis/record/feat_extr.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <vector>

#include "analysis/frame/gammatone.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/live_motion_fields.h"
#include "analysis/record/speech_motion_hook.h"
#include "base/member_copy.h"
#include "platform/sys/memory_pages.h"

namespace kelvora {

FeatExtr myFeatExtr[kAnalysisRecords];
int nSignal = 0;

namespace {

std::atomic<SpeechMotionGenerator> speechMotionGenerator{nullptr};

constexpr int kFilterbankBins = 257;  // magnitude response bins of a band

constexpr int kStartingBands = 50;

// The responses every record starts with: 50 bands from 100 to 8000 Hz at
// 16 kHz, in a table of its own.
std::shared_ptr<BandResponses> BuildStartingFilterbank(const FftTables& fft) {
    auto responses =
        std::make_shared<BandResponses>(kStartingBands, std::vector<double>(kFilterbankBins, 0.0));
    BuildGammatoneFilterbank(fft, kStartingBands, 100.0, 8000.0, 16000.0, *responses);
    return responses;
}

// The starting responses depend on nothing of the record: built once, on
// the first record's (built) tables, and shared read-only by every record.
std::shared_ptr<const BandResponses> StartingBandResponses(const FftTables& fft) {
    static const std::shared_ptr<const BandResponses> responses = BuildStartingFilterbank(fft);
    return responses;
}

}  // namespace

void InstallSpeechMotionGenerator(SpeechMotionGenerator generator) {
    speechMotionGenerator = generator;
}

FeatExtr::~FeatExtr() = default;

void FeatExtr::GenerateSpeechMotion(int firstFrame, int lastFrame) {
    SpeechMotionGenerator g = speechMotionGenerator.load();
    if (g != nullptr) g(*this, firstFrame, lastFrame);
}

void ResetCarriedMotionState(LipsyncSettings& s) {
    static const LipsyncSettings kDefaults;
    CopyMembers(s, kDefaults, kCarriedMotionFields);
}

void ResetMotionGeneratorState(LipsyncSettings& s) {
    static const LipsyncSettings kDefaults;
    ResetCarriedMotionState(s);
    CopyMembers(s, kDefaults, kGeneratorStateFields);
}

short ClampLpcOrder(int order) {
    return static_cast<short>(kSigprocSettings.lpcDimension.DefaultIfBelow(order));
}

void SetAnalysisGeometry(FeatExtr& rec, float fs) {
    rec.sampfreq = fs;
    // The order is computed in single precision, as the rate is held.
    int order = static_cast<int>(fs / 1000.0f + 3.0f);
    rec.lpcorder = ClampLpcOrder(order);
    rec.frameshift = static_cast<short>(fs * 0.01);
    rec.framelength = fs <= 16000.0f ? 512 : (fs <= 48000.0f ? 1024 : 2048);
    rec.framelength2 = rec.framelength;
    rec.options.f0WindowSetting = rec.framelength;
    rec.halfframelength = static_cast<short>(rec.framelength / 2);
    FrameAnalysis& a = rec.analysis;
    a.f0Window = rec.framelength;
    a.specWindow = rec.framelength;
    a.fftSize = rec.framelength;
    a.halfWindow = static_cast<short>((rec.framelength - rec.frameshift) / 2);
    EnsureOrderTracks(rec);
}

void SetAnalysisLpcOrder(FeatExtr& rec, short order) {
    rec.lpcorder = order;
    EnsureOrderTracks(rec);
}

namespace {

// Sizes a per-sample track to n zeros. New storage is backed by large pages
// where the system has them: the track is written whole (the zeros, then the
// samples), and 4 KB pages would take a costly fault each.
void ResizeSampleTrack(FrameTrack& t, size_t n) {
    if (n > t.capacity()) {
        FrameTrack().swap(t);
        t.reserve(n);
        sys::PreferLargePages(t.data(), n * sizeof(t[0]));
    }
    ResizeTrack(t, n, 0);
}

}  // namespace

void ResizeSignalBuffers(FeatExtr& rec, int n, TrackUse use) {
    size_t size = static_cast<size_t>(std::max(n, 0)) + 100;
    ResizeSampleTrack(rec.samples, size);
    FrameTrack& second = rec.samples2;
    if (use == TrackUse::kAll) {
        // The second channel of a mono recording is never written: its zeros
        // take memory only where written (an hour of 16 kHz is 115 MB), so
        // its pages stay small.
        ResizeTrack(second, size, 0);
        sys::ReleasePages(second.data(), second.size() * sizeof(second[0]));
    } else {
        FrameTrack().swap(second);  // frees the memory, unlike clear()
    }
    ForgetResidual(rec.residual);
    rec.residual.length = use == TrackUse::kAll ? static_cast<long long>(size) : 0;
}

namespace {

// The track states and parameter-file switches a record's reset returns to
// their defaults; the other options keep what the settings files gave them.
using Options = FeatExtrOptions;
constexpr std::tuple kResetOptionFields{&Options::f0WindowSetting, &Options::f0candState,
                                        &Options::formantState,    &Options::rmsState,
                                        &Options::sbrmsState,      &Options::nacfState,
                                        &Options::lspState,        &Options::parcorState,
                                        &Options::angleState,      &Options::saveParcor,
                                        &Options::saveLpc,         &Options::saveLpcCepstrum,
                                        &Options::saveLsp,         &Options::saveDat,
                                        &Options::saveNormAcf,     &Options::saveF0Candidates,
                                        &Options::saveRms,         &Options::saveSubBandRms,
                                        &Options::saveFry,         &Options::saveFormant,
                                        &Options::perSegmentMode,  &Options::octaveJumpCorrection};

}  // namespace

void InitFeatExtr(FeatExtr& rec) {
    SetAnalysisGeometry(rec, 16000.0f);

    FrameAnalysis& a = rec.analysis;
    a.peakVoicingThreshold = FrameAnalysis::kDefaultPeakVoicingThreshold;
    std::fill(a.residualAcf, a.residualAcf + 2048, 0.0);
    std::fill(a.peakAcf, a.peakAcf + 2048, 0.0);
    a.displayPreEmphasis = 0.0f;
    std::fill(std::begin(rec.noiseSuppressor.wfOutput[0]),
              std::end(rec.noiseSuppressor.wfOutput[0]), 0.0);
    std::fill(std::begin(rec.noiseSuppressor.icsOutput[0]),
              std::end(rec.noiseSuppressor.icsOutput[0]), 0.0);

    a.fft.FFTof1Dim();
    a.fftDisplay.FFTof1Dim();
    rec.noiseSuppressor.fft.FFTof1Dim();
    rec.workerFft.FFTof1Dim();
    rec.speechRateFft.FFTof1Dim();
    rec.filterbankFft.FFTof1Dim();

    // The states and switches return to the options' own defaults.
    static const FeatExtrOptions kDefaults;
    rec.nChannels = 0;
    CopyMembers(rec.options, kDefaults, kResetOptionFields);
    rec.stopRequest = 0;

    ResetMotionGeneratorState(rec.options.lipsync);
    rec.motionState = -1;

    InitFilterbank(rec);
}

void SwitchOnTextParameterFiles(FeatExtrOptions& o) {
    o.saveParcor = o.saveNormAcf = o.saveF0Candidates = 1;
    o.saveRms = o.saveSubBandRms = o.saveFry = 1;
}

void InitFilterbank(FeatExtr& rec) {
    FrameAnalysis& a = rec.analysis;
    a.nBands = kStartingBands;
    std::vector<std::vector<float>>().swap(a.bandWork);  // made again when used
    if (rec.filterbankFft.Table(std::bit_width(unsigned{kGammatoneTaps}) - 1) == nullptr) {
        a.bandResponse = BuildStartingFilterbank(rec.filterbankFft);  // fails as before
        return;
    }
    a.bandResponse = StartingBandResponses(rec.filterbankFft);
}

}  // namespace kelvora
