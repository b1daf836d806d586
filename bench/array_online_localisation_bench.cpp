// The array engine's online localisation of one 100 ms block from the received
// rings, as its threads do it: the ring copy, framesPerBlock x (CutFrame,
// AnalyzeFrame) and LocalizeBlock through OnlineSoundLocStep, then the
// sender's SLOCM lines of the block (built for a client table that is empty,
// so no socket time is counted). 16 kHz, BLOCK_LENGTH 1600, the default NFFT
// 64 (50 frames a block) and 2-degree grid, one core.
//
// Targets: within 10 % of music_localization_bench at the same sizes, at
// least 10x real time for 8 channels and 4x for 16.
//
// Argument: channels. Reported as seconds of audio per second of computing
// (audio_s_per_s).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "array/core/mic_array.h"
#include "bench_folder.h"
#include "online/arraysocket/array_online_localisation.h"
#include "online/arraysocket/array_socket.h"
#include "platform/clock/clock.h"
#include "platform/sys/program_dir.h"

namespace {

using kelvora::ArraySocket;
using kelvora::MicArray;

constexpr double kRadius = 0.1;  // m, ring of sensors

void BM_OnlineSoundLocBlock(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    kelvora::bench::BenchFolder folder;
    kelvora::bench::WriteRingGeometry(folder.Dir() / "config" / "ring.txt", channels, kRadius);
    {
        std::ofstream settings(folder.Dir() / "config" / "config-soundlocalization.txt");
        settings << "[sensor geometry]\nring.txt\n[max_nos]\n3\n";
    }
    const std::string programDir = kelvora::sys::ProgramDir();
    kelvora::sys::SetProgramDir(folder.Path());

    auto s = std::make_unique<ArraySocket>();
    s->Sock_NChannels = channels;
    s->AllocBuffers();
    kelvora::bench::FillRingSources(s->rings, channels, s->ringLength, kRadius);
    auto a = std::make_unique<MicArray>();
    a->fft.FFTof1Dim();
    const int prepared = kelvora::PrepareOnlineSoundLoc(*s, *a);
    kelvora::sys::SetProgramDir(programDir);
    if (prepared != 0 || a->framesPerBlock <= 0) {
        state.SkipWithError("array set-up failed");
        return;
    }
    s->audioConnected = 1;
    kelvora::SoundLocProgress p;
    kelvora::ResetOnlineSoundLoc(*s, *a, p);
    const kelvora::clock::WallTime now = kelvora::clock::NowWall();
    int sources = 0;
    for (auto _ : state) {
        // One more block of audio has arrived behind the localisation.
        s->ringWriteCounter =
            (s->musicPosition.load() + a->BLOCK_LENGTH + 2 * a->frameShift) % s->ringLength;
        const int block = p.block;
        for (int k = 0; k < a->framesPerBlock; ++k) kelvora::OnlineSoundLocStep(*s, *a, p);
        kelvora::SendSoundLocBlock(*s, *a, block, now);
        sources += a->sourceCount[static_cast<size_t>(block)];
    }
    const double blockSeconds = a->BLOCK_LENGTH / 16000.0;
    state.counters["audio_s_per_s"] = benchmark::Counter(
        blockSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sources_per_block"] =
        static_cast<double>(sources) / static_cast<double>(state.iterations());
    a->DeleteSoundLocParams();
    a->FinalizeSoundLoc();
}

BENCHMARK(BM_OnlineSoundLocBlock)
    ->ArgName("channels")
    ->Arg(8)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);

}  // namespace
