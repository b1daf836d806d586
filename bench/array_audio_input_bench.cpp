// The array engine's audio input: (a) parsing 64 + 16-channel packets
// delivered in 1460-byte receives into the rings, and (b) one
// background-noise hop over 64 channels (64 tapered 512-point transforms).
// Reported: audio seconds per second of computing on one thread; targets
// 200 for (a) and 10 for (b).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_audio_client.h"
#include "online/arraysocket/array_noise_estimate.h"
#include "online/arraysocket/array_socket.h"

namespace {

using kelvora::ArraySocket;

constexpr int kPackets = 1000;  // 10 s
constexpr int kReceiveBytes = 1460;

// Sets both channel counts before AllocBuffers, which gets no sizes as arguments. The engine is
// global, so each benchmark that calls this ends with Destroy.
void PrepareEngine(int channels, int extra) {
    kelvora::myArraySocket.Construct();
    ArraySocket& s = *kelvora::myArraySocket;
    s.Sock_NChannels = channels;
    s.playerChannels = extra;
    s.AllocBuffers();
    kelvora::ResetAudioStream(s);
}

// kPackets packets of pseudo-random samples with consecutive counters.
std::vector<uint8_t> PacketStream(int packetBytes) {
    std::vector<uint8_t> bytes(static_cast<size_t>(packetBytes) * kPackets);
    uint32_t seed = 7;
    for (uint8_t& b : bytes) {
        // A linear congruential step modulo 2^32. The low bits of such a generator repeat quickly,
        // so the sample byte is taken from the top.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    for (int p = 0; p < kPackets; ++p) {
        uint8_t* h = bytes.data() + static_cast<size_t>(p) * packetBytes;
        // Counters start at 1 because the benchmark sets lastPacketCounter to 0 before each pass.
        const int32_t counter = p + 1;
        // Overwrites bytes 8 to 11 of the packet with the counter, low byte first: 300 becomes 2C
        // 01 00 00 in hex.
        for (int i = 0; i < 4; ++i) h[8 + i] = static_cast<uint8_t>(counter >> (8 * i));
    }
    return bytes;
}

void BM_ParsePackets64Plus16(benchmark::State& state) {
    PrepareEngine(64, 16);
    ArraySocket& s = *kelvora::myArraySocket;
    const std::vector<uint8_t> stream = PacketStream(s.packetBytes);
    for (auto _ : state) {
        // Each pass replays the same stream, so the ring positions and the last counter go back to
        // zero; otherwise counter 1 would follow 1000.
        s.byteRingWriteIndex = 0;
        s.ringWriteCounter = 0;
        s.lastPacketCounter = 0;
        kelvora::AudioStreamParser parser;
        for (size_t at = 0; at < stream.size(); at += kReceiveBytes) {
            // The last receive carries only the bytes that are left. Receives are cut without
            // regard to packet boundaries, so the parser must carry a split packet over to the
            // next call.
            const int n = static_cast<int>(std::min<size_t>(kReceiveBytes, stream.size() - at));
            kelvora::StoreReceivedBytes(s, parser, stream.data() + at, n);
        }
        benchmark::DoNotOptimize(s.rings[63][100]);
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPackets * 0.01, benchmark::Counter::kIsRate);
    kelvora::myArraySocket.Destroy();
}

void BM_NoiseHop64(benchmark::State& state) {
    PrepareEngine(64, 0);
    ArraySocket& s = *kelvora::myArraySocket;
    uint32_t seed = 3;
    for (std::vector<int16_t>& ring : s.rings)
        for (int16_t& v : ring) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 16 bits modulo 2001 give 0 to 2000, shifted to -1000 to 1000; 65535 leaves
            // 1503 and becomes 503.
            v = static_cast<int16_t>(static_cast<int>(seed >> 16) % 2001 - 1000);
        }
    kelvora::arrayNoiseSuppressor.Construct();
    kelvora::arrayNoiseSuppressor->Reset(32);
    kelvora::NoiseEstimate e;
    kelvora::BeginNoiseConnection(s, e);
    for (auto _ : state) {
        // Puts the write position two hops past the estimate's own position, wrapped at the ring's
        // end, so audio is waiting at every step without a sender.
        s.ringWriteCounter = (e.position + 2 * ArraySocket::kHopSamples) % s.ringLength;
        benchmark::DoNotOptimize(kelvora::NoiseEstimateStep(s, e));
        // Stay in the estimating state: no file is written.
        if (e.frames >= kelvora::kNoiseEstimateFrames - 1) e.frames = 1;
    }
    // Each iteration counts as one 10 ms hop.
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
    kelvora::arrayNoiseSuppressor.Destroy();
    kelvora::myArraySocket.Destroy();
}

BENCHMARK(BM_ParsePackets64Plus16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoiseHop64)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
