// The audio tracker's audio-out server, which lets audio servers connect to
// the tracker instead of the tracker connecting to them, and its prosody
// clients, which read F0 lines into the tracker's prosody blocks. No setting
// names their ports (the server listens on the tracker's unnamed port, the
// prosody clients connect to its spare peers), so they start only when code
// sets one.
//
//   // workers of the tracker engine, each until myAudioTracker->quit:
//   ServeAudioOutClients();      // each client takes the first free slot (state -1)
//   WatchAudioOutClients();      // frees a slot whose client left
//   RunProsodyClient(j);         // lines into prosodyBlocks[j]
//
// A server client takes a slot that no "[audio out info]" entry uses, so
// that no two threads keep their connections in one slot. The server admits
// only the peers of "[allowed peers]" (loopback without it).
#pragma once

#include <string>

#include "platform/clock/clock.h"

namespace kelvora {

// The file in the working folder that logs the server's clients.
inline constexpr const char* kAudioOutServerLog = "test_connectaudioout.txt";

void ServeAudioOutClients();
void WatchAudioOutClients();

// Thread body of prosody entry j (0 to 9): connects to the j-th spare peer
// (retried every 2 s; an empty host waits for the peer) and stores every
// complete line. Only entries 0 to 3 have a block; the lines of the others
// are read and dropped, with one diagnostic per connection.
void RunProsodyClient(int entry);

// One prosody line (tab-separated: seconds, milliseconds, a 32-bit value,
// three 16-bit values) into block j at its write position, with the delay
// from the line's time to `now` in ms; the position wraps at 2048. A field
// longer than 2047 bytes prints "error:j>2048" and is cut. False when the
// entry has no block.
bool StoreProsodyLine(int entry, const std::string& line, clock::WallTime now);

}  // namespace kelvora
