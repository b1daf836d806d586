// An engine set up for the output-stream tests: the main engine at 16 kHz
// with sound-card input, its ring filled in code, and helpers that read the
// packets a test peer receives.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "platform/sys/process.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora::testing {

constexpr int kFrameSamples = 160;  // 10 ms at 16 kHz
constexpr int kFrameBytes = 320;

// The value a test ring holds at sample i of channel c.
inline int16_t RingSample(int c, int i) {
    return static_cast<int16_t>((c == 0 ? 1 : -1) * (i % 20000) + 7 * c);
}

// Waits (at most 5 s) until `done` holds.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = kPeerWaitMs) {
    for (int waited = 0; waited < timeoutMs && !done(); waited += 5) sys::SleepMs(5);
    return done();
}

// Connects endpoint `e` to a test peer that `server` accepts and marks it connected.
inline ScriptedPeer ConnectEndpoint(SocketEndpoint& e, LoopbackAcceptor& server) {
    e.sock = ConnectFrom(kLoopback1, server.Port());
    e.connected = 1;
    return ScriptedPeer::Accept(server);
}

class OutputStreamEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        RecSound& r = engine();
        r.ReadConfig(folder.Path() + "none.txt");
        r.input.format = kFormatMic;
        r.sampleRate = 16000.0f;
        r.output.format = kFormatWav;
        r.controller.format = kFormatNone;
    }
    void TearDown() override {
        RecSound& r = engine();
        r.runFlag = 0;
        StopFeeding();
        // A server still waiting for its player returns.
        ShutDownEndpoint(r.output);
        ShutDownEndpoint(r.output2);
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
        CloseEndpointSockets(r.output);
        CloseEndpointSockets(r.output2);
        r.ClosePeriod();
        EmptyRecord(myFeatExtr[0]);
        recsound.Destroy();
    }
    static RecSound& engine() { return *recsound; }

    // Sizes the rings for the settings made and fills every channel ring and
    // the frame numbers (1000 + frame).
    void Prepare() {
        RecSound& r = engine();
        r.ResetSession(0);
        for (size_t c = 0; c < r.channelRings.size(); ++c)
            for (size_t i = 0; i < r.channelRings[c].size(); ++i)
                r.channelRings[c][i] = RingSample(static_cast<int>(c), static_cast<int>(i));
        for (size_t f = 0; f < r.frameNumbers.size(); ++f)
            r.frameNumbers[f] = 1000 + static_cast<int32_t>(f);
    }
    // Runs an engine routine on its own thread until runFlag drops.
    void Start(std::function<void()> body) {
        engine().runFlag = 1;
        threads.emplace_back(std::move(body));
    }
    // Frames arriving in real time from the current write position, one per
    // `periodMs`, until runFlag drops or StopFeeding.
    void FeedFrames(int periodMs = 10) {
        feeding_ = true;
        feeder_ = std::thread([this, periodMs] {
            while (engine().runFlag == 1 && feeding_) {
                sys::SleepMs(periodMs);
                WriteFrames(1);
            }
        });
    }
    // Returns once no frame arrives any more.
    void StopFeeding() {
        feeding_ = false;
        if (feeder_.joinable()) feeder_.join();
    }
    // `count` frames arriving at once.
    static void WriteFrames(int count) {
        RecSound& r = engine();
        r.ringbuf_reccnt = (r.ringbuf_reccnt + count * kFrameSamples) % r.ringSamples;
    }

    TempFolder folder;
    std::vector<std::thread> threads;

  private:
    std::atomic<bool> feeding_{false};
    std::thread feeder_;
};

}  // namespace kelvora::testing
