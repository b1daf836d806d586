// "Array Socket": the live view of one microphone array.
#include "view/online/array_socket_command.h"

#include <algorithm>
#include <vector>

#include "analysis/record/record_edits.h"
#include "analysis/signal/signal_buffers.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/files/array_open.h"
#include "base/ui_codes.h"
#include "online/arraysocket/array_socket.h"
#include "online/arraysocket/array_socket_engine.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"
#include "view/online/online_commands.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr int kDisplayTimerMs = 100;  // timer 6: the online localisation display
constexpr char kTitle[] = "Online sound localization...";

// One pen per MUSIC band of array 0, a third each red, blue and green, then
// four pens of 2 pixels: black, red, blue, magenta.
void RebuildLocalisationPens(CKelvoraView& view) {
    const int n = myMicArray.Exists() ? std::max(myMicArray[0].numBands, 0) : 0;
    std::vector<gdi::Pen>& pens = view.bandPens;
    pens.clear();
    for (int i = 0; i < n; ++i) {
        const gdi::Colour colour = i < n / 3       ? gdi::Rgb(255, 0, 0)
                                   : i < 2 * n / 3 ? gdi::Rgb(0, 0, 255)
                                                   : gdi::Rgb(0, 150, 0);
        pens.push_back(gdi::Pen{gdi::PenStyle::kSolid, 1, colour});
    }
    for (gdi::Colour colour :
         {gdi::Rgb(0, 0, 0), gdi::Rgb(255, 0, 0), gdi::Rgb(0, 0, 255), gdi::Rgb(255, 0, 255)})
        pens.push_back(gdi::Pen{gdi::PenStyle::kSolid, 2, colour});
}

// The first two analysis records hold the engine's ring; record 0 names the
// audio recording's folder and base.
void SizeRecordsToTheRing() {
    const ArraySocket& s = *myArraySocket;
    for (int r : {0, 1}) SizeSignal(AnalysisRecord(r), s.ringLength);
    SetSignalSource(AnalysisRecord(0), s.Sock_NChannels, s.audioFiles.files.options.saveDir,
                    s.audioFiles.files.fileBase, "raw");
}

void ShowLiveLayout(CKelvoraView& view) {
    const int n = ShownRecord(0).nstotal;
    view.selection.start = view.selection.end = 0;
    view.selection.markStart = 0;
    view.selection.markEnd = 0;
    view.viewStart = 0;
    view.viewEnd = n;
    view.viewLength = n;
    for (const SpinPosition& spin : kOnlineSpinPositions) {
        ui::SpinButton& control = spin.id == 1004 ? view.TimeSpin() : view.PanelSpin(spin.id);
        control.SetPos(spin.position);
    }
    for (int* on : {&view.showWaveform, &view.showSoundLocPanel, &view.showMusicSpectrogram,
                    &view.showSoundLocFrame, &view.showRoom, &view.showMaskedSpectrogram})
        *on = 1;
    for (int* off : {&view.showF0, &view.showAutocorrelation, &view.showPower,
                     &view.showSpectrogram, &view.showMcepSpectrogram, &view.showMusicDeltaSpec,
                     &view.showDetectedSources, &view.showFrame, &view.showLabelTiers})
        *off = 0;
    view.ClearView();
    view.UpdateLayout();
}

}  // namespace

void OnArraySocket(CKelvoraView& view) {
    ArraySocket& s = *myArraySocket;
    if (s.engineRunning == 1) return;
    s.engineRunning = 1;

    // A fresh view: no tiers, no marks, no arrays of an earlier recording.
    for (int t = nLabelTiers - 1; t >= 0; --t) {
        curLabelTier = t;
        view.OnCloseLabel();
    }
    view.selection.markStart = 0;
    view.selection.markEnd = 0;
    view.selectedSegment = kNoSegment;
    ReleaseMicArrays();
    numArrays = 1;

    // The view goes live whatever the start reports (it has told the user).
    StartArraySocket();
    if (!s.paramDir.empty()) paramDir = s.paramDir;

    SizeRecordsToTheRing();
    if (view.mainFrame != nullptr) view.mainFrame->SetWindowText(kTitle);
    RebuildLocalisationPens(view);
    ShowLiveLayout(view);
    view.SetTimer(kArraySocketTimer, kDisplayTimerMs);
}

void RegisterArraySocketCommands(CKelvoraView& view) {
    view.Commands().On(kIdArraySocket, [&view] { OnArraySocket(view); });
}

}  // namespace kelvora
