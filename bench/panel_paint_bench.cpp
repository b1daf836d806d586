// Painting the stacked panels of a one-hour recording in the program's view,
// built headless (offscreen platform) with a client area of 1600 x 1000
// pixels, so the panels are about 1500 pixels wide (the boxes beside them
// take what their texts need in the installed fonts): waveform, one label tier, F0,
// autocorrelation, power (whole-band power, as at start-up) and the
// spectrogram ("[spec height]" 500).
//
// The hour is made in code with a fixed seed: the speech-like signal of
// speech_like_signal.h (57.6 M samples at 16 kHz), a tier of 3600 one-second
// segments, and F0 values, reliability codes and the autocorrelation and
// power tracks for 360,000 frames.
//
//   BM_FirstPaint      the whole hour, every panel and the spectrogram's columns recomputed
//   BM_Repaint         the same view again, redrawAll only (a new selection, the online timer)
//   BM_RepaintEveryPowerCurve  the same with every curve of the power panel switched on
//   BM_ScrollStep      a 10-s view moved by one line step of the time scroll bar
//                      (a quarter window): the columns are recomputed
//   BM_SpectrogramColumn  one display column: Hann window, 512-point FFT, logarithm
//   BM_PixelsScanLine / BM_PixelsSetPixel  1531 x 501 pixels of a back buffer
//   BM_WaveformMinMax  the waveform's per-block minimum and maximum over the hour
//   BM_RepaintWithArrays       BM_Repaint with ten microphone arrays of 8 channels shown
//                              as per-array spectrograms and MUSIC panels (1368 look
//                              directions, 6000 blocks of 1600 samples: the arrays'
//                              600 s), over the hour and over the arrays' 600 s;
//                              target at most 50 ms a repaint in both. Measured
//                              side by side, alternating three times, medians
//                              (taskset -c 4 build/bench/panel_paint_bench
//                              --benchmark_filter=Arrays --benchmark_min_time=0.5)
//                              on the 6-core machine under a load of 12:
//                              35.1 / 38.9 ms real (33.5 / 36.8 ms CPU); before
//                              (each sector's rows composed per column and every
//                              spectrogram row written pixel by pixel) 63.2 /
//                              63.0 ms real (61.4 / 61.9 ms CPU), 51.0 / 52.6 ms
//                              when the machine was quiet; on an idle machine
//                              (Dec 2026, medians of three) 32.7 / 34.3 ms
//
// The arrays' shown channel (channel 0, the current signal's) holds the hour's
// first 600 s; their other seven channels are not stored, since no panel
// reads them (ten arrays of 8 x 9.6 M samples would take 1.5 GB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/frame/display_columns.h"
#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "paint/panels/panel_painter.h"
#include "paint/panels/waveform_panel.h"
#include "paint/state/display_analysis.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "speech_like_signal.h"
#include "speechfiles/label_tier.h"
#include "view/window/kelvora_view.h"
#include "view_bench_setup.h"

namespace {

using kelvora::CKelvoraView;
using kelvora::FeatExtr;

constexpr int kSeconds = 3600;
constexpr int kSamples = kSeconds * 16000;
constexpr int kFrames = kSamples / 160;
constexpr int kClientWidth = 1600;
constexpr int kClientHeight = 1000;
constexpr int kPanelWidth = kClientWidth - 70;  // the pixel benchmarks' width
constexpr int kSpecHeight = 500;

// The autocorrelation and power panels' tracks, after the F0: periodic, loud
// frames in the voiced runs, weak and quiet ones between them.
void MakeFeatureTracks(FeatExtr& rec, std::mt19937& gen) {
    const size_t n = kFrames + 10;
    for (kelvora::FrameTrack* t :
         {&rec.periodicity, &rec.bestLag, &rec.peakRatio, &rec.lobeWidthRatio, &rec.f1f3syn,
          &rec.power, &rec.highPower, &rec.sonorantPower, &rec.frameState, &rec.aspirationFlags,
          &rec.a1a3, &rec.h1a1, &rec.breathpow}) {
        t->assign(n, 0);
    }
    rec.f0cand.assign(16, kelvora::FrameTrack(n, 0));
    rec.subframePowerLow.assign(5 * n, 0);
    rec.subframePowerMid.assign(5 * n, 0);
    std::uniform_int_distribution<int> jitter(-300, 300);
    auto around = [&](int value) { return static_cast<int16_t>(value + jitter(gen)); };
    for (int f = 0; f < kFrames; ++f) {
        const bool voiced = rec.f0semitone[f] > 0;
        rec.periodicity[f] = around(voiced ? 700 : 300);
        rec.bestLag[f] = around(voiced ? 120 : 300);
        rec.peakRatio[f] = around(voiced ? 1200 : 900);
        rec.lobeWidthRatio[f] = around(voiced ? 600 : 980);
        rec.f1f3syn[f] = around(voiced ? 500 : 0);
        rec.f0cand[5][f] = around(voiced ? 600 : 200);
        rec.f0cand[7][f] = around(voiced ? 500 : 200);
        rec.power[f] = around(voiced ? 6500 : 3000);
        rec.highPower[f] = around(voiced ? 4000 : 2500);
        rec.sonorantPower[f] = around(voiced ? 6000 : 2500);
        rec.frameState[f] = static_cast<int16_t>(voiced ? 2 : 0);
        rec.aspirationFlags[f] = static_cast<int16_t>(!voiced && f % 7 == 0);
        rec.a1a3[f] = around(voiced ? 1500 : 500);
        rec.h1a1[f] = around(voiced ? 500 : -500);
        rec.breathpow[f] = around(voiced ? -1000 : -3000);
        for (int k = 0; k < 5; ++k) {
            rec.subframePowerLow[5 * f + k] = around(voiced ? 6000 : 2500);
            rec.subframePowerMid[5 * f + k] = around(voiced ? 5000 : 2000);
        }
    }
    rec.options.powerThreshold = 3500;
    rec.options.powerAfThreshold = 4000;
}

// The hour in record 0 and tier 0.
void MakeRecording() {
    FeatExtr& rec = kelvora::myFeatExtr[0];
    kelvora::SetAnalysisGeometry(rec, 16000.0f);
    kelvora::ResizeSignalBuffers(rec, kSamples);
    int16_t* out = rec.samples.data();
    bench::GenerateSpeechLike(kSeconds, [&](double v) { *out++ = kelvora::StoreRounded(v); });
    rec.nstotal = kSamples;
    rec.nframes = kFrames;
    rec.nChannels = 1;

    // F0: voiced runs gliding around 100-300 Hz (semitones x 100), unvoiced gaps.
    std::mt19937 gen(20240602);
    rec.f0semitone.assign(kFrames + 10, 0);
    rec.f0reliability.assign(kFrames + 10, 0);
    rec.deltaF0.assign(kFrames + 10, -10000);
    rec.vfflags.assign(5 * (kFrames + 10), 0);
    std::uniform_int_distribution<int> run(5, 40), level(4400, 6200), step(-30, 30), code(0, 13);
    for (int f = 0; f < kFrames;) {
        const int voiced = run(gen);
        int value = level(gen);
        for (int i = 0; i < voiced && f < kFrames; ++i, ++f) {
            value += step(gen);
            rec.f0semitone[f] = static_cast<int16_t>(value);
            rec.f0reliability[f] = static_cast<int16_t>(code(gen));
        }
        f += run(gen);
    }
    rec.options.f0candState = 1;
    MakeFeatureTracks(rec, gen);

    kelvora::LabelTier& tier = kelvora::labelTiers[0];
    tier.Allocate(kSeconds + 10);
    for (int s = 0; s < kSeconds; ++s) {
        tier.InsertLabel(static_cast<float>(s), static_cast<float>(s + 1), s, "hour");
        tier.text1[s] = "seg" + std::to_string(s);
    }
}

// The program's view in a main frame, its client 1600 x 1000, the hour shown.
class HourView {
  public:
    HourView() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        folder_ = kelvora::bench::MakeBenchProgramFolder("[spec height]\n" +
                                                         std::to_string(kSpecHeight) + "\n");

        MakeRecording();
        frame_ = std::make_unique<kelvora::ui::FrameWindow>();
        frame_->Create("Kelvora");
        frame_->ShowWindow(true);
        frame_->SetView(std::make_unique<CKelvoraView>());
        view_ = static_cast<CKelvoraView*>(frame_->View());
        kelvora::bench::SizeClientTo(*frame_, *view_, kClientWidth, kClientHeight);

        // The view's start-up closes every tier.
        kelvora::nLabelTiers = 1;
        kelvora::curLabelTier = 0;
        CKelvoraView& v = *view_;
        v.showWaveform = 1;
        v.showF0 = 1;
        v.showAutocorrelation = 1;
        v.showPower = 1;
        v.showSpectrogram = 1;
        v.showLabelTiers = 1;
        v.tierPanelCount = 1;
        v.selection.start = v.selection.end = 0;
        ShowWindowOf(0, kSamples - 1);
        Paint(true);
    }
    ~HourView() {
        frame_.reset();
        std::filesystem::remove_all(folder_);
    }

    CKelvoraView& View() { return *view_; }
    void ShowWindowOf(int start, int end) {
        view_->viewStart = start;
        view_->viewEnd = end;
    }
    void Paint(bool signalChanged) {
        view_->redrawAll = 1;
        if (signalChanged) view_->spectrogramDirty = 1;
        kelvora::PaintPanels(*view_);
    }

  private:
    std::string folder_;
    std::unique_ptr<kelvora::ui::FrameWindow> frame_;
    CKelvoraView* view_ = nullptr;
};

HourView& Hour() {
    static HourView hour;
    return hour;
}

void Check(benchmark::State& state, CKelvoraView& v) {
    const kelvora::gdi::Rect c = v.GetClientRect();
    if (c.Width() != kClientWidth || c.Height() != kClientHeight) {
        state.SkipWithError("the view's client is not 1600 x 1000");
    }
    // The boxes beside the panels are as wide as their texts in the installed
    // fonts, so the panels' width is reported rather than assumed.
    state.counters["panel_width"] = v.panelRects[kelvora::kSlotSpectrogram].width;
}

void BM_FirstPaint(benchmark::State& state) {
    HourView& hour = Hour();
    Check(state, hour.View());
    for (auto _ : state) {
        hour.ShowWindowOf(0, kSamples - 1);
        hour.Paint(true);
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Repaint(benchmark::State& state) {
    HourView& hour = Hour();
    hour.ShowWindowOf(0, kSamples - 1);
    hour.Paint(true);
    Check(state, hour.View());
    for (auto _ : state) hour.Paint(false);
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// Switches every curve of the power panel beyond the whole-band power.
void SwitchPowerCurves(CKelvoraView& v, int on) {
    for (int kelvora::ViewState::*curve :
         {&kelvora::ViewState::showPower4000To8000, &kelvora::ViewState::showPowerSonorant,
          &kelvora::ViewState::showUtteranceStates, &kelvora::ViewState::showBreathiness,
          &kelvora::ViewState::showPower100To1500, &kelvora::ViewState::showPower2000To4500,
          &kelvora::ViewState::showVocalFry}) {
        v.*curve = on;
    }
}

void BM_RepaintEveryPowerCurve(benchmark::State& state) {
    HourView& hour = Hour();
    SwitchPowerCurves(hour.View(), 1);
    hour.ShowWindowOf(0, kSamples - 1);
    hour.Paint(true);
    Check(state, hour.View());
    for (auto _ : state) hour.Paint(false);
    SwitchPowerCurves(hour.View(), 0);
}
BENCHMARK(BM_RepaintEveryPowerCurve)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollStep(benchmark::State& state) {
    HourView& hour = Hour();
    constexpr int kWindow = 10 * 16000;
    constexpr int kLineStep = kWindow / 4;
    int start = 0;
    hour.ShowWindowOf(start, start + kWindow);
    hour.Paint(true);
    Check(state, hour.View());
    for (auto _ : state) {
        start = start + kLineStep + kWindow < kSamples ? start + kLineStep : 0;
        hour.ShowWindowOf(start, start + kWindow);
        hour.Paint(false);  // the new range alone makes the columns stale
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpectrogramColumn(benchmark::State& state) {
    (void)Hour();  // the recording and the display analysis
    const FeatExtr& hourRec = kelvora::myFeatExtr[0];
    int16_t column[2048];
    int pos = 0;
    for (auto _ : state) {
        kelvora::ComputeFrameSpectrum(kelvora::displayAnalysis, hourRec.samples, pos, column, 0,
                                      512, 512);
        benchmark::DoNotOptimize(column);
        pos = pos + 37633 < kSamples ? pos + 37633 : 0;
    }
    state.counters["columns_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpectrogramColumn);

constexpr int kPixelColumns = kPanelWidth + 1;
constexpr int kPixelRows = kSpecHeight + 1;

// A back buffer of the view's size, and the pixel rate of a benchmark on it.
struct PixelBuffer {
    PixelBuffer() { dc.SelectBitmap(&bitmap); }
    static void CountPixels(benchmark::State& state) {
        state.counters["pixels_per_s"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kPixelColumns * kPixelRows,
                               benchmark::Counter::kIsRate);
    }
    kelvora::gdi::Bitmap bitmap{kelvora::gdi::Bitmap::kMaxSide, kelvora::gdi::Bitmap::kMaxSide};
    kelvora::gdi::Dc dc;
};

// Through the rows' scan lines in blocks of 64 columns, as the spectrogram
// writes its columns.
void BM_PixelsScanLine(benchmark::State& state) {
    PixelBuffer buffer;
    std::vector<kelvora::gdi::Pixel*> rows(kPixelRows);
    int shade = 0;
    for (auto _ : state) {
        for (int y = 0; y < kPixelRows; ++y) rows[y] = buffer.dc.ScanLine(y);
        for (int x0 = 0; x0 < kPixelColumns; x0 += 64) {
            for (int y = 0; y < kPixelRows; ++y) {
                for (int x = x0; x < std::min(x0 + 64, kPixelColumns); ++x) {
                    rows[y][x] = kelvora::gdi::PixelOf(
                        kelvora::gdi::Rgb((x + shade) & 255, (x + shade) & 255, 255));
                }
            }
        }
        ++shade;
        benchmark::ClobberMemory();
    }
    PixelBuffer::CountPixels(state);
}
BENCHMARK(BM_PixelsScanLine)->Unit(benchmark::kMillisecond);

void BM_PixelsSetPixel(benchmark::State& state) {
    PixelBuffer buffer;
    int shade = 0;
    for (auto _ : state) {
        for (int x = 0; x < kPixelColumns; ++x) {
            const kelvora::gdi::Colour c = kelvora::gdi::Rgb(shade & 255, shade & 255, 255);
            for (int y = 0; y < kPixelRows; ++y) buffer.dc.SetPixel(x, y, c);
            ++shade;
        }
    }
    PixelBuffer::CountPixels(state);
}
BENCHMARK(BM_PixelsSetPixel)->Unit(benchmark::kMillisecond);

// The waveform's blocks over the whole hour: the minimum and maximum of
// each, in the loop the waveform panel runs.
void BM_WaveformMinMax(benchmark::State& state) {
    (void)Hour();
    const kelvora::FrameTrack& samples = kelvora::myFeatExtr[0].samples;
    const int step = kelvora::WaveformBlockStep(kSamples - 1);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int s = 0; s < kSamples; s += step) {
            const int count = std::min(step, kSamples - s);
            int16_t low = samples[s];
            int16_t high = low;
            for (int i = 1; i < count; ++i) {
                low = std::min(low, samples[s + i]);
                high = std::max(high, samples[s + i]);
            }
            sum += high - low;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSamples, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WaveformMinMax)->Unit(benchmark::kMillisecond);

constexpr int kArrays = 10;
constexpr int kArrayChannels = 8;
constexpr int kDirections = 1368;  // 19 rings of 72 azimuths
constexpr int kArrayBlocks = 6000;
constexpr int kBlockLength = 1600;

// Ten arrays with their MUSIC rows and sources, made once with a fixed seed.
void MakeArrays() {
    static bool made = false;
    if (made) return;
    made = true;
    if (!kelvora::myMicArray.Exists()) kelvora::myMicArray.Construct();
    const FeatExtr& rec = kelvora::myFeatExtr[0];
    std::mt19937 gen(20240605);
    std::uniform_int_distribution<int> power(-300, 900), sources(0, 3), azimuth(0, 3599),
        elevation(0, 800);
    for (int k = 0; k < kArrays; ++k) {
        kelvora::MicArray& a = kelvora::myMicArray[k];
        a.N_arraysignals = kArrayChannels;
        a.BLOCK_LENGTH = kBlockLength;
        a.nstotal = kArrayBlocks * kBlockLength;
        a.signals.assign(kArrayChannels, {});
        a.signals[0].assign(rec.samples.begin(), rec.samples.begin() + a.nstotal);
        kelvora::ArraySetup& grid = a.arraysetup;
        grid.Ndir = kDirections;
        grid.angles[0].resize(kDirections);
        grid.angles[1].resize(kDirections);
        for (int d = 0; d < kDirections; ++d) {
            grid.angles[0][d] = (d % 72) * 5.0 * M_PI / 180.0;
            grid.angles[1][d] = (d / 72) * 5.0 * M_PI / 180.0;
        }
        a.musicRows.assign(kArrayBlocks, std::vector<int16_t>(kDirections));
        a.sourceCount.assign(kArrayBlocks, 0);
        a.azimuth.assign(kArrayBlocks, std::vector<int16_t>(4, -10000));
        a.elevation.assign(kArrayBlocks, std::vector<int16_t>(4, -10000));
        for (int b = 0; b < kArrayBlocks; ++b) {
            for (int16_t& v : a.musicRows[b]) v = static_cast<int16_t>(power(gen));
            a.sourceCount[b] = sources(gen);
            for (int j = 0; j < a.sourceCount[b]; ++j) {
                a.azimuth[b][j] = static_cast<int16_t>(azimuth(gen));
                a.elevation[b][j] = static_cast<int16_t>(elevation(gen));
            }
        }
    }
}

// The arrays shown (per-array spectrograms and MUSIC panels) or put away again.
void ShowArrays(CKelvoraView& v, bool shown) {
    kelvora::numArrays = shown ? kArrays : 0;
    v.showSpectrogram = shown ? kArrays : 1;
    v.showSoundLocPanel = shown ? 1 : 0;
    v.showMusicSpectrogram = shown ? 1 : 0;
    v.showDetectedSources = shown ? 1 : 0;
}

// Case B with the arrays: the view of `end` samples painted with the columns
// recomputed, then repainted with redrawAll alone.
void RepaintWithArrays(benchmark::State& state, int end) {
    HourView& hour = Hour();
    MakeArrays();
    CKelvoraView& v = hour.View();
    ShowArrays(v, true);
    hour.ShowWindowOf(0, end);
    hour.Paint(true);
    Check(state, v);
    for (auto _ : state) hour.Paint(false);
    ShowArrays(v, false);
    hour.ShowWindowOf(0, kSamples - 1);
    hour.Paint(true);
}

void BM_RepaintWithArrays(benchmark::State& state) {
    RepaintWithArrays(state, state.range(0) == 0 ? kSamples - 1 : kArrayBlocks * kBlockLength);
}
BENCHMARK(BM_RepaintWithArrays)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("arrays_600s")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
