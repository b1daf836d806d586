// The array engine's audio-out relay: one client connects to
// "[audio out port]", names the channels it wants ("channels=3,1\n") and then
// receives a packet of those channels every 10 ms, sent by a 1 ms timer tick
// that catches up at up to one packet per tick after falling behind.
//
//   AudioOutRelayThread();        // the worker StartArraySocket starts
//   RelayTickState state;         // tests: one tick by hand
//   AudioOutRelayTick(s, state);
//
// Channel n (1..63) is array channel n, counting on into the player
// channels after the last array channel. The request tables hold the last
// request of the client now connected: a new connection and every request
// clear them first.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "online/arraysocket/array_socket.h"

namespace kelvora {

// "[audio out format]" codes.
constexpr int kAudioOutArray = 1;
constexpr int kAudioOutWav16 = 11;

constexpr int kRelayClient = 0;  // the relay serves client slot 0 only

// One parsed request line: the number count and the flags of channels 1..63.
struct RelayRequest {
    int count = 0;
    std::array<int, ArraySocket::kMaxChannels> flags{};
};

// Parses a line that begins with "channels=": comma-separated numbers, each
// at most 7 characters (a longer one counts, but sets no flag). False for
// any other line.
bool ParseRelayRequest(std::string_view line, RelayRequest& request);

// Stores `request` as the tables of client slot 0, prints the flags of
// channels 1..count as "%d," and a newline, and marks the slot ready.
void ApplyRelayRequest(ArraySocket& s, const RelayRequest& request);

// Clears the tables of client slot 0 (a new connection).
void ClearRelayRequest(ArraySocket& s);

// The packet of ring position `position`: the header of "[audio out format]"
// and 320 bytes per requested number, the flagged channels in ascending
// order and zeros where no channel exists.
std::string RelayPacket(const ArraySocket& s, int position);

// Collects received text into lines (bounded: a line longer than the buffer
// is dropped) and hands every complete line to ApplyRelayRequest when it is
// a request.
class RelayLineBuffer {
  public:
    static constexpr size_t kMaxLine = 1460;
    void Add(ArraySocket& s, std::string_view bytes);

  private:
    std::string line_;
    bool overflowed_ = false;
};

struct RelayTickState {
    std::atomic<int> ticking{0};  // 1 while a tick runs: a tick that comes meanwhile is skipped
};

// One tick: without a request the position follows the ring; with one,
// one packet is sent when the relay position differs from ringWriteCounter
// and the engine runs. True when a packet was built.
bool AudioOutRelayTick(ArraySocket& s, RelayTickState& state);

// The sender of client slot `slot`: the relay position starts at the ring's
// last whole packet and a 1 ms timer ticks while the client is connected.
// -3 when the timer resolution cannot be read, else 0.
int AudioOutRelaySenderThread(int slot);

// The relay's listening socket (kNoArraySocket while it does not listen).
std::atomic<int>& AudioOutListenSocket();
// How many listening sockets the relay has made so far: the socket of the
// next round is in AudioOutListenSocket once this has grown.
int AudioOutListenRounds();
// The stop action's wake-up of a relay waiting for a client.
void WakeAudioOutListener();

void AudioOutRelayThread();

}  // namespace kelvora
