// The resynthesis commands: the marked stretch of record 0 rebuilt from its
// LPC analysis with another excitation (the residual of a reference stretch,
// shaped noise, or noise with pulses in voiced frames), written as
// "playtemp<k>.wav" in the parameter folder and played from that file. They
// serve listening tests of the source-filter analysis; the play cursor and
// timer 1 are not involved.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/extract/residual_signal.h"
#include "analysis/record/record_edits.h"
#include "analysis/signal/noise_resynthesis.h"
#include "analysis/signal/parcor_synthesis.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/clock/clock.h"
#include "platform/sys/random15.h"
#include "view/commands/audio_player.h"
#include "view/commands/export_commands.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr int kTempNames = 10;      // playtemp0.wav .. playtemp9.wav
constexpr int kPulseSpacing = 80;   // samples between pulses, whatever the F0
constexpr int kPulseValue = -1000;  // excitation of a pulse
constexpr int kVoicedScore = 700;   // first candidate's score x 1000 above which a frame is voiced
constexpr int kNoiseDivisor = 100;  // (r - 16384) / 100: noise of about -163..163
constexpr int kFirstCandidateScore = 1;  // f0cand track of the first candidate's score

// Record 0 holds a signal.
bool SignalOpen() {
    return ShownRecord(0).nChannels > 0;
}

// Low-level noise from the 15-bit generator, seeded from the wall clock.
std::vector<int> NoiseExcitation(int n) {
    sys::Srand15(static_cast<unsigned int>(clock::NowWall().seconds));
    std::vector<int> e(n > 0 ? n : 0);
    for (int& v : e) v = (sys::Rand15() - 16384) / kNoiseDivisor;
    return e;
}

int16_t SampleAt(const FrameTrack& v, int i) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[i] : 0;
}

}  // namespace

void PlayResynthesis(CKelvoraView&, const std::vector<int16_t>& out, int d, bool pathInDialogPath) {
    const DisplayRecord rec = ShownRecord(0);
    // A name still held by an earlier file play cannot be written; the next is tried.
    std::string path;
    bool written = false;
    for (int k = 0; k < kTempNames && !written; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "playtemp%d.wav", k);
        path = paramDir + name;
        written = WriteWave(AnalysisRecord(0), path, out, 0, d) == 0;
    }
    if (pathInDialogPath) dlgFilePath = path;
    if (!written || !audioPlayer.Exists() || rec.sampfreq <= 0.0f) return;
    const float durationMs = static_cast<float>(d) / rec.sampfreq * 1000.0f;
    audioPlayer->PlayWaveFileMci(path, 0, static_cast<int>(durationMs));
}

void OnResynthDtwResidual(CKelvoraView& view) {
    if (!SignalOpen()) {
        view.ShowStatus("No waveform opened!");
        return;
    }
    const int d = view.dtwRefEnd - view.dtwRefStart;
    if (d < 0) return;
    // The marked stretch's filters driven by the reference stretch's residual:
    // renewals follow the reference's samples, the frames the mark's.
    const FrameTrack residual = ComputeResidualSignal(
        AnalysisRecord(0), view.dtwRefStart, static_cast<long long>(view.dtwRefStart) + d + 1);
    const std::vector<int> e(residual.begin(), residual.end());
    std::vector<int16_t> out;
    SynthesizeThroughParcor(AnalysisRecord(0), e, view.dtwRefStart, view.selection.markStart, out);
    PlayResynthesis(view, out, d, true);
}

// d = markEnd - markStart, or -1 when record 0 holds no signal
// ("No waveform opened!") or the mark is empty.
int MarkedResynthesisLength(CKelvoraView& view) {
    if (!SignalOpen()) {
        view.ShowStatus("No waveform opened!");
        return -1;
    }
    return ShownRecord(0).frameshift > 0
               ? std::max(view.selection.markEnd - view.selection.markStart, -1)
               : -1;
}

void OnResynthNoise(CKelvoraView& view) {
    const int d = MarkedResynthesisLength(view);
    if (d < 0) return;
    std::vector<int16_t> out;
    ResynthesizeWithNoise(AnalysisRecord(0), view.selection.markStart, view.selection.markEnd, out);
    PlayResynthesis(view, out, d, false);
}

void OnResynthPulse(CKelvoraView& view) {
    const int d = MarkedResynthesisLength(view);
    if (d < 0) return;
    const DisplayRecord rec = ShownRecord(0);
    const int first = view.selection.markStart;
    std::vector<int> e = NoiseExcitation(d + 1);
    const FrameTrack* score =
        rec.f0cand.size() > kFirstCandidateScore ? &rec.f0cand[kFirstCandidateScore] : nullptr;
    for (int i = first; score != nullptr && i <= view.selection.markEnd; i += kPulseSpacing) {
        const int f = i / rec.frameshift;
        if (f >= 0 && f < static_cast<int>(score->size()) && (*score)[f] > kVoicedScore) {
            e[i - first] = kPulseValue;
        }
    }
    std::vector<int16_t> out;
    SynthesizeThroughParcor(AnalysisRecord(0), e, first, first, out);
    PlayResynthesis(view, out, d, false);
}

void ResynthSecondChannel(CKelvoraView& view) {
    const int d = MarkedResynthesisLength(view);
    if (d < 0) return;
    const DisplayRecord rec = ShownRecord(0);
    std::vector<int> e = NoiseExcitation(d + 1);
    for (int n = 0; n <= d; ++n) e[n] += SampleAt(rec.samples2, view.selection.markStart + n);
    std::vector<int16_t> out;
    SynthesizeThroughParcor(AnalysisRecord(0), e, view.selection.markStart,
                            view.selection.markStart, out);
    PlayResynthesis(view, out, d, false);
}

}  // namespace kelvora
