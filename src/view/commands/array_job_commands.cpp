#include "view/commands/array_job_commands.h"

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

// Array 0 holds two channels or more and its localisation is set up.
bool ArrayJobsPossible() {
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
    if (!StartOfflineLocalization(paramDir, format)) return;
    if (numArrays == 1) {
        view.showSoundLocPanel = 1;
        view.showMusicSpectrogram = 1;
        view.showDetectedSources = 1;
    }
    Relayout(view);
}

void OnOfflineSoundSeparationWhole(CKelvoraView& view) {
    if (!ArrayJobsPossible()) return;
    SeparationRequest request;
    request.array = curArray >= 0 && curArray < numArrays ? curArray : 0;
    request.markStart = view.selection.markStart.load();
    request.markEnd = view.selection.markEnd.load();
    request.azimuth = clickAzimuth[0];
    request.elevation = clickElevation[0];
    if (!StartOfflineSeparation(request)) return;
    Relayout(view);
}

void OnOfflineInterChannelSuppression(CKelvoraView& view) {
    if (!ArrayJobsPossible()) return;
    const int k = curArray >= 0 && curArray < numArrays ? curArray : 0;
    if (OfflineArrayJobRunning(k)) return;
    batchNoiseSuppressor->ReadBnsConfig(sys::ConfigDir() + "config-noisesuppression.txt");
    if (!StartOfflineInterChannelSuppression(k)) return;
    view.SetTimer(kInterChannelTimer, kSuppressionTimerPeriod);
    view.ShowStatus("Processing inter-channel suppression ...");
}

void OnOfflineSoundSeparationHuman(CKelvoraView& view) {
    if (!myMicArray.Exists() || !myBeamformer.Exists() || numArrays <= 0) return;
    // Beamformer 0 is in use while an offline job holds it.
    if (myBeamformer[0].busy.load() != 0) return;
    SeparateHumanDirections(selectedHumanId, view.selection.markStart.load(),
                            view.selection.markEnd.load());
    view.redrawAll = 1;
    view.spectrogramDirty = 1;
    view.DrawPanels();
}

void OnOfflineSoundIntervalDetection(CKelvoraView& view) {
    if (!myMicArray.Exists() || numArrays <= 0) return;
    DetectDirectionIntervals(clickAzimuth[0], clickElevation[0]);
    view.showLabelTiers = 1;  // the new tier is shown
    view.redrawAll = 1;
    Relayout(view);
}

void RegisterArrayJobCommands(CKelvoraView& view) {
    ui::CommandMap& c = view.Commands();
    c.On(kIdOfflineSoundLocalization, [&view] { OnOfflineSoundLocalization(view); });
    c.On(kIdSoundSeparationWholeSignal, [&view] { OnOfflineSoundSeparationWhole(view); });
    c.On(kIdOfflineInterChannelSuppression, [&view] { OnOfflineInterChannelSuppression(view); });
    c.On(kIdSoundSeparationHuman, [&view] { OnOfflineSoundSeparationHuman(view); });
    c.On(kIdOfflineSoundIntervalDetection, [&view] { OnOfflineSoundIntervalDetection(view); });
}

}  // namespace kelvora
