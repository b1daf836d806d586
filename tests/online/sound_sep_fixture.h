// A sound-separation socket under test: instance 0 of mySoundSepSocket run
// by its real thread against scripted loopback peers, and the stream's
// packets made in code.
//
//   SoundSepFixture f;                      // builds the records
//   testing::LoopbackAcceptor server;
//   f.Socket().audio = ...;                 // peers, channels
//   f.Start();
//   testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
//   peer.Send(SepPacket(100, 0, 1, 7));
//   ASSERT_TRUE(f.WaitUntil([&] { return ...; }));
//   f.Stop();                               // joins the thread
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "base/worker_registry.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "support/loopback_peers.h"

namespace kelvora::testing {

// The sample value of position i of a packet made by SepPacket.
inline int16_t SepSample(int32_t packetIndex, int i) {
    return static_cast<int16_t>(packetIndex * 200 + i);
}

// One 358-byte packet of the separation stream, little-endian: its time,
// channel (local_sourceid) and packet counter; samples from SepSample.
inline std::string SepPacket(int32_t seconds, int ms, uint16_t sourceId, int32_t packetIndex) {
    std::string p(SoundSepSocket::kPacketBytes, '\0');
    auto put = [&p](int at, int64_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) p[at + b] = static_cast<char>((v >> (8 * b)) & 0xff);
    };
    put(0, 3, 2);  // sensor id
    put(2, seconds, 4);
    put(6, ms, 2);
    put(8, packetIndex, 4);
    put(12, 450, 2);   // azimuth
    put(14, -30, 2);   // elevation
    put(16, 1500, 2);  // range
    put(18, sourceId, 2);
    put(20, 1, 2);  // flag_focus
    put(22, 77, 4);
    put(26, 1000 + sourceId, 4);
    put(30, -2000, 4);
    put(34, 1200, 4);
    for (int i = 0; i < SoundSepSocket::kBlockSamples; ++i)
        put(38 + 2 * i, SepSample(packetIndex, i), 2);
    return p;
}

class SoundSepFixture {
  public:
    SoundSepFixture() {
        mySoundSepSocket.Construct();
        recsound.Construct();
        recsounds.Construct();
        SoundSepSocket& s = Socket();
        s.ReadConfig("");  // the defaults
        s.saveInterval = 0;
    }
    ~SoundSepFixture() {
        Stop();
        recsounds.Destroy();
        recsound.Destroy();
        mySoundSepSocket.Destroy();
        soundSepRoundUp = false;
    }
    SoundSepFixture(const SoundSepFixture&) = delete;
    SoundSepFixture& operator=(const SoundSepFixture&) = delete;

    static SoundSepSocket& Socket() { return mySoundSepSocket[0]; }

    // Points the peer at a scripted server on 127.0.0.1.
    static void ConnectTo(SoundSepPeer& peer, const LoopbackAcceptor& server, int format) {
        peer.host = "127.0.0.1";
        peer.port = server.Port();
        peer.format = format;
    }

    void Start() {
        id_ = StartSoundSepSocket(0);
        ASSERT_NE(id_, 0u);
    }
    // Stops the socket; true when its thread ended in time (then joined).
    bool Stop() {
        if (id_ == 0) return true;
        StopSoundSepSocket(Socket());
        const bool ended = WaitUntil([this] { return !WorkerRunning(id_); });
        if (ended) JoinWorker(id_);
        id_ = 0;
        return ended;
    }
    WorkerId Id() const { return id_; }

    // Polls `done` every 2 ms for at most `timeoutMs`.
    static bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kPeerWaitMs) {
        for (int waited = 0; waited < timeoutMs; waited += 2) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

  private:
    WorkerId id_ = 0;
};

}  // namespace kelvora::testing
