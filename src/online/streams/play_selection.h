// Playing a selection of the opened waveform out to the main engine's output
// peer instead of the sound card: a text-and-wave player gets the selection's
// label texts, its audio at once and an end packet; the wav players a start
// marker, and then the audio packet timer paces the selection frame by frame.
//
//   StartPlaybackSendThread(playStart, playEnd);   // the view's play command
//   ...
//   JoinPlaybackSendThread();                      // the engine's end
#pragma once

#include <atomic>
#include <cstdint>

namespace kelvora {

// The id of the next utterance a text-and-wave player receives (the -1 and -2
// packets carry it); one more after each selection sent.
extern std::atomic<int32_t> playerUtteranceId;

// Sends `lengthSamples` samples of the opened waveform from `startSample` on
// to recsound's output peer. 0; -1 when the peer is not connected or the
// selection is empty; -2 when the start marker cannot be sent; -5 when the
// audio packet timer cannot start.
int SendSelectionToPlayer(int startSample, int lengthSamples);

// The body of the play command's sender thread: the selection from
// `playStart` to `playEnd` (samples).
void PlaybackSendThread(int playStart, int playEnd);

// Starts PlaybackSendThread on a worker (a previous one is joined first).
void StartPlaybackSendThread(int playStart, int playEnd);
void JoinPlaybackSendThread();

}  // namespace kelvora
