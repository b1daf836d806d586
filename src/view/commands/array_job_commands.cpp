/*
 * Turns the view's array menu commands into jobs on the loaded microphone arrays and reports their
 * progress in the status bar. Localization and whole-signal separation are started here and then
 * followed by a timer: WatchJob records which job is watched, and OnArrayJobTimer repaints, writes
 * the progress text and stops the timer once the job's state reads as ended. Inter-channel
 * suppression uses a timer of its own, while separation by person and interval detection finish
 * before their command returns. Each handler checks its preconditions first and returns without a
 * message when they fail.
 */
#include "view/commands/array_job_commands.h"

#include <algorithm>
#include <string>
#include <utility>

#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/files/soundloc_files.h"
#include "array/jobs/direction_intervals.h"
#include "array/jobs/direction_separation.h"
#include "array/jobs/offline_jobs.h"
#include "base/ui_codes.h"
#include "dsp/noise_suppressor.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/program_dir.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr int kSuppressionTimerPeriod = 4000;  // ms
constexpr int kArrayJobTimerPeriod = 500;      // ms

// The job view timer 11 watches.
enum class WatchedJob { kNone, kLocalization, kSeparation };
// A single slot: WatchJob overwrites it when a new job starts, and OnArrayJobTimer sets it back to
// kNone after the last repaint.
WatchedJob watchedJob = WatchedJob::kNone;

// Counts whole blocks only: 1000 samples in blocks of 300 give 3, and the last 100 are not
// counted. A block length of 0 gives 0 instead of a division by zero.
int BlocksOf(const MicArray& a) {
    return a.BLOCK_LENGTH > 0 ? a.nstotal / a.BLOCK_LENGTH : 0;
}

// The clamp keeps loops over this count within the kMicArrays entries, whatever numArrays holds.
int LoadedArrayCount() {
    return std::clamp(numArrays, 0, kMicArrays);
}

bool LocalizationRunning() {
    for (int i = 0; i < LoadedArrayCount(); ++i)
        if (myMicArray[i].locRunState.load() != 0) return true;
    return false;
}

// Blocks localised and sources found over the loaded arrays.
std::pair<int, int> LocalizationTotals() {
    int blocks = 0, sources = 0;
    for (int i = 0; i < LoadedArrayCount(); ++i) {
        const MicArray& a = myMicArray[i];
        // sourceCount can be shorter than the block count, so the smaller size bounds the loop: 10
        // blocks with 8 counts add 8 to the total.
        const int b = std::min(BlocksOf(a), static_cast<int>(a.sourceCount.size()));
        blocks += b;
        // A negative count adds nothing, so it cannot lower the sum of the other blocks.
        for (int k = 0; k < b; ++k) sources += std::max(0, a.sourceCount[k]);
    }
    return {blocks, sources};
}

std::string LocalizationText(bool running) {
    if (running) {
        const OfflineProgress p = OfflineLocalizationProgress();
        // Clamped because it indexes myMicArray below. It counts from 0 and is shown plus one, so
        // array 1 of three reads "array 2 of 3".
        const int array = std::clamp(p.array, 0, kMicArrays - 1);
        std::string text = "Sound localization running: block " + std::to_string(p.blocks) +
                           " of " + std::to_string(BlocksOf(myMicArray[array]));
        if (LoadedArrayCount() > 1)
            text += " (array " + std::to_string(array + 1) + " of " +
                    std::to_string(LoadedArrayCount()) + ")";
        return text + " ...";
    }
    const auto [blocks, sources] = LocalizationTotals();
    return "Sound localization finished: " + std::to_string(blocks) + " blocks, " +
           std::to_string(sources) + " sources.";
}

std::string SeparationText(const MicArray& a, bool running) {
    const int blocks = BlocksOf(a);
    if (running) {
        // The position is in samples: 950 with blocks of 300 shows block 3. The min below keeps
        // the shown block from passing the total.
        const int block = a.BLOCK_LENGTH > 0 ? OfflineSeparationPosition() / a.BLOCK_LENGTH : 0;
        return "Sound separation running: block " + std::to_string(std::min(block, blocks)) +
               " of " + std::to_string(blocks) + " ...";
    }
    return "Sound separation finished: " + std::to_string(blocks) +
           " blocks beamformed into the first channel.";
}

// Call this only after the job has started, since the timer takes a job that is not running as
// finished.
void WatchJob(CKelvoraView& view, WatchedJob job, const std::string& started) {
    watchedJob = job;
    view.ShowStatus(started);
    view.SetTimer(kArrayJobTimer, kArrayJobTimerPeriod);
}

// Array 0 holds two channels or more and its localisation is set up.
bool ArrayJobsPossible() {
    // The existence and count tests come first, so array 0 is not indexed before it is known to be
    // there.
    return myMicArray.Exists() && numArrays > 0 && myMicArray[0].N_arraysignals >= 2 &&
           myMicArray[0].frameShift != 0;
}

void Relayout(CKelvoraView& view) {
    view.spectrogramDirty = 1;
    view.ClearView();
    view.UpdateLayout();
}

}  // namespace

void OnOfflineSoundLocalization(CKelvoraView& view) {
    if (!ArrayJobsPossible()) return;
    // "[parameter format]": 0 binary spectrogram files, 1 text.
    const SpectrogramFormat format = ShownRecord(0).options.paramFormat == 1
                                         ? SpectrogramFormat::kText
                                         : SpectrogramFormat::kBinary;
    // A refused start returns before any panel flag, layout or watched job changes.
    if (!StartOfflineLocalization(paramDir, format)) return;
    // The panels are switched on only for a single array, and before Relayout, so the new layout
    // is made with these flags set.
    if (numArrays == 1) {
        view.showSoundLocPanel = 1;
        view.showMusicSpectrogram = 1;
        view.showDetectedSources = 1;
    }
    Relayout(view);
    WatchJob(
        view, WatchedJob::kLocalization,
        "Sound localization started: " + std::to_string(BlocksOf(myMicArray[0])) + " blocks ...");
}

void OnOfflineSoundSeparationWhole(CKelvoraView& view) {
    if (!ArrayJobsPossible()) return;
    SeparationRequest request;
    // A current array outside the loaded ones falls back to array 0: with two arrays, index 2 or
    // -1 gives 0.
    request.array = curArray >= 0 && curArray < numArrays ? curArray : 0;
    request.markStart = view.selection.markStart.load();
    request.markEnd = view.selection.markEnd.load();
    request.azimuth = clickAzimuth[0];
    request.elevation = clickElevation[0];
    if (!StartOfflineSeparation(request)) return;
    Relayout(view);
    WatchJob(view, WatchedJob::kSeparation,
             "Sound separation started: " + std::to_string(BlocksOf(myMicArray[request.array])) +
                 " blocks ...");
}

void OnOfflineInterChannelSuppression(CKelvoraView& view) {
    if (!ArrayJobsPossible()) return;
    const int k = curArray >= 0 && curArray < numArrays ? curArray : 0;
    // Tested before the configuration is read, so a refused command leaves the suppressor's
    // settings untouched.
    if (OfflineArrayJobRunning(k)) return;
    batchNoiseSuppressor->ReadBnsConfig(sys::ConfigDir() + "config-noisesuppression.txt");
    if (!StartOfflineInterChannelSuppression(k)) return;
    // watchedJob stays as it was: this job is followed by its own timer, not by OnArrayJobTimer.
    view.SetTimer(kInterChannelTimer, kSuppressionTimerPeriod);
    view.ShowStatus("Processing inter-channel suppression ...");
}

void OnOfflineSoundSeparationHuman(CKelvoraView& view) {
    if (!myMicArray.Exists() || !myBeamformer.Exists() || numArrays <= 0) return;
    // Beamformer 0 is in use while an offline job holds it.
    if (myBeamformer[0].busy.load() != 0) return;
    view.ShowStatus("Sound separation by person started ...");
    SeparateHumanDirections(selectedHumanId, view.selection.markStart.load(),
                            view.selection.markEnd.load());
    view.redrawAll = 1;
    view.spectrogramDirty = 1;
    view.DrawPanels();
    view.ShowStatus("Sound separation by person finished.");
}

void OnOfflineSoundIntervalDetection(CKelvoraView& view) {
    if (!myMicArray.Exists() || numArrays <= 0) return;
    view.ShowStatus("Sound interval detection started ...");
    DetectDirectionIntervals(clickAzimuth[0], clickElevation[0]);
    view.showLabelTiers = 1;  // the new tier is shown
    view.redrawAll = 1;
    Relayout(view);
    view.ShowStatus("Sound interval detection finished.");
}

void OnArrayJobTimer(CKelvoraView& view) {
    const int k = std::clamp(curArray, 0, kMicArrays - 1);
    // Read before the repaint: a job that ends during the drawing still counts as running, so one
    // more tick draws its final results.
    const bool running = !myMicArray.Exists() ? false
                         : watchedJob == WatchedJob::kLocalization
                             ? LocalizationRunning()
                             : myBeamformer.Exists() && myBeamformer[k].busy.load() != 0;
    view.redrawAll = 1;
    view.soundLocMapDirty = 1;
    view.spectrogramDirty = 1;
    view.DrawPanels();
    if (watchedJob == WatchedJob::kLocalization)
        view.ShowStatus(LocalizationText(running));
    else if (watchedJob == WatchedJob::kSeparation && myMicArray.Exists())
        view.ShowStatus(SeparationText(myMicArray[k], running));
    if (running) return;
    // The cursor displays were blank while the job held the array: the maps
    // are drawn again in the places the layout gave them.
    view.DrawCursorDisplays(view.cursorSample);
    // Reached only on the tick that finds the job ended; until then the return above keeps the
    // timer alive.
    view.KillTimer(kArrayJobTimer);
    watchedJob = WatchedJob::kNone;
}

// The handlers hold the view by reference, so it must outlive its command map. OnArrayJobTimer is
// not a menu command and is not registered here.
void RegisterArrayJobCommands(CKelvoraView& view) {
    ui::CommandMap& c = view.Commands();
    c.On(kIdOfflineSoundLocalization, [&view] { OnOfflineSoundLocalization(view); });
    c.On(kIdSoundSeparationWholeSignal, [&view] { OnOfflineSoundSeparationWhole(view); });
    c.On(kIdOfflineInterChannelSuppression, [&view] { OnOfflineInterChannelSuppression(view); });
    c.On(kIdSoundSeparationHuman, [&view] { OnOfflineSoundSeparationHuman(view); });
    c.On(kIdOfflineSoundIntervalDetection, [&view] { OnOfflineSoundIntervalDetection(view); });
}

}  // namespace kelvora
