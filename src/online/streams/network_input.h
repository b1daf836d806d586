// The network audio input's receiving side, apart from its socket: the bytes
// of a connection go into the packet queue and the receiver's own byte ring,
// and every whole packet (or, for julius, every chunk) is decoded into the
// engine's rings. RecSound::ReceiveAudioInput feeds it from its connection.
//
//   InputReceiver rx(engine);               // sized for "[input format]"
//   rx.Connected();                         // a new connection: resync counter 1
//   if (!rx.Arrived(bytes, n)) ...close the connection (a julius count below 0)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "online/engine/input_decoders.h"

namespace kelvora {

struct RecSound;

class InputReceiver {
  public:
    explicit InputReceiver(RecSound& r);

    // Bytes of one packet (P); for julius the most read at once.
    int PacketBytes() const { return packetBytes_; }
    // A connection has been made.
    void Connected();
    // Takes `n` received bytes under the engine's analysisMutex; false when
    // the stream is broken and the connection is to be closed.
    bool Arrived(const uint8_t* bytes, size_t n);

    InputReceiverState state;

  private:
    void Queue(const uint8_t* bytes, size_t n);
    bool DecodePending();
    void DecodeFsync(const uint8_t* packet);
    bool DecodeJulius();
    void DecodeTextWavAudio(const uint8_t* packet);
    uint8_t Take();

    RecSound& r_;
    int format_ = 0;
    int packetBytes_ = 0;
    std::vector<uint8_t> ring_;  // (ring frames) packets
    size_t writeAt_ = 0, readAt_ = 0, pending_ = 0;
    // julius: bytes left in the current chunk, the count being read, a
    // sample's first byte, and whether an utterance is open.
    int64_t chunkLeft_ = 0;
    uint8_t count_[4] = {};
    int countHave_ = 0;
    int sampleHalf_ = -1;
    bool inUtterance_ = false;
};

}  // namespace kelvora
