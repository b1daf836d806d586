#include "paint/panels/waveform_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "online/engine/rec_sound.h"
#include "paint/panels/frame_curves.h"
#include "paint/state/display_model.h"
#include "paint/state/marked_span.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"

namespace kelvora {

namespace {

// Blocks across the window: four per step of the time scroll bar's range.
constexpr float kBlocksPerWindow = 4.0f * 1000.0f;

// The record whose second trace is drawn with signal nSignal: record 1, or,
// while the inter-channel suppression gathers several channels, the online
// engine whose input channels, counted from the first engine, reach the
// current signal's index (record nSignal - 1 when none does).
int SecondTraceRecord() {
    if (icsChannelCount <= 1) return 1;
    const int wanted = nSignal - 1;
    if (!recsounds.Exists()) return wanted;
    int total = 0;
    for (int n = 1; n < kRecSoundInstances; ++n) {
        const RecSound& engine = recsounds[n];
        if (engine.inputActive != 1 || engine.inputChannels <= 0) continue;
        total += engine.inputChannels;
        if (total == wanted) return n;
    }
    return wanted;
}

// Draws one trace as strokes from each block's minimum to its maximum.
class TracePainter {
  public:
    TracePainter(gdi::Dc& dc, int viewStart, int viewLength, int width, int halfHeight, int vzoom)
        : dc_(dc),
          start_(viewStart),
          length_(viewLength),
          width_(width),
          half_(halfHeight),
          gain_(std::pow(2.0f, static_cast<float>(vzoom - 1))) {}

    void Begin(const gdi::Pen& pen) {
        dc_.SelectPen(&pen);
        dc_.MoveTo(0, half_);
    }
    // Samples s .. s + count - 1 of `samples` as one stroke.
    void Block(const FrameTrack& samples, int s, int count) {
        int16_t low = samples[s];
        int16_t high = low;
        for (int i = 1; i < count; ++i) {
            low = std::min(low, samples[s + i]);
            high = std::max(high, samples[s + i]);
        }
        const int x = static_cast<int>(static_cast<float>(s - start_) * static_cast<float>(width_) /
                                       static_cast<float>(length_));
        dc_.LineTo(x, half_ - Row(low));
        dc_.LineTo(x, half_ - Row(high));
    }

  private:
    // Rows above the middle for sample value v, clipped to the panel.
    int Row(int16_t v) const {
        const float scaled = static_cast<float>(v) * (1.0f / 32768.0f) * static_cast<float>(half_);
        const int y = static_cast<int>(gain_ * scaled);
        return std::clamp(y, -half_, half_);
    }

    gdi::Dc& dc_;
    int start_, length_, width_, half_;
    float gain_;
};

void SetAmplitudeLabels(PanelView& v) {
    const float top = std::pow(2.0f, static_cast<float>(16 - v.vzoom));
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(top - 1.0f));
    v.InfoField(kBoxWaveUpper).SetWindowText(text);
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(-top));
    v.InfoField(kBoxWaveLower).SetWindowText(text);
}

}  // namespace

int WaveformBlockStep(int viewLength) {
    const float blocks = static_cast<float>(viewLength) / kBlocksPerWindow;
    const int step = RoundHalfAway(blocks);
    return std::max(step, 1);
}

void PaintWaveform(PanelView& v, const DisplayRecord& rec) {
    if (rec.nChannels <= 0 || v.showWaveform <= 0) return;
    if (v.redrawAll == 0 && v.panelDirty[kDirtyWaveform] == 0) return;

    const PanelRect& slot = v.panelRects[kSlotWaveform];
    const int w = slot.width;
    const int h = slot.height;
    gdi::Dc& dc = v.memDC[0];
    PaintPanelBackground(v, dc, w, 2 * h);  // twice the slot's height
    // Left selected for the panels painted into this buffer after it.
    dc.SelectFont(&v.courierFont);
    dc.SetTextColour(gdi::Rgb(0, 0, 255));
    dc.SetBkMode(gdi::BkMode::kTransparent);
    SetAmplitudeLabels(v);

    const int start = v.viewStart;
    const int end = v.viewEnd;
    if (end > start) {
        const int step = WaveformBlockStep(end - start);
        TracePainter trace(dc, start, end - start, w, h, v.vzoom);

        // Samples are read only inside the signal.
        const int readable = std::min(rec.nstotal, static_cast<int>(rec.samples.size()));
        trace.Begin(penBlack1);
        for (int s = start; s < end && s < readable; s += step) {
            trace.Block(rec.samples, s, std::min(step, readable - s));
        }

        const int k = SecondTraceRecord();
        if (k > 0 && k < ShownRecordCount() && ShownRecord(k).nChannels > 0 &&
            v.showMaskedSpectrogram == 1 && numArrays == 0) {
            const DisplayRecord& other = ShownRecord(k);
            const FrameTrack& samples = monitorOutput != 0 ? other.samples2 : other.samples;
            const int limit = std::min(other.nstotal, static_cast<int>(samples.size()));
            trace.Begin(penSkyBlue1);
            for (int s = start; s < end; s += step) {
                if (s + step < limit) trace.Block(samples, s, step);
            }
        }
    }

    v.ClientDc().BitBlt(slot.left, slot.baseY - h, w + 1, 2 * h + 1, dc, 0, 0);
}

}  // namespace kelvora
