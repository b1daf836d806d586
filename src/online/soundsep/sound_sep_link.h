// The connections of a sound-separation socket's threads: opening a peer
// with the module's peer check, receiving and sleeping so that the module's
// quit flag ends every wait within a few tens of milliseconds.
//
//   while (!s.quit) {
//       if (OpenSoundSepPeer(s.controller, s)) { ... ReceiveUnlessQuit(...) ... }
//       CloseSoundSepPeer(s.controller);
//       SleepUnlessQuit(s, 2000);
//   }
#pragma once

#include <cstddef>

#include "online/common/sound_sep_socket.h"

namespace kelvora {

// A fresh TCP socket opened as client (host given) or one-client server
// (empty host); the four progress lines go to standard error. True when
// connected; false on failure or when quit is raised first.
bool OpenSoundSepPeer(SoundSepPeer& peer, SoundSepSocket& s);

// Closes the peer's sockets (the listening one too) and sets them to -1.
void CloseSoundSepPeer(SoundSepPeer& peer);

// Wakes a thread blocked on the peer: shuts its connection down and, for a
// server, its listening socket once it listens. For any thread.
void WakeSoundSepPeer(const SoundSepPeer& peer);

// Up to `size` bytes from `socket`: the count, 0 when the peer closed, -1 on
// failure or once quit is raised.
long ReceiveUnlessQuit(const SoundSepSocket& s, int socket, void* buffer, size_t size);

// Sleeps `ms` milliseconds, less when quit is raised meanwhile.
void SleepUnlessQuit(const SoundSepSocket& s, int ms);

}  // namespace kelvora
