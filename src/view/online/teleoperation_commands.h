// The online engine's commands that live on the view: "Teleoperation mode"
// (command 1104, also the view-mode button), which switches between the
// analysis view and the compact operator screen; the operator screen's
// buttons (vowel map, CONFIG, MUTE/SEND, background noise), which act only
// there; the paralinguistic recording command; and the two configuration
// dialogs "Audio in/out config" and "Motion config".
//
//   RegisterTeleoperationCommands(view);   // once, when the view is built
//   OnTeleoperationMode(view);            // to the operator screen ...
//   OnMuteButton(view);                   // "SEND": the output peer gets nothing
//   OnTeleoperationMode(view);            // ... and back, 1024 pixels wide
#pragma once

namespace kelvora {

class CKelvoraView;

// The vowel-map flag of the operator screen: 0 when the vowel map is shown
// (the button offers "HIDE VOWEL MAP"), 1 after the button hid it.
extern int vowelMapFlag;

void RegisterTeleoperationCommands(CKelvoraView& view);

// Switches the layout: to the operator screen (teleopMode 1) or back to the
// analysis view with its menu, toolbar and width of 1024 pixels. View timer 4
// follows a live main engine at 50 or 150 ms.
void OnTeleoperationMode(CKelvoraView& view);

// The operator screen's buttons; each does nothing in the analysis view.
void OnVowelMapButton(CKelvoraView& view);
void OnConfigButton(CKelvoraView& view);  // the audio dialog, keeping its last binding
void OnMuteButton(CKelvoraView& view);    // recsound's outputMute on and off
// Steps bgNoiseState 0 -> 1 -> -1 -> 0, sending "BGMS ON", "BGMS OFF" and
// "BGMS RESET" to the tracker's SoundLoc clients.
void OnBackgroundNoiseButton(CKelvoraView& view);

// Starts recsound for paralinguistic recognition on the settings it has (no
// configuration file is read); nothing while it runs.
void OnRecordParalinguistic(CKelvoraView& view);

// "Audio in/out config": a new audio dialog bound to the signal nSignal.
void OnAudioInOutConfig(CKelvoraView& view);
// "Motion config": the empty motion dialog.
void OnMotionConfig(CKelvoraView& view);

}  // namespace kelvora
