// One call of the cursor displays, as the playback tick makes it every 10 ms,
// in the program's view built headless (offscreen platform) with a client
// area of 1600 x 1000 pixels over 10 s of the speech-like signal:
//
//   BM_FrameDisplayAndVowelMap  the frame analysis display (both analysis
//                               stages at 512 points, three boxes) and the
//                               vowel map with its face
//   BM_WithRoomView             the same with the room's top view beside them,
//                               the tracker filled with 20 people and 0.6 s of
//                               sound-localisation records of four arrays
//
// Each iteration moves the cursor by one 10-ms frame, so the analysis runs on
// a new frame every time. The goal is under 10 ms per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/room_geometry.h"
#include "paint/displays/cursor_displays.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "speech_like_signal.h"
#include "view/window/kelvora_view.h"
#include "view_bench_setup.h"

namespace {

using kelvora::CKelvoraView;
using kelvora::FeatExtr;

constexpr int kSeconds = 10;
constexpr int kSamples = kSeconds * 16000;
constexpr int kFrames = kSamples / 160;
constexpr int kClientWidth = 1600;
constexpr int kClientHeight = 1000;
constexpr int kPeople = 20;
constexpr int kArrays = 4;
constexpr int kRecordsPerArray = 60;  // one per 10 ms over 0.6 s

// Record 0 holds the signal with formants and powers that place a vowel point
// on every frame.
void MakeRecording() {
    FeatExtr& rec = kelvora::myFeatExtr[0];
    kelvora::SetAnalysisGeometry(rec, 16000.0f);
    const std::vector<double> x = bench::SpeechLikeSignal(kSeconds);
    kelvora::ResizeSignalBuffers(rec, kSamples);
    for (int i = 0; i < kSamples; ++i) {
        rec.samples[i] = static_cast<int16_t>(std::lround(std::clamp(x[i], -32768.0, 32767.0)));
    }
    rec.nstotal = kSamples;
    rec.nframes = kFrames;
    rec.nChannels = 1;
    kelvora::ResizeFrameArrays(rec, kFrames);
    for (int i = 0; i < kFrames; ++i) {
        rec.formant[0][i] = static_cast<int16_t>(18 + i % 8);  // about 560..800 Hz
        rec.formant[1][i] = static_cast<int16_t>(35 + i % 12);
        rec.sonorantPower[i] = 5000;
        rec.power[i] = 5000;
    }
    rec.options.powerThreshold = 1000;
    rec.options.f0candState = 1;
    rec.options.formantState = 1;
}

// People in a ring and four arrays' records around the cursor's second.
void FillTracker() {
    kelvora::myAudioTracker.Construct();
    kelvora::AudioTracker& t = *kelvora::myAudioTracker;
    t.AllocBuffers();
    t.recordingStartTime = 1700000000;
    t.numHumans = kPeople;
    for (int k = 0; k < kPeople; ++k) {
        kelvora::TrackedHuman& h = t.humans[k];
        h.id = k + 1;
        h.x = static_cast<int>(3000.0 * std::cos(k * 0.314));
        h.y = static_cast<int>(3000.0 * std::sin(k * 0.314));
        h.z = 1500;
        h.activity = k % 3 == 0 ? 1 : -1;
        h.lastSeconds = static_cast<int>(t.recordingStartTime) + 5;
    }
    t.numRoomSensors = kArrays;
    for (int a = 0; a < kArrays; ++a) {
        t.roomSensors[a] = kelvora::RoomSensor{
            a + 1, 3500 * (a % 2 ? 1 : -1), 3500 * (a / 2 ? 1 : -1), 1200, 0.0f, 0.0f, 0.0f, 0};
    }
    int n = 0;
    for (int b = 0; b < kRecordsPerArray; ++b) {
        for (int a = 0; a < kArrays; ++a, ++n) {
            kelvora::SoundLocRecord& r = t.soundLocRecords[n];
            r.sensorId = a + 1;
            r.seconds = static_cast<int>(t.recordingStartTime) + 4;
            r.ms = 700 + 10 * b;
            r.sourceIndex = 0;
            r.azimuth = static_cast<int16_t>((450 + 900 * a + 7 * b) % 3600);
            r.elevation = 100;
            r.response = 3000;
            r.range = 2500;
        }
    }
    t.numSoundLocRecords = n;
}

class DisplaysView {
  public:
    DisplaysView() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        folder_ = kelvora::bench::MakeBenchProgramFolder();
        MakeRecording();
        FillTracker();

        frame_ = std::make_unique<kelvora::ui::FrameWindow>();
        frame_->Create("Kelvora");
        frame_->ShowWindow(true);
        frame_->SetView(std::make_unique<CKelvoraView>());
        view_ = static_cast<CKelvoraView*>(frame_->View());
        kelvora::bench::SizeClientTo(*frame_, *view_, kClientWidth, kClientHeight);

        const int corners[4][2] = {{-4000, -4000}, {4000, -4000}, {4000, 4000}, {-4000, 4000}};
        for (int k = 0; k < 4; ++k) {
            kelvora::roomX[k] = corners[k][0];
            kelvora::roomY[k] = corners[k][1];
            kelvora::roomZ[k] = k < 2 ? 0 : 2700;
        }
        CKelvoraView& v = *view_;
        v.showWaveform = 1;
        v.showFrame = 1;
        v.showFormant = 1;
        v.viewStart = 0;
        v.viewEnd = kSamples - 1;
        v.panelRects[kelvora::kSlotWaveform] = kelvora::PanelRect{30, 60, kClientWidth - 70, 40};
        v.panelRects[kelvora::kSlotFrame].height = 150;
    }
    ~DisplaysView() {
        frame_.reset();
        kelvora::myAudioTracker.Destroy();
        std::filesystem::remove_all(folder_);
    }
    CKelvoraView& View() { return *view_; }

  private:
    std::string folder_;
    std::unique_ptr<kelvora::ui::FrameWindow> frame_;
    CKelvoraView* view_ = nullptr;
};

DisplaysView& Displays() {
    static DisplaysView displays;
    return displays;
}

void RunDisplays(benchmark::State& state, int room) {
    CKelvoraView& v = Displays().View();
    v.showRoom = room;
    if (v.GetClientRect().Width() != kClientWidth)
        state.SkipWithError("the client is not 1600 wide");
    int p = 4 * 16000;  // in a speech stretch, inside the tracker's records
    for (auto _ : state) {
        v.cursorPaintReason = kelvora::kPaintPlayCursor;
        kelvora::DrawCursorDisplays(v, p);
        p = p + 160 < kSamples ? p + 160 : 0;
    }
    if (v.panelRects[kelvora::kSlotFrameWaveform].width <= 0)
        state.SkipWithError("the frame display was not drawn");
    if (room == 1 && v.panelRects[kelvora::kSlotRoom].height <= 0)
        state.SkipWithError("no room for the room view");
    state.counters["calls_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameDisplayAndVowelMap(benchmark::State& state) {
    RunDisplays(state, 0);
}
BENCHMARK(BM_FrameDisplayAndVowelMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WithRoomView(benchmark::State& state) {
    RunDisplays(state, 1);
}
BENCHMARK(BM_WithRoomView)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
