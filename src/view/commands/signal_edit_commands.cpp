// The signal-editing commands of the view and the sample arithmetic they run.
#include "view/commands/signal_edit_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "analysis/extract/frame_extraction.h"
#include "analysis/record/record_edits.h"
#include "analysis/segment/long_term_measures.h"
#include "analysis/signal/record_filters.h"
#include "analysis/signal/signal_buffers.h"
#include "array/core/mic_array.h"
#include "base/c_file.h"
#include "base/control_ids.h"
#include "base/sample_clip.h"
#include "base/ui_codes.h"
#include "dsp/signal_filters.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/random15.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/wave_file.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/noise_commands.h"
#include "view/commands/play_commands.h"
#include "view/commands/signal_marks.h"
#include "view/window/channel_switching.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr char kNoWaveForFilter[] = "No waveform opened for saving high-pass filtered signal!";
constexpr char kPowerUnknown[] = "Mean speech power unknown.";
constexpr char kAddWaveFilter[] = "wave file (*.wav,*.raw)|*.wav;*.raw|All files(*,*)|*.*||";
// Middle of the 15-bit range 0..32767; subtracting it from a generator value gives -16384..16383.
constexpr int kRand15Middle = 16384;
// Offset of the "data" tag in a plain 44-byte header: 12 bytes of RIFF header, 8 of "fmt " chunk
// header and 16 of format data put it at byte 36, and its 4-byte size ends at 44.
constexpr long kDataTagOffset = 36;
// "Adjust gain" brings the mean speech power to this, squared sample units.
constexpr double kAdjustedPower = 1024.0;
// The added wave's power relative to the signal's speech power.
constexpr double kAddedWaveRelativePower = 0.1;

// Commands that take this follow the current record, while those that use AnalysisRecord(0) stay
// on signal 1 whichever record is current.
FeatExtr& CurrentSignal() {
    return AnalysisRecord(CurrentRecordIndex());
}

// Samples of the record that its buffer holds.
int HeldSamples(const DisplayRecord& rec) {
    // nstotal is not relied on alone: a count above the buffer's size is cut to it and a negative
    // one becomes 0, so loops over this many samples stay inside the buffer.
    return std::clamp(rec.nstotal, 0, static_cast<int>(rec.samples.size()));
}

// The marked interval clamped to the record's samples.
SampleRange MarkedSamples(const Selection& selection, const DisplayRecord& rec) {
    const int n = HeldSamples(rec);
    // Both ends are clamped separately and not put in order, so a reversed mark gives last <
    // first; callers cut the resulting negative length to 0.
    return {std::clamp(static_cast<int>(selection.markStart), 0, n),
            std::clamp(static_cast<int>(selection.markEnd), 0, n)};
}

// Where the samples start, or -1 (see ReadAddedWave).
long FindAddedWaveData(std::FILE* f) {
    char header[kWaveHeaderBytes];
    // A file shorter than one full header is refused here, before any tag is compared.
    if (std::fread(header, 1, sizeof header, f) != sizeof header) return -1;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + kDataTagOffset, "data", 4) == 0)
        return kWaveHeaderBytes;
    // Chunks before "data" (a "LIST" chunk, a longer "fmt "): scan for the tag.
    return static_cast<long>(FindDataSamples(f, kDataTagOffset + 1));
}

}  // namespace

// --- Sample arithmetic.

void NegatedDerivative(int16_t* x, int n) {
    if (n <= 0) return;
    // The five input samples around n, kept so that the writes behind them do
    // not change what later outputs see.
    int window[5] = {};
    // With fewer than five samples the rest of the window stays 0, but the main loop then does not
    // run at all and only the zeroing at the end applies.
    for (int k = 0; k < 5 && k < n; ++k) window[k] = x[k];
    // At the top of each pass window[0..4] holds the original x[i-2..i+2]; x[i] itself has weight
    // 0. For the ramp 0, 10, 20, 30, 40 the sum is 0 - 10 + 30 + 80 = 100, so d is 10 and the
    // middle sample becomes -10.
    for (int i = 2; i <= n - 3; ++i) {
        const int sum = -2 * window[0] - window[1] + window[3] + 2 * window[4];
        // Integer division truncates toward zero, so negative sums are rounded through their
        // absolute value: 15 gives 2 and -15 gives -2, where (-15 + 5) / 10 would give -1.
        const int d = sum >= 0 ? (sum + 5) / 10 : -((-sum + 5) / 10);
        x[i] = ClipSample(-d);
        std::copy(window + 1, window + 5, window);
        // x[i + 3] has not been written yet, as outputs reach only up to i, so the window keeps
        // seeing input values. The 0 taken on the last pass is never used.
        window[4] = i + 3 < n ? x[i + 3] : 0;
    }
    // For very short signals these indices coincide or fall outside the array (n = 1 gives 0, 1,
    // -1, 0), hence the range check on each.
    for (int i : {0, 1, n - 2, n - 1})
        if (i >= 0 && i < n) x[i] = 0;
}

void GainX2(int16_t* x, int n) {
    for (int i = 0; i < n; ++i) x[i] = ClipSample(2 * static_cast<int>(x[i]));
}

void AttenuateHalf(int16_t* x, int n) {
    // Division, not a right shift, gives the truncation toward zero: -3 becomes -1, where an
    // arithmetic shift would give -2. The result cannot leave 16 bits, so no clipping is needed.
    for (int i = 0; i < n; ++i) x[i] = static_cast<int16_t>(x[i] / 2);
}

void AddUniformNoise(int16_t* x, int n) {
    for (int k = 0; k < kDiscardedNoiseValues; ++k) sys::Rand15();
    for (int i = 0; i < n; ++i) {
        // Multiplying before dividing keeps the resolution; dividing first would leave 0 for
        // nearly every value. The extremes are -16384 * 20 / 16384 = -20 and 16383 * 20 / 16384,
        // truncated to 19.
        const int added = (sys::Rand15() - kRand15Middle) * 20 / kRand15Middle;
        x[i] = ClipSample(x[i] + added);
    }
}

void AddCoarseNoise(int16_t* x, int n) {
    // The added value lies in -1024..1023. The generator is used as it stands: neither this
    // function nor OnAddCoarseNoise seeds it.
    for (int i = 0; i < n; ++i) x[i] = ClipSample(x[i] + (sys::Rand15() - kRand15Middle) / 16);
}

void ScaleSamples(int16_t* x, int n, double factor) {
    for (int i = 0; i < n; ++i) x[i] = ClipSample(x[i] * factor);
}

BandLimits FftFilterBand(int a, int b) {
    // With a = 5 and b = 10 the band is 400..600 Hz. When the lower edge is cut to 0 the width is
    // kept and the band moves up: a = 1 and b = 20 give 0..400 Hz, not 0..300.
    const int low = std::max(0, 100 * a - 10 * b);
    return {static_cast<float>(low), static_cast<float>(low + 20 * b)};
}

bool SubtractCepstralMean(std::vector<FloatTrack>& tracks, int order, int frames, int markStart,
                          int markEnd, int shift) {
    // Both checks come before any write, so a false return leaves the tracks as they were. The
    // first also protects the division below, and a reversed mark fails the second through its
    // negative or zero quotient.
    if (shift <= 0) return false;
    const int divisor = (markEnd - markStart) / shift;
    if (divisor <= 0) return false;
    // `order` is an inclusive index, so order + 1 tracks are treated if that many exist. With no
    // tracks `last` is -1, nothing is done and the result is still true.
    const int last = std::min(order, static_cast<int>(tracks.size()) - 1);
    for (int j = 0; j <= last; ++j) {
        FloatTrack& t = tracks[static_cast<size_t>(j)];
        const int held = static_cast<int>(t.size());
        double sum = 0.0;
        for (int f = std::max(markStart / shift, 0); f < std::min(markEnd / shift, held); ++f)
            sum += t[static_cast<size_t>(f)];
        // The mean is complete before the subtraction starts, because the marked frames are
        // themselves among those changed by the next loop.
        const float mean = static_cast<float>(sum / divisor);
        for (int f = 0; f < std::min(frames, held); ++f) t[static_cast<size_t>(f)] -= mean;
    }
    return true;
}

SampleRange SegmentSamples(float start, float end, float fs, int n) {
    // Products beyond the signal are clamped before the conversion to int.
    auto at = [fs, n](float t) {
        const float s = t * fs;
        // The negated test also sends NaN to 0, which a plain s <= 0 would let through to the
        // conversion.
        if (!(s > 0.0f)) return 0;
        return s >= static_cast<float>(n) ? n : static_cast<int>(s);
    };
    // At 16000 Hz with n = 10000, a segment from 0.5 to 0.75 s gives 8000 and 12000, the latter
    // cut to 10000.
    const int first = at(start);
    // A segment that ends before it starts becomes an empty range at its start instead of one with
    // a negative length.
    return {first, std::max(first, at(end))};
}

std::vector<int16_t> ReadAddedWave(const std::string& path, size_t limit) {
    CFile f(std::fopen(path.c_str(), "rb"));
    if (!f) return {};
    const long start = FindAddedWaveData(f.get());
    // The seek is needed because the search has already read the header, and possibly more, from
    // the same stream.
    if (start < 0 || std::fseek(f.get(), start, SEEK_SET) != 0) return {};
    std::vector<int16_t> wave;
    // Read in blocks, never more than the command can use.
    constexpr size_t kBlock = 16384;
    uint8_t bytes[2 * kBlock];
    while (wave.size() < limit) {
        const size_t want = std::min(kBlock, limit - wave.size());
        // Items of two bytes are counted, so a single odd byte at the end of the file is not taken
        // as a sample.
        const size_t got = std::fread(bytes, 2, want, f.get());
        // The low byte comes first whatever the byte order of the host: 0x34, 0x12 gives 0x1234,
        // and 0xFF, 0xFF gives 65535, which becomes -1 as int16_t.
        for (size_t k = 0; k < got; ++k)
            wave.push_back(static_cast<int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)));
        // A short block means the end of the file or a read error; in both cases the samples read
        // so far are kept.
        if (got < want) break;
    }
    return wave;
}

double RewoundMeanSquare(const std::vector<int16_t>& wave, int count) {
    // Guards the modulo by the wave's size and the division by count.
    if (wave.empty() || count <= 0) return 0.0;
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        // The modulo rewinds a short wave: for samples 3, 4 and a count of 3 the sum is 9 + 16 + 9
        // = 34 and the result about 11.33.
        const double s = wave[static_cast<size_t>(k) % wave.size()];
        sum += s * s;
    }
    return sum / count;
}

// --- Commands.

void RepaintEditedSignal(CKelvoraView& view, int reason, bool samplesChanged) {
    view.redrawAll = 1;
    // When the samples are unchanged the flag is left alone rather than cleared, so a
    // recomputation already requested is not lost.
    if (samplesChanged) view.spectrogramDirty = 1;
    view.paintReason = reason;
    view.DrawPanels();
}

void OnDerivative(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    // No check for an open signal is needed: an empty buffer gives a count of 0, and
    // NegatedDerivative returns at once.
    NegatedDerivative(EditedSamples(rec).data(), HeldSamples(rec));
    RepaintEditedSignal(view, kPaintSignalChanged, true);
}

void OnComputeDegg(CKelvoraView& view) {
    // The selection is the noise region of the Wiener filter.
    if (view.selection.start >= view.selection.end) {
        ui::MessageBox("Select a noise region.");
        return;
    }
    // These steps work in memory one after the other, so their order matters. The selected noise
    // region must still stand when OnManualWF runs; the whole signal is selected only further
    // down.
    OnCutDcAndLowFreq(view);
    OnManualWF(view);
    OnReverseAmplitude(view);
    OnDerivative(view);

    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    const bool loaded = shown.nChannels > 0;
    if (!loaded && nLabelTiers <= 0) return;
    // nLabelTiers is the index of the next free slot, so it must lie below kLabelTierCount before
    // it is used. A return here leaves the signal already processed by the four steps above.
    if (nLabelTiers < 0 || nLabelTiers >= kLabelTierCount) {
        view.ShowStatus("No more label tiers can be opened.");
        return;
    }
    // A tier of its own for the whole signal and the marks of the trace.
    if (!loaded) SetSignalBase(rec, "newlabel");
    // The index is taken before the count grows: with two tiers open the new one gets index 2 and
    // the count becomes 3. The tier is made current first, ahead of the segment and the marks that
    // follow.
    curLabelTier = nLabelTiers;
    labelTiers[curLabelTier].CreateNew(shown.wavBase, shown.wavDir, globalStartTime,
                                       kDeggTierCapacity);
    ++view.tierPanelCount;
    ++nLabelTiers;
    if (view.showEditPanels == 0) view.showEditPanels = 1;
    OnSelectWholeSignal(view);
    view.OnInsertSegment();
    OnDetectPeaksAndValleys(view);
}

void OnCutDcAndLowFreq(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    if (DisplayRecord(rec).nChannels == 0) {
        view.ShowStatus(kNoWaveForFilter);
        return;
    }
    view.ShowStatus("cutting DC and LF components.");
    // With an array loaded all its recorded channels are filtered, not just the current signal,
    // and each result is copied to the record of the same index so that array and records agree.
    if (MicArray* array = LoadedMicArray()) {
        for (int c = 0; c < RecordChannels(*array); ++c) {
            std::vector<int16_t>& channel = array->signals[static_cast<size_t>(c)];
            // The filter takes an int count, so the size is limited before the narrowing.
            const int n = static_cast<int>(std::min<size_t>(channel.size(), INT32_MAX));
            CutDcAndLowFrequency(n, channel.data(), channel.data());
            FrameTrack& samples = EditedSamples(AnalysisRecord(c));
            // Channel and record may differ in length; only the part that fits both is copied.
            std::copy_n(channel.begin(), std::min(channel.size(), samples.size()), samples.begin());
        }
    } else {
        int16_t* x = EditedSamples(rec).data();
        CutDcAndLowFrequency(HeldSamples(rec), x, x);
    }
    RepaintEditedSignal(view, kPaintDcCut, true);
}

void OnPreEmphasis(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    if (DisplayRecord(rec).nChannels == 0) {
        view.ShowStatus("No waveform opened!");
        return;
    }
    view.ShowStatus("pre-emphasis");
    // The array channels stay as they are; the panels are redrawn all the same.
    if (LoadedMicArray() == nullptr) {
        int16_t* x = EditedSamples(rec).data();
        PreEmphasis96(HeldSamples(rec), x, x);
    }
    // Shares its paint reason with the DC cut, so a change in how kPaintDcCut is handled affects
    // both commands.
    RepaintEditedSignal(view, kPaintDcCut, true);
}

void OnAddNoise(CKelvoraView& view) {
    FeatExtr& rec = AnalysisRecord(0);
    // Must come before AddUniformNoise, which draws its discarded values and then its noise from
    // this sequence. Two runs within the same second start from the same seed.
    sys::Srand15(static_cast<unsigned>(std::time(nullptr)));
    AddUniformNoise(EditedSamples(rec).data(), HeldSamples(rec));
    FinishAddingToSignal(view, rec);
}

void OnAddCoarseNoise(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    AddCoarseNoise(EditedSamples(rec).data(), HeldSamples(rec));
    FinishAddingToSignal(view, rec);
}

void FinishAddingToSignal(CKelvoraView& view, FeatExtr& rec) {
    const DisplayRecord shown(rec);
    // Call this only after the samples have been changed, since the sub-bands are computed from
    // them as they are now.
    if (shown.calcSubBands != 0) ComputeSubBands(rec, shown.samples, HeldSamples(shown));
    view.spectrogramDirty = 1;
    view.paintReason = kPaintDrawingEntry;
    // Comes last because it does the repaint, for which the flag and the reason above must already
    // be set.
    OnBestF0PathPerSegment(view);
}

void OnAddWaveSignal(CKelvoraView& view) {
    ui::FileDialogRequest request;
    request.filter = kAddWaveFilter;
    request.initialFolder = initWavDir;
    const ui::FileDialogResult chosen = ui::FileDialog(request);
    if (!chosen.ok) return;
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    // Both channels are written at the same index below, so the shorter one sets the length.
    const int n = std::min(HeldSamples(shown), static_cast<int>(shown.samples2.size()));
    // The limit covers the samples used for the power and then one for each signal sample: with n
    // = 48000 at most 64000 are read, enough to finish without a rewind.
    const std::vector<int16_t> wave =
        ReadAddedWave(chosen.path, kAddedWavePowerSamples + static_cast<size_t>(n));
    if (wave.empty()) {
        view.ShowStatus("Can't read " + chosen.path);
        return;
    }
    const double m = RewoundMeanSquare(wave, kAddedWavePowerSamples);
    // m is a divisor below, so a silent wave is refused here, as is a signal without a known
    // speech power.
    if (shown.meanSpeechPower <= 0.0 || m <= 0.0) {
        view.ShowStatus(kPowerUnknown);
        return;
    }
    // The square root turns a power ratio into a factor for amplitudes. With a speech power of
    // 1000000 and m = 250000 the ratio is 0.4 and the gain about 0.632; the added wave then has
    // power 100000, a tenth of the speech power.
    const double gain = std::sqrt(kAddedWaveRelativePower * shown.meanSpeechPower / m);
    // The file goes on where the power measurement stopped; the signal as it
    // was stays in the second channel.
    size_t next = kAddedWavePowerSamples % wave.size();
    FrameTrack& samples = EditedSamples(rec);
    FrameTrack& samples2 = EditedSamples2(rec);
    for (int i = 0; i < n; ++i) {
        // The old sample must be saved before the line below overwrites it.
        samples2[i] = samples[i];
        const int added = static_cast<int>(wave[next] * gain);
        samples[i] = ClipSample(samples[i] + added);
        // A wave shorter than the signal is repeated from its start; one of 6000 samples begins at
        // 16000 % 6000 = 4000 and rewinds after 2000 more.
        next = (next + 1) % wave.size();
    }
    FinishAddingToSignal(view, rec);
}

void OnAdjustGain(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    const DisplayRecord shown(rec);
    if (shown.meanSpeechPower <= 0.0) {
        view.ShowStatus(kPowerUnknown);
        return;
    }
    ScaleSamples(EditedSamples(rec).data(), HeldSamples(shown),
                 kAdjustedPower / shown.meanSpeechPower);
    RepaintEditedSignal(view, kPaintGainAdjusted, true);
}

void OnBpf1Bpf3(CKelvoraView& view) {
    int16_t* x = EditedSamples(AnalysisRecord(0)).data();
    ApplyBpf1Bpf3(HeldSamples(ShownRecord(0)), x, x);
    view.ShowStatus("time domain fixed BPF finished");
    RepaintEditedSignal(view, kPaintBandPassed, true);
}

void OnGainX2(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    GainX2(EditedSamples(rec).data(), HeldSamples(rec));
    RepaintEditedSignal(view, kPaintGainX2, true);
}

void OnGainSelectionX2(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    const SampleRange r = MarkedSamples(view.selection, rec);
    // r.first never exceeds the held samples, so the pointer stays within the buffer or just past
    // its end; a reversed mark gives length 0 and changes nothing.
    GainX2(EditedSamples(rec).data() + r.first, std::max(r.last - r.first, 0));
    RepaintEditedSignal(view, kPaintSelectionGainX2, true);
}

void OnAttenuateHalf(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    // Doubling afterwards does not restore odd samples: 5 becomes 2 and then 4.
    AttenuateHalf(EditedSamples(rec).data(), HeldSamples(rec));
    RepaintEditedSignal(view, kPaintAttenuated, true);
}

void OnAttenuateSelectionHalf(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    const SampleRange r = MarkedSamples(view.selection, rec);
    AttenuateHalf(EditedSamples(rec).data() + r.first, std::max(r.last - r.first, 0));
    RepaintEditedSignal(view, kPaintSelectionAttenuated, true);
}

void OnCepstralMeanSubtraction(CKelvoraView& view) {
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    // Works on the LPC cepstra of record 0 and not on its samples; the marks are in samples and
    // are turned into frames with the record's frameshift.
    if (!SubtractCepstralMean(EditedLpcCepstra(rec), shown.lpcorder, shown.nframes,
                              view.selection.markStart, view.selection.markEnd, shown.frameshift)) {
        view.ShowStatus("Selection shorter than one frame.");
        return;
    }
    // Set only after a successful subtraction, so a mark that is too short leaves the display mode
    // as it was.
    view.showMcepSpectrogram = 1;
    RepaintEditedSignal(view, kPaintCepstralMeanSubtracted, true);
}

void OnNormalizePower(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    if (DisplayRecord(rec).nChannels == 0) return;
    NormalizeAmplitude(rec, 0, HeldSamples(rec), kNormalizedHalfRange);
    RepaintEditedSignal(view, kPaintPowerNormalized, false);
}

void OnNormalizeSegmentPower(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    const DisplayRecord shown(rec);
    if (shown.nChannels == 0) return;
    // Without an open tier no segment is normalised, but the panels are still repainted.
    if (view.CurrentTierOpen()) {
        const LabelTier& tier = labelTiers[curLabelTier];
        // The label count is limited to the lengths of both time arrays, so ti[j] and tf[j] exist
        // for every j of the loop.
        const int labels = std::min(
            {tier.nLabels, static_cast<int>(tier.ti.size()), static_cast<int>(tier.tf.size())});
        for (int j = 0; j < labels; ++j) {
            // Each label is normalised on its own range, so level differences between segments are
            // not kept, and a stretch covered by two labels is processed twice.
            const SampleRange r =
                SegmentSamples(tier.ti[j], tier.tf[j], shown.sampfreq, HeldSamples(shown));
            NormalizeAmplitude(rec, r.first, r.last, kNormalizedHalfRange);
        }
    }
    RepaintEditedSignal(view, kPaintSegmentPowerNormalized, false);
}

void OnFftFiltering(CKelvoraView& view) {
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    if (shown.nChannels == 0) {
        view.ShowStatus(kNoWaveForFilter);
        return;
    }
    const BandLimits band = FftFilterBand(view.PanelSpin(kSpinBandCentre).GetPos(),
                                          view.PanelSpin(kSpinBandWidth).GetPos());
    // Signal 1 stays; the filtered signal goes to its second channel.
    const int n = std::min(HeldSamples(shown), static_cast<int>(shown.samples2.size()));
    // n is held to the shorter of the two channels, as one is the source and the other the
    // destination.
    FftBandFilter(n, shown.samples.data(), EditedSamples2(rec).data(), band.lowHz, band.highHz);
    ShowSecondChannelResult(view, "fft-domain BPF finished");
}

void OnChangeEndian(CKelvoraView& view) {
    FeatExtr& rec = CurrentSignal();
    FrameTrack& samples = EditedSamples(rec);
    // The whole array, margin included: swapping twice gives the samples back.
    if (DisplayRecord(rec).nChannels > 0)
        SwapSampleBytes(samples.data(), static_cast<int>(samples.size()));
    RepaintEditedSignal(view, kPaintSignalChanged, true);
}

}  // namespace kelvora
