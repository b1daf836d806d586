// The audio tracker's audio-out clients: each "[audio out info]" entry keeps
// a connection to an audio server (typically a speech recogniser) and streams
// the cleaned voice of its separation channel to it, block by block, either
// continuously or, with the entry's flag, only while the person on that
// channel speaks (with a pre-roll before the speech start and an after-roll
// after its end). The channel -1 entry sends the focused channels averaged.
//
//   // per entry i with a port, on two workers of the tracker engine:
//   RunAudioServerClient(i);     // connects, sets audioOut.state[i] to 1, reconnects
//   SendAudioOut(i);             // 1 s, StartAudioOut(i), then rounds until quit:
//     if (!SendAudioOutRound(i, clock::NowWall())) sleep 0.5 ms;
//
// The voices are the renderer's hand-over rings (online engine instance
// 16 + socket x the first socket's channel count + channel, tracker_renderer.h),
// read up to the renderer's position icsallcnt; each block's stamps are the
// sound-separation socket's packetInfo record at the same ring position.
// Positions are samples of the 20-second rings (0 .. 319999). Blocks are 160
// samples, 320 for the Julius format.
//
// Packets (BuildAudioPacket), little-endian:
//   wav 4      4 + 2n    packet_index, samples
//   julius 7   4 + 2n    the sample bytes' count, samples; a count of 0 (4 bytes) ends a segment
//   wav16 11   16 + 2n   seconds, ms, packet_index, the packet's field at 22, speech state at 14
//   wav38 10   38 + 2n   the sound-separation server's own layout
//   wav80 16   512 or at least 1024: the wav16 header, zeros up to 80, samples from 80
//
// Threads: each sender is the only writer on its slot's socket and the only
// user of its AudioOutSendState; the state word is shared with the
// connecting thread and the stop, which clears it before closing the socket.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/common/sound_sep_socket.h"
#include "platform/clock/clock.h"
#include "platform/net/allowed_peers.h"
#include "platform/net/tcp_endpoint.h"

namespace kelvora {

constexpr int kAudioOutBlockSamples = 160;   // one renderer block, 10 ms at 16 kHz
constexpr int kAudioOutJuliusSamples = 320;  // the Julius format's block, 20 ms
constexpr int kAudioOutMaxLag = 4800;        // samples (0.3 s): an older send position jumps
constexpr int kAudioOutMaxPreRollBlocks = 100;
constexpr int kAudioOutAfterRollGraceMs = 400;  // the after-roll ends this long past its time

// Bytes of a buffer that holds every packet of `samples` samples.
size_t AudioPacketCapacity(int samples);

// Writes the packet of `format` for one block into `out`: the block's record,
// `count` samples (`samples` may be null for a count of 0) and the speech
// state of format 11 and 16. The packet's length; 0 for a format without
// packets or a buffer smaller than AudioPacketCapacity(count).
size_t BuildAudioPacket(const PacketInfo& info, const int16_t* samples, int count, int format,
                        int speechState, uint8_t* out, size_t capacity);

// Samples per block for an entry of `format`.
int AudioOutBlockSamples(int format);

// Thread body of entry i's connection: until quit, connects to the entry's
// host and port (an empty host waits for the server to connect, "[allowed
// peers]" checked), sets the state word to 1, discards what the server
// sends, and after a disconnection clears the word, waits 200 ms and starts
// again; a failed attempt is retried after 2 s.
void RunAudioServerClient(int entry);

// Thread body of entry i's sender: waits 1 s, StartAudioOut, then rounds
// until quit, sleeping 0.5 ms after a round that sent nothing.
void SendAudioOut(int entry);
// The start positions: with channel -1 each socket's receive position of
// its first channel, otherwise the renderer's position; no packet sent yet.
// With "[debug]" 2 or 3 it creates "test-controller-sendaudioout<entry>.txt".
void StartAudioOut(int entry);
// One round at the wall time `now` (see audio_out_clients.cpp); true when a
// packet was sent.
bool SendAudioOutRound(int entry, clock::WallTime now);

// Opens a tracker client's connection through TcpEndpointOpen: to
// `host`:`port`, or with an empty host as a one-client server that admits
// only the peers `check` allows. The listening socket waits in `listen` (the
// stop shuts it down), the connection goes to `connected`. True when
// connected; after a failure no socket is left open. A client connection is
// kept in `connected` alone.
bool OpenTrackerPeer(const std::string& host, uint16_t port, std::atomic<int>& listen,
                     std::atomic<int>& connected, net::PeerCheck& check, net::TcpProgress progress);
// Shuts down and closes the sockets OpenTrackerPeer left.
void CloseTrackerPeer(std::atomic<int>& listen, std::atomic<int>& connected);
// The check of "[allowed peers]" for the tracker's clients that wait for
// their peer, configured from the tracker's settings.
net::PeerCheck& TrackerClientPeerCheck();

}  // namespace kelvora
