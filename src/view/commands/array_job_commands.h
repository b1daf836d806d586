// The view's offline array jobs: "Offline Sound Localization" (every loaded
// array, into its result and spectrogram files), "Offline Sound separation
// (whole signal…)" (the current array beamformed towards the direction
// selected on the MUSIC map) and "Offline InterChannel Suppression" (view
// timer 8 shows its progress). Each needs array 0 with two channels or more
// and its localisation set up, and starts nothing while a job runs on it. The
// view's Stop ends them (StopOfflineArrayJobs). ("Manual MUSIC SS" reaches
// AverageMusicSpectrum through the worker the program installs.)
// "Offline Sound separation (selection, human)" follows the person picked on
// the room map through the marked stretch, and "Offline Sound Interval
// Detection (selection, direction)" labels the intervals with a source near
// the direction selected on the map; both run in the window's thread and do
// nothing without a loaded array. Each command says in the status bar when
// it starts and ends.
//
//   RegisterArrayJobCommands(view);   // once, from the command table
#pragma once

namespace kelvora {

class CKelvoraView;

void OnOfflineSoundLocalization(CKelvoraView& view);
void OnOfflineSoundSeparationWhole(CKelvoraView& view);
void OnOfflineInterChannelSuppression(CKelvoraView& view);
void OnOfflineSoundSeparationHuman(CKelvoraView& view);
void OnOfflineSoundIntervalDetection(CKelvoraView& view);

// View timer 11 while the offline localisation or whole-signal separation
// runs: the panels repainted with the results so far and the progress in the
// status bar; at the end a last repaint and what was done.
void OnArrayJobTimer(CKelvoraView& view);

void RegisterArrayJobCommands(CKelvoraView& view);

}  // namespace kelvora
