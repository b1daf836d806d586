// The view's playback commands: Play Selection (toolbar, Enter), the channel
// keys F1, F2 and F3, Sequence, "Play residual signal", Stop, and the
// neighbouring "Select whole signal", "HRTF filtering" and "Sub-band signals".
// The handlers are CKelvoraView members (play_commands.cpp); this file holds
// their registration and the sequence player's thread.
//
//   RegisterPlayCommands(view);        // once, when the view is built
//   OnPlaySelection(view);            // plays markStart..markEnd of record nSignal
//   OnStop(view);                     // silences it and ends a sequence
//
// A sequence plays the segment-list entries from the first one that starts at
// or after the mark, one after another, on a worker thread that sleeps each
// entry's duration plus "[pause duration]" on the program's clock; Stop wakes
// and joins it. The command waits for the thread's first open of the sound
// device, so that a device that cannot be opened is named at once.
#pragma once

#include <future>
#include <vector>

namespace kelvora {

class CKelvoraView;

// One entry of a sequence: start and end of its segment, s.
struct SequenceEntry {
    float ti = 0.0f;
    float tf = 0.0f;
};

// Plays record 1 along `entries` (all of it when there are none) at `rate` Hz,
// starting with the first entry at or after playStart, while `playing` is 1
// and no stop is asked. The body of the sequence player's worker. With the
// main engine's player connected each entry (without entries, the marked
// interval) is sent to the player instead; with its robot link up the robot's
// motion follows each entry. The result of the first open (an
// audio::AudioResult, 0 also when nothing was played) goes to `firstOpen`; a
// failed open ends the sequence.
void SequencePlayerThread(const std::vector<SequenceEntry>& entries, float rate,
                          std::promise<int>& firstOpen);

// Asks the sequence player to stop: it wakes from its wait and ends.
void WakeSequencePlayer();

// Registers the commands on the view's command map.
void RegisterPlayCommands(CKelvoraView& view);

// Playback (play_commands.cpp). Each play command plays the marked
// interval (or, in continuous mode, from the cursor) through audioPlayer and
// starts timer 1; a play command given while playing stops instead, except
// F1 and F2, which stop and restart.
void OnPlaySelection(CKelvoraView& view);
void PlayChannel(CKelvoraView& view, int k);  // k = 0 (F1), 1 (F2) or 2 (F3 with a third record)
void OnPlayStereo(CKelvoraView& view);
void PlayThreeChannels(CKelvoraView& view);
void PlayArrayMix(CKelvoraView& view);
void OnSequence(CKelvoraView& view);
void OnPlayResidual(CKelvoraView& view);
// Stops playback, the sequence player and the online engines that run.
void OnStop(CKelvoraView& view);
void OnSelectWholeSignal(CKelvoraView& view);
void OnHrtfFiltering(CKelvoraView& view);
void OnSubBandSignals(CKelvoraView& view);
// Moves and starts the videos at playStart when the video panel is shown.
void StartVideosForPlay(CKelvoraView& view);
// Playback steps (play_commands.cpp).
void SetPlayRange(CKelvoraView& view, int nstotal);
void MoveViewToPlayRange(CKelvoraView& view, int nstotal);
bool BeginRecordOnePlay(CKelvoraView& view, bool rangeRule);
void StartPlayTimer(CKelvoraView& view,
                    int periodMs);  // timer 1 every periodMs, cursor clock from now
// With the main engine's player connected: the play range streamed to it on
// the sender thread and the cursor started; false without a player.
bool PlayToRemotePlayer(CKelvoraView& view, bool cursorDelay);
// After a play call: when its sound device could not be opened (`result`
// not 0), the reason in the status bar, the view stopped, and true.
bool EndPlayOnDeviceFailure(CKelvoraView& view, int result);

}  // namespace kelvora
