// Play-selection sending to the output peer (RecSound::SendPacketToPlayer,
// RecSound::SendStopPacket are members of the engine) and the check that
// tells whether the view still plays.
//
//   InstallPlaybackCheck([] { return playing == 1; });   // at start-up (app/)
//   SendSelectionFrames(*recsound, playStart, playEnd);   // every frame at once
#pragma once

namespace kelvora {

// Whether the view still plays a selection; without one installed it always does.
using PlaybackCheck = bool (*)();
void InstallPlaybackCheck(PlaybackCheck check);
bool ViewStillPlays();

struct RecSound;

// Sends the selection from sample `startSample` to `endSample` of the opened
// waveform to the engine's output peer at once, without pacing: frames of
// 10 ms, both ends included (for julius the frames count 20 ms units, so
// every other 10 ms frame). Stops after a packet that ends the selection;
// the last SendPacketToPlayer result.
int SendSelectionFrames(RecSound& r, int startSample, int endSample);

}  // namespace kelvora
