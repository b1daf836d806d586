// The one-line status of the online modules in the room picture's top-left
// corner: how many milliseconds behind real time the newest sound-localisation
// result, the recorded audio, the inter-channel suppression, the
// sound-separation sockets and their streams, and the sending to the output
// peer are, and whether the tracker records its results. Modules that do not
// run leave their fields out. Written by the room view's sound-localisation
// step, online or while tracker data are replayed:
//
//   DrawOnlineStatusLine(scene, records[start]);
//   // e.g. "SL:0085 R:12 SS:40 ICS:35 SS[0;1]:060 OUT:20 SND:018 REC"
#pragma once

#include <string>

#include "paint/room/room_view_scene.h"

namespace kelvora {

struct SoundLocRecord;

// The line at the moment t (online the wall clock) for the start record of
// the tracker's sound-localisation records.
std::string OnlineStatusText(const RoomMoment& t, const SoundLocRecord& start);

// Draws the line left-aligned, vertically centred and clipped in the box
// (1, 1)-(1001, 19) of the picture, in a 10 x 20 pixel copy of the font
// selected in back buffer 0; the font stays selected.
void DrawOnlineStatusLine(const RoomScene& s, const SoundLocRecord& start);

}  // namespace kelvora
