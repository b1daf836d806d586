// Play-selection sending to the output peer (RecSound::SendPacketToPlayer,
// RecSound::SendStopPacket are members of the engine) and the check that
// tells whether the view still plays.
//
//   InstallPlaybackCheck([] { return playing == 1; });   // at start-up (app/)
//   for (int f = first; f < last; ++f)
//       if (engine.SendPacketToPlayer(f) != 0) break;
#pragma once

namespace kelvora {

// Whether the view still plays a selection; without one installed it always does.
using PlaybackCheck = bool (*)();
void InstallPlaybackCheck(PlaybackCheck check);
bool ViewStillPlays();

}  // namespace kelvora
