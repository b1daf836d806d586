// The array engine's two servers: localisation clients on "[soundloc port]",
// which receive the SLOCM lines of every localisation block (and, while
// "[sensor id]" is set, a SENSOR greeting) and may send background-noise
// commands; and separated-audio clients on "[soundsep port]", which receive
// the separated voices. Each kind has a server thread that accepts clients
// into the kind's ClientTable and a monitor thread that watches them for
// input and for leaving.
//
//   ArraySocket::main starts, as configured:
//     SoundLocServerThread, SoundLocMonitorThread   ("[soundloc format]" data)
//     SoundSepServerThread, SoundSepMonitorThread   ("[soundsep send format]")
//
// Only peers that "[allowed peers]" admits (loopback without the key) are
// taken; a refused peer is closed before it counts. The server polls its
// listening socket so that it sees the engine's stop request; after a failed
// accept it listens again 2 s later. At most 32 clients per kind: a full
// server ends and accepts no more.
#pragma once

namespace kelvora {

void SoundLocServerThread();
void SoundLocMonitorThread();
void SoundSepServerThread();
void SoundSepMonitorThread();

}  // namespace kelvora
