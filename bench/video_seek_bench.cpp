// Cost of showing a video at a cursor position: a seek to a random time and
// the conversion of the frame there, in a 60 s 1280 x 720 H.264 clip made by
// ffmpeg at start, with a key frame every 25 frames (1 s) and every 250 frames
// (10 s). The decoder runs on one core. Reported as milliseconds per seek
// (20 seeks per iteration, fixed seed); the budget at GOP 25 is 100 ms, since
// one cursor move seeks up to 8 cameras.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "platform/sys/process.h"
#include "platform/video/media_source.h"

namespace {

constexpr int kSeeksPerIteration = 20;

// A folder of its own under the system's temporary folder, removed at the end.
struct ClipFolder {
    ClipFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "video-seek-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~ClipFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// The clip with a key frame every `gop` frames, made once.
std::string Clip(int gop) {
    static ClipFolder folder;
    const std::string path = folder.path + "/gop" + std::to_string(gop) + ".mp4";
    if (!folder.path.empty() && !std::filesystem::exists(path)) {
        kelvora::sys::RunAndWait({"ffmpeg",
                                  "-nostdin",
                                  "-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc2=s=1280x720:r=25:d=60",
                                  "-c:v",
                                  "libx264",
                                  "-preset",
                                  "veryfast",
                                  "-g",
                                  std::to_string(gop),
                                  "-keyint_min",
                                  std::to_string(gop),
                                  "-pix_fmt",
                                  "yuv420p",
                                  path});
    }
    return path;
}

void BM_SeekAndShowFrame(benchmark::State& state) {
    const int gop = static_cast<int>(state.range(0));
    kelvora::video::MediaSource source;
    if (source.Open(Clip(gop)) != kelvora::video::OpenStatus::kOk) {
        state.SkipWithError("the clip could not be made or opened (ffmpeg with libx264)");
        return;
    }
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> time(0, source.Duration() - 1);
    kelvora::video::RgbImage picture;
    for (auto _ : state) {
        for (int i = 0; i < kSeeksPerIteration; ++i) {
            if (!source.SeekToFrame(time(random)) || !source.ConvertFrame(picture)) {
                state.SkipWithError("a seek failed");
                return;
            }
            benchmark::DoNotOptimize(picture.rgb.data());
        }
    }
    // Thousandths of the seeks, inverted as a rate: milliseconds per seek.
    state.counters["ms_per_seek"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSeeksPerIteration) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["seeks_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kSeeksPerIteration), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeekAndShowFrame)->Arg(25)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
