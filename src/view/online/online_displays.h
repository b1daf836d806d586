// The texts of the online displays (online_displays.cpp) that the view's
// timers 4, 6 and 7 draw: the connection lines of the teleoperation layout,
// one per peer of an engine, each padded with spaces so that it covers a
// longer line drawn before it at the same place.
//
//   for (const ConnectionLine& line : ConnectionLines(*recsound, false))
//       dc.TextOut(10, y, line.configured ? line.text : std::string(74, ' '));
#pragma once

#include <string>
#include <vector>

namespace kelvora {

struct RecSound;

struct ConnectionLine {
    bool configured = false;  // the peer is used (its format is set; the microphone is no peer)
    std::string text;
};

// The lines of an engine's peers in order: audio input, audio output, audio
// output2 (instances only), motion output, the main engine's motion input,
// controller. "Waiting connection from client" for a server that has no
// client, "Trying connection to server" for a client that is not connected,
// "Connected with" otherwise.
std::vector<ConnectionLine> ConnectionLines(const RecSound& engine, bool instance);

}  // namespace kelvora
