// The view's offline array jobs: "Offline Sound Localization" (every loaded
// array, into its result and spectrogram files), "Offline Sound separation
// (whole signal…)" (the current array beamformed towards the direction
// selected on the MUSIC map) and "Offline InterChannel Suppression" (view
// timer 8 shows its progress). Each needs array 0 with two channels or more
// and its localisation set up, and starts nothing while a job runs on it. The
// view's Stop ends them (StopOfflineArrayJobs). ("Manual MUSIC SS" reaches
// AverageMusicSpectrum through the worker the program installs.)
//
//   RegisterArrayJobCommands(view);   // once, from the command table
#pragma once

namespace kelvora {

class CKelvoraView;

void OnOfflineSoundLocalization(CKelvoraView& view);
void OnOfflineSoundSeparationWhole(CKelvoraView& view);
void OnOfflineInterChannelSuppression(CKelvoraView& view);

void RegisterArrayJobCommands(CKelvoraView& view);

}  // namespace kelvora
