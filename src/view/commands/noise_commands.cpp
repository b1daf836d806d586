// The noise-suppression commands of the view: they choose the signals and
// buffers, estimate the noise where the worker needs an estimate, call the
// worker, report in the status bar and repaint.
#include "view/commands/noise_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/signal/noise_suppression_workers.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/ui_codes.h"
#include "dsp/noise_suppressor.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "view/window/channel_switching.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

// Shared by every view. Either worker may be empty, so the Ready functions below are asked before
// a call.
NoiseCommandWorkers workers;

constexpr char kNoNoiseFrames[] = "No noise frames.";
constexpr char kCompensationFilter[] = "noise diff spectrum (*.txt)|*.TXT;|All files(*,*)|*.*||";
constexpr char kJobListFilter[] = "File List(*list.txt)|*list.txt|All files(*,*)|*.*||";

FeatExtr& Signal1() {
    return AnalysisRecord(0);
}
FeatExtr& Signal2() {
    return AnalysisRecord(1);
}
bool Signal2Loaded() {
    return ShownRecord(1).nChannels > 0;
}

// The samples of a buffer a worker may read as `n` samples: n, or fewer when
// the buffer holds fewer.
int Usable(int n, size_t held) {
    // Capping the held size at INT32_MAX keeps the cast to int in range. With 12000 samples held,
    // n = 16000 gives 12000, and n = -5 gives 0. A result that differs from the requested count
    // tells a caller that the buffer is too short or the count negative.
    return std::clamp(n, 0, static_cast<int>(std::min<size_t>(held, INT32_MAX)));
}

// The workers read rec.nstotal samples of the buffers they are given: an
// array channel shorter than its record's count is left out.
bool ChannelHoldsRecord(const MicArray& array, int c) {
    const DisplayRecord rec = ShownRecord(c);
    // A negative count turns into a huge unsigned number in this comparison, so it is refused like
    // a short buffer.
    if (array.signals[static_cast<size_t>(c)].size() >= static_cast<size_t>(rec.nstotal) &&
        rec.nstotal >= 0)
        return true;
    std::fprintf(stderr, "[noise] channel %d holds fewer samples than record %d; left out\n", c + 1,
                 c + 1);
    return false;
}

// Copies an array channel into its record's samples.
void CopyChannelToRecord(const std::vector<int16_t>& channel, FeatExtr& rec) {
    FrameTrack& samples = EditedSamples(rec);
    // The shorter of the two lengths bounds the copy. Record samples beyond the channel's end keep
    // their old values.
    const size_t n = std::min(channel.size(), samples.size());
    std::copy_n(channel.begin(), n, samples.begin());
}

// Manual SS of one record over its own samples.
void SubtractMarkedNoise(const Selection& selection, FeatExtr& rec, int frames) {
    FrameTrack& samples = EditedSamples(rec);
    const int nstotal = DisplayRecord(rec).nstotal;
    const int n = Usable(nstotal, samples.size());
    // A short buffer or a negative count leaves the record untouched.
    if (n != nstotal) return;
    // The estimate has to come first, because the subtraction writes its result over the same
    // samples. The caller has already made sure that frames is above zero, and counted them at
    // this same hop.
    EstimateNoise(rec, samples.data(), selection.markStart, kSignalNoiseHop, frames);
    SpectralSubtraction(rec, n, samples.data(), samples.data(), NoiseEstimate(rec));
}

bool BatchWorkerReady() {
    return static_cast<bool>(workers.batchInterChannelSuppression);
}
bool MusicWorkerReady() {
    return static_cast<bool>(workers.averageMusicSpectrum);
}

}  // namespace

// Replaces both workers together; a member left empty in w disables its command.
void SetNoiseCommandWorkers(NoiseCommandWorkers w) {
    workers = std::move(w);
}
const NoiseCommandWorkers& GetNoiseCommandWorkers() {
    return workers;
}

double* NoiseEstimate(FeatExtr& rec) {
    // The pointer leads into the record's own suppressor, to a row of kBins values. EstimateNoise
    // fills it and the subtraction reads it, so a second estimate for the same record replaces the
    // first.
    return EditedNoiseSuppressor(rec).noiseSpectrum[0];
}

int NoiseFrameCount(int first, int last, int hop) {
    // Marks at 1000 and 2600 with a hop of 160 give 10 frames, and a remainder shorter than a hop
    // is dropped. Reversed marks give 0, as does a hop of zero or less, which would otherwise
    // divide by zero.
    return hop > 0 ? std::max((last - first) / hop, 0) : 0;
}

int EstimateNoise(FeatExtr& rec, const int16_t* samples, int first, int hop, int frames) {
    double* acc = NoiseEstimate(rec);
    // The bins are cleared first because the frame powers are summed into them. With first = 1000
    // and a hop of 160, three frames start at 1000, 1160 and 1320, and the sums are then divided
    // by 3. Without frames the estimate stays all zero.
    std::fill_n(acc, NoiseSuppressor::kBins, 0.0);
    for (int k = 0; k < frames; ++k) AccumulateFramePower(rec, samples, first + hop * k, acc);
    if (frames > 0)
        for (int b = 0; b < NoiseSuppressor::kBins; ++b) acc[b] /= frames;
    return std::max(frames, 0);
}

std::vector<int> QuietNoiseFrames(int nstotal, const std::vector<int16_t>& sonorantPower) {
    constexpr int kFrameSamples = 512;
    // The search ends at the smallest of three limits: the whole 512-sample steps in the
    // recording, the fixed frame limit and the number of power values. For example, 16000 samples
    // allow at most 31 steps.
    const int end = std::min(
        {nstotal / kFrameSamples, kAutoNoiseFrameLimit, static_cast<int>(sonorantPower.size())});
    std::vector<int> frames;
    // This return also protects the read of the first candidate's power just below.
    if (end <= kAutoNoiseFirstFrame) return frames;
    int quietest = sonorantPower[kAutoNoiseFirstFrame];
    for (int j = kAutoNoiseFirstFrame; j < end; ++j)
        quietest = std::min<int>(quietest, sonorantPower[j]);
    // A second pass is needed because the threshold depends on the minimum over the whole range.
    // With powers 30, 22 and 41 the quietest is 22, and frames strictly below 22 plus the margin
    // are kept, in ascending order.
    for (int j = kAutoNoiseFirstFrame; j < end; ++j)
        if (sonorantPower[j] < quietest + kQuietFrameMargin) frames.push_back(j);
    return frames;
}

MicArray* LoadedMicArray() {
    // A null result sends the callers down their path for plain records. Otherwise the pointer
    // refers to an element of the global myMicArray, which keeps ownership.
    if (numArrays < 1 || !myMicArray.Exists() || curArray < 0 || curArray >= kMicArrays)
        return nullptr;
    return &myMicArray[curArray];
}

int RecordChannels(const MicArray& array) {
    // A channel needs a buffer and a record as well as a place in the array's count. With 8
    // signals, 6 buffers and 4 records the result is 4; a negative signal count gives 0.
    return std::clamp(std::min(array.N_arraysignals, static_cast<int>(array.signals.size())), 0,
                      ShownRecordCount());
}

// --- Spectral subtraction.

void OnManualSS(CKelvoraView& view) {
    MicArray* array = LoadedMicArray();
    // The frame count and the later estimate must step by the same hop, or the frames would not
    // match the marked stretch.
    const int hop = array != nullptr ? kArrayNoiseHop : kSignalNoiseHop;
    const int frames = NoiseFrameCount(view.selection.markStart, view.selection.markEnd, hop);
    // No frame gives no estimate: nothing is subtracted.
    if (frames == 0) {
        view.ShowStatus(kNoNoiseFrames);
        return;
    }
    if (array == nullptr) {
        SubtractMarkedNoise(view.selection, Signal1(), frames);
        // Signal 2 gets its own estimate, taken at the same marks.
        if (Signal2Loaded()) SubtractMarkedNoise(view.selection, Signal2(), frames);
    } else {
        // The array's channel buffers keep the result; the records do not.
        for (int c = 0; c < RecordChannels(*array); ++c) {
            if (!ChannelHoldsRecord(*array, c)) continue;
            FeatExtr& rec = AnalysisRecord(c);
            int16_t* channel = array->signals[static_cast<size_t>(c)].data();
            // Each channel is estimated just before it is overwritten in place, and its estimate
            // is kept in the record of the same index.
            EstimateNoise(rec, channel, view.selection.markStart, kArrayNoiseHop, frames);
            SpectralSubtraction(rec, DisplayRecord(rec).nstotal, channel, channel,
                                NoiseEstimate(rec));
        }
    }
    view.ShowStatus("Spectral Subtraction finished");
    RepaintChangedSignals(view);
}

void OnAutomaticSS(CKelvoraView& view) {
    FeatExtr& rec = Signal1();
    const DisplayRecord shown(rec);
    FrameTrack& samples = EditedSamples(rec);
    FrameTrack& samples2 = EditedSamples2(rec);
    // The frames are read over the record's whole count of samples.
    const int n = Usable(shown.nstotal, std::min(samples.size(), samples2.size()));
    // If either buffer is shorter than the record, n falls below nstotal and the list stays empty.
    // The command then ends with the same message as when no quiet frame is found.
    const std::vector<int> quiet =
        n == shown.nstotal ? QuietNoiseFrames(n, shown.sonorantPower) : std::vector<int>{};
    if (quiet.empty()) {
        view.ShowStatus(kNoNoiseFrames);
        return;
    }
    // The averaging is done here and not by EstimateNoise, which takes evenly spaced frames from
    // one start, while the quiet frames may have gaps. The list is not empty at this point, so the
    // division is defined.
    double* acc = NoiseEstimate(rec);
    std::fill_n(acc, NoiseSuppressor::kBins, 0.0);
    // The frames are chosen in 512-sample steps but taken at the 160-sample hop.
    for (int j : quiet) AccumulateFramePower(rec, samples.data(), kSignalNoiseHop * j, acc);
    for (int b = 0; b < NoiseSuppressor::kBins; ++b) acc[b] /= static_cast<double>(quiet.size());
    // The result goes to the second channel; signal 1 stays as it is.
    SpectralSubtraction(rec, n, samples.data(), samples2.data(), acc);
    ShowSecondChannelResult(view, "Automatic Spectral Subtraction finished");
}

void OnRightChannelSS(CKelvoraView& view) {
    FeatExtr& left = Signal1();
    FrameTrack& leftSamples = EditedSamples(left);
    FrameTrack& rightSamples = EditedSamples(Signal2());
    // The count is cut to the shorter buffer, so unequal signals are processed over their common
    // length and not refused.
    const int n =
        Usable(DisplayRecord(left).nstotal, std::min(leftSamples.size(), rightSamples.size()));
    RightChannelSpectralSubtraction(left, n, leftSamples.data(), rightSamples.data(),
                                    rightSamples.data());
    view.ShowStatus("Right-channel Spectral Subtraction finished");
}

// --- Wiener filtering.

void OnManualWF(CKelvoraView& view) {
    if (MicArray* array = LoadedMicArray()) {
        for (int c = 0; c < RecordChannels(*array); ++c) {
            if (!ChannelHoldsRecord(*array, c)) continue;
            FeatExtr& rec = AnalysisRecord(c);
            std::vector<int16_t>& channel = array->signals[static_cast<size_t>(c)];
            // Each record's suppressor is reset for one channel before its filter runs, so that
            // the channels do not build on an earlier run.
            EditedNoiseSuppressor(rec).Reset(1);
            ApplyWienerFilter(rec, channel.data(), view.selection.markStart,
                              view.selection.markEnd);
            // Unlike manual subtraction, the filtered channel is also copied to its record, so the
            // array and the record both hold the result.
            CopyChannelToRecord(channel, rec);
        }
    } else {
        for (int k = 0; k < (Signal2Loaded() ? 2 : 1); ++k) {
            FeatExtr& rec = AnalysisRecord(k);
            FrameTrack& samples = EditedSamples(rec);
            // Raising a negative count to 0 keeps the cast from producing a huge size. A record
            // with too few samples is skipped without stopping the other one.
            if (samples.size() < static_cast<size_t>(std::max(DisplayRecord(rec).nstotal, 0)))
                continue;
            EditedNoiseSuppressor(rec).Reset(1);
            ApplyWienerFilter(rec, samples.data(), view.selection.markStart,
                              view.selection.markEnd);
        }
    }
    view.ShowStatus("Wiener filtering finished");
    RepaintChangedSignals(view);
}

void OnDualChannelWF(CKelvoraView& view) {
    FeatExtr& first = Signal1();
    const DisplayRecord shown(first);
    const bool second = Signal2Loaded();
    FrameTrack& samples = EditedSamples(first);
    // Without signal 2, the second channel of signal 1 serves as the reference.
    FrameTrack& reference = second ? EditedSamples(Signal2()) : EditedSamples2(first);
    // The leak levels are the records' channel gains, hundredths of a dB.
    const double leak1 = shown.options.echoGainBalance / 100.0;
    // The second level comes from the record that supplies the reference, so both levels are equal
    // when signal 1 supplies both channels. A stored 250 becomes 2.5 dB.
    const double leak2 = DisplayRecord(second ? Signal2() : first).options.echoGainBalance / 100.0;
    const int n = Usable(shown.nstotal, std::min(samples.size(), reference.size()));
    DualChannelWienerFilter(first, samples.data(), reference.data(), n, false, false, leak1, leak2,
                            1.0, 1.0);
    view.ShowStatus("Dual-channel Spectral Subtraction finished");
    RepaintChangedSignals(view);
}

void OnLeftByRightWF(CKelvoraView& view) {
    FeatExtr& left = Signal1();
    const DisplayRecord shownLeft(left);
    FrameTrack& leftSamples = EditedSamples(left);
    FrameTrack& leftSamples2 = EditedSamples2(left);
    const int balance = shownLeft.options.echoGainBalance;
    // Both directions use signal 1's compensation curve, which "Channel
    // distortion compensation" reads.
    if (Signal2Loaded() && nSignal == 2) {
        FrameTrack& rightSamples = EditedSamples(Signal2());
        // The second channel of signal 1 counts towards the limit because the result is copied
        // there after filtering.
        const int n =
            Usable(ShownRecord(1).nstotal,
                   std::min({rightSamples.size(), leftSamples.size(), leftSamples2.size()}));
        LeftByRightWienerFilter(left, rightSamples.data(), leftSamples.data(), n,
                                rightSamples.data(), balance);
        // Signal 1's second channel receives the filtered samples too, so it agrees with signal 2
        // over these n samples.
        std::copy_n(rightSamples.begin(), n, leftSamples2.begin());
    } else {
        // Here signal 1 is filtered in place, against signal 2 if loaded and otherwise against its
        // own second channel.
        FrameTrack& reference = Signal2Loaded() ? EditedSamples(Signal2()) : leftSamples2;
        const int n = Usable(shownLeft.nstotal, std::min(leftSamples.size(), reference.size()));
        LeftByRightWienerFilter(left, leftSamples.data(), reference.data(), n, leftSamples.data(),
                                balance);
    }
    view.ShowStatus("Left by Right channel Spectral Masking finished");
    RepaintChangedSignals(view);
}

// --- Files.

void OnChannelDistortionCompensation(CKelvoraView& view) {
    ui::FileDialogRequest request;
    request.filter = kCompensationFilter;
    const ui::FileDialogResult chosen = ui::FileDialog(request);
    if (!chosen.ok) return;
    dlgFilePath = chosen.path;
    // Zero means success. On failure the command reports the path and leaves without repainting.
    if (ReadCompensationCurve(Signal1(), dlgFilePath) != 0) {
        view.ShowStatus("Can't open the compensation curve " + dlgFilePath);
        return;
    }
    view.ShowStatus("Channel distortion compensation finished");
    RepaintChangedSignals(view);
}

void OnNoiseSpectrum(CKelvoraView& view) {
    FeatExtr& rec = Signal1();
    const DisplayRecord shown(rec);
    int failed = 0;
    if (MicArray* array = LoadedMicArray()) {
        const int channels = RecordChannels(*array);
        if (channels == 0) return;
        // The reset stands before the loop because all channels go through signal 1's suppressor;
        // a reset for each channel would drop what the earlier ones left there.
        EditedNoiseSuppressor(rec).Reset(std::min(channels, NoiseSuppressor::kChannels));
        for (int c = 0; c < channels; ++c) {
            // The worker reads signal 1's count of samples from the channel.
            if (array->signals[static_cast<size_t>(c)].size() <
                static_cast<size_t>(std::max(shown.nstotal, 0)))
                continue;
            // Each failed write adds 1, and a channel skipped for its length does not count. One
            // message after the loop covers all failures.
            failed += WriteNoiseSpectrumFile(rec, c, array->signals[static_cast<size_t>(c)].data(),
                                             view.selection.markStart, view.selection.markEnd) != 0;
        }
    } else {
        FrameTrack& samples = EditedSamples(rec);
        if (samples.size() < static_cast<size_t>(std::max(shown.nstotal, 0))) return;
        EditedNoiseSuppressor(rec).Reset(1);
        failed = WriteNoiseSpectrumFile(rec, 0, samples.data(), view.selection.markStart,
                                        view.selection.markEnd) != 0;
    }
    if (failed > 0) view.ShowStatus("Can't write the noise spectrum file in " + shown.wavDir);
}

// --- Array jobs.

void OnBatchInterChannelSuppression(CKelvoraView& view) {
    // The menu update handler disables the item under the same condition; this test also covers a
    // call that does not come through the menu.
    if (!BatchWorkerReady()) return;
    ui::FileDialogRequest request;
    request.filter = kJobListFilter;
    const ui::FileDialogResult chosen = ui::FileDialog(request);
    if (!chosen.ok) return;
    dlgFilePath = chosen.path;
    if (view.mainFrame != nullptr) view.mainFrame->SetWindowText(dlgFilePath);
    // The configuration is read again on each run, so edits to the file take effect with the next
    // batch.
    if (arrayNoiseSuppressor.Exists())
        arrayNoiseSuppressor->ReadBnsConfig(sys::ConfigDir() + "config-noisesuppression.txt");
    if (myAudioTracker.Exists()) {
        // The tracker's buffers are released before they are allocated again, and both steps come
        // before the job starts.
        myAudioTracker->FreeBuffers();
        myAudioTracker->AllocBuffers();
    }
    // The job reports its own failures.
    if (workers.batchInterChannelSuppression() == 0)
        ui::MessageBox("Interchannel suppression batch finished!");
}

void OnManualMusicSS(CKelvoraView& view) {
    if (!MusicWorkerReady()) return;
    // This worker gets the selection's start and end, not the marks that the manual subtraction
    // and Wiener commands use.
    workers.averageMusicSpectrum(view.selection.start, view.selection.end);
    view.ShowStatus("MUSIC Spectral Subtraction finished");
    RepaintChangedSignals(view);
}

void RepaintChangedSignals(CKelvoraView& view) {
    // Both flags are set before the layout call so that the redraw finds them. The spectrogram
    // must be marked too, since its picture was made from the samples before the change.
    view.redrawAll = 1;
    view.spectrogramDirty = 1;
    view.ClearView();
    view.UpdateLayout();
}

void RegisterNoiseCommands(CKelvoraView& view) {
    ui::CommandMap& c = view.Commands();
    // The handlers look at the shared workers each time they run, so a worker installed after
    // registration still enables its item.
    c.OnUpdate(kIdBatchInterChannelSuppression,
               [](ui::CommandUi& ui) { ui.Enable(BatchWorkerReady()); });
    c.OnUpdate(kIdManualMusicSs, [](ui::CommandUi& ui) { ui.Enable(MusicWorkerReady()); });
}

}  // namespace kelvora
