#include "paint/panels/panel_layout.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "paint/panels/label_list_buttons.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kPanelLeft = 30;
constexpr int kRightMargin = 70;  // width = client right - 70
constexpr int kWaveformHalfHeight = 40;
constexpr int kFeaturePanelHeight = 80;
constexpr int kMcepHeight = 100;
constexpr int kHumanDataHeight = 150;
constexpr int kTierHeight = 20;
constexpr int kFrameDisplayHeight = 150;
constexpr int kLeftBoxInset = 5;  // the power threshold's spin and box, from the client's left
constexpr int kMaskBoxWidth = 29;

// The value boxes at the panels' right stand this far left of the client's
// right edge where they fit, the spins beside them 30.
constexpr int kRightBoxInset = 37;
// Pixels between a panel and the boxes or labels beside it.
constexpr int kBesidePanel = 3;

// The widest texts of the boxes at the panels' right: the waveform's bound,
// the F0, autocorrelation, power and frequency limits at the ends of their
// spins' ranges.
constexpr const char* kWidestRightTexts[] = {"-32768", "1046.5 Hz", "-200", "-100 dB", "96000 Hz"};
// ... and of the boxes at their left: the power threshold and the masking level.
constexpr const char* kWidestThresholdTexts[] = {"-100 dB"};
constexpr const char* kWidestMaskTexts[] = {"-100dB"};
// The widest tick label and the unit label of the time ruler, after the last tick.
constexpr char kWidestTickText[] = "59:59.999";
constexpr char kWidestUnitText[] = "(m:s)";

int Widest(const ui::RichEdit& box, int least, std::span<const char* const> texts) {
    int w = least;
    for (const char* t : texts) w = std::max(w, box.TextWidth(t));
    return w;
}

// Room the time ruler needs right of the panels: half its last tick label, a
// gap and the unit label.
int RulerRoom(const PanelView& v) {
    gdi::Dc measure;
    measure.SelectFont(&v.courierFont);
    return measure.GetTextExtent(kWidestTickText).cx / 2 + kBesidePanel +
           measure.GetTextExtent(kWidestUnitText).cx + kBesidePanel;
}

}  // namespace

BoxColumn RightValueBoxes(PanelView& v) {
    const int right = v.clientRect.right;
    const int width = Widest(v.InfoField(kBoxWaveUpper), v.fieldWidth, kWidestRightTexts);
    return BoxColumn{std::min(right - kRightBoxInset, right - width), width};
}

int ThresholdBoxWidth(PanelView& v) {
    return Widest(v.InfoField(kBoxPowerThreshold), v.spinWidth, kWidestThresholdTexts);
}

int MaskBoxWidth(PanelView& v) {
    return Widest(v.InfoField(kBoxMaskLevel), kMaskBoxWidth, kWidestMaskTexts);
}

PanelColumn PanelColumnOf(PanelView& v) {
    const int right = v.clientRect.right;
    // Left: 30, or right of the boxes that stand left of the panels.
    int left = kPanelLeft;
    if (v.showPower > 0) left = std::max(left, kLeftBoxInset + ThresholdBoxWidth(v) + kBesidePanel);
    if (v.showSpectrogram > 0 && v.showMaskedSpectrogram == 1)
        left = std::max(left, MaskBoxWidth(v) + kBesidePanel);
    // Right: 40 from the client's edge, or left of the value boxes and of
    // the ruler's last labels.
    int end = right - (kRightMargin - kPanelLeft);
    end = std::min(end, RightValueBoxes(v).x - kBesidePanel);
    end = std::min(end, right - RulerRoom(v));
    return PanelColumn{left, std::max(end - left, 0)};
}

ValueRange ReadRangePair(PanelView& v, int lowerId, int upperId, float scale,
                         const ValueRange& last) {
    ValueRange r;
    r.lower = static_cast<float>(v.PanelSpin(lowerId).GetPos()) * scale;
    r.upper = static_cast<float>(v.PanelSpin(upperId).GetPos()) * scale;
    if (r.lower > r.upper) {
        r.upper = last.upper;
        v.PanelSpin(upperId).SetPos(static_cast<int>(r.upper / scale));
    }
    return r;
}

namespace {

void MarkIfChanged(PanelView& v, bool shown, const ValueRange& now, const ValueRange& last,
                   PanelDirtyEntry entry) {
    if (shown && !(now == last)) v.panelDirty[entry] = 1;
}

class Stacker {
  public:
    explicit Stacker(PanelView& v) : v_(v), column_(PanelColumnOf(v)) {}

    bool Redrawn(PanelDirtyEntry entry) const {
        return v_.redrawAll != 0 || v_.panelDirty[entry] != 0;
    }

    // A panel of `height` below layoutY; left and width are set only when
    // `placeAcross` (the panel is redrawn, or always for some panels).
    void Shown(int slot, int height, bool placeAcross) {
        PanelRect& r = v_.panelRects[slot];
        r.height = height;
        r.baseY = v_.layoutY + height;
        v_.layoutY = r.baseY + kPanelGap;
        if (placeAcross) {
            r.left = column_.left;
            r.width = column_.width;
        }
    }
    void Hidden(int slot) {
        v_.panelRects[slot].height = 0;
        v_.panelRects[slot].baseY = 0;
    }
    void Panel(int slot, bool shown, int height, PanelDirtyEntry entry) {
        if (shown) {
            Shown(slot, height, Redrawn(entry));
        } else {
            Hidden(slot);
        }
    }

  private:
    PanelView& v_;
    PanelColumn column_;
};

// Fills the strip x0..x1-1, y0..y1-1 of the window with the background.
void EraseStrip(PanelView& v, gdi::Dc& dc, int x0, int y0, int x1, int y1) {
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&v.brushBackground);
    dc.Rectangle(x0, y0, x1, y1);
}

// The tier rows below layoutY with their white boxes, and the 3 rows above
// and below them erased (the rows above where the first tier was before).
void LayOutTierRows(PanelView& v, gdi::Dc& dc) {
    const int count = std::clamp(v.tierPanelCount, 0, kTierRects);
    const PanelRect& wave = v.panelRects[kSlotWaveform];
    if (count > 0) {
        const PanelRect& old = v.tierRects[0];
        const int top = old.baseY - old.height;
        EraseStrip(v, dc, old.left - 20, top - 3, old.left + old.width + 2, top);
    }
    for (int t = 0; t < count; ++t) {
        PanelRect& r = v.tierRects[t];
        r = PanelRect{wave.left, v.layoutY + kTierHeight, wave.width, kTierHeight};
        v.layoutY += kTierHeight;
        dc.SelectPen(&penBlack1);
        dc.SelectBrush(&brushWhite);
        dc.Rectangle(r.left, r.baseY - r.height, r.left + r.width, r.baseY);
    }
    if (count > 0) {
        const PanelRect& last = v.tierRects[count - 1];
        EraseStrip(v, dc, last.left - 20, last.baseY, last.left + last.width + 2, last.baseY + 3);
    }
}

// The current tier's file name on the line below the tiers.
void DrawTierFileName(PanelView& v, gdi::Dc& dc) {
    const LabelTier& tier = labelTiers[curLabelTier];
    const PanelRect& wave = v.panelRects[kSlotWaveform];
    v.infoFont = v.baseLogFont;
    v.infoFont.height = 14;
    v.infoFont.width = 6;
    EraseStrip(v, dc, wave.left, v.layoutY, wave.left + wave.width, v.layoutY + 19);
    dc.SelectFont(&v.infoFont);
    dc.SetBkMode(gdi::BkMode::kOpaque);
    dc.SetBkColour(v.backgroundColour);
    dc.SetTextColour(gdi::Rgb(0, 0, 0));
    dc.SetTextAlign(gdi::kTaLeft | gdi::kTaBaseline);
    // A new tier has no extension until it is saved: no dot then.
    const std::string ext = tier.ext.empty() ? std::string() : "." + tier.ext;
    dc.TextOut(wave.left, v.layoutY + 14, tier.labelFolder + tier.baseName + ext);
}

void LayOutTiers(PanelView& v, Stacker& stack) {
    const int count = std::clamp(v.tierPanelCount, 0, kTierRects);
    if (!stack.Redrawn(kDirtyLabelTiers)) {
        for (int t = 0; t < count; ++t) v.layoutY += v.tierRects[t].height;
    } else {
        gdi::Dc& dc = v.ClientDc();
        if (v.trackerDataMode == 0 && audioTrackerMode == 0) LayOutTierRows(v, dc);
        if (nLabelTiers > 0 && curLabelTier >= 0 && curLabelTier < kLabelTierCount) {
            DrawTierFileName(v, dc);
        }
    }
    if (count > 0) v.layoutY += kTierHeight;  // the file-name line
}

// Moves a control to (x, y, w, h) while `shown`, else to the empty rectangle.
void Place(ui::Window& control, bool shown, int x, int y, int w, int h) {
    if (shown) {
        control.MoveWindow(x, y, w, h);
    } else {
        control.MoveWindow(0, 0, 0, 0);
    }
}

// A panel's upper and lower value boxes and spins at the right edge.
struct RangeControls {
    int upperBox, lowerBox, upperSpin, lowerSpin;
    int upperBoxDy;  // the upper box's offset from the panel's top
};

void PlaceRangeControls(PanelView& v, const PanelRect& r, bool shown, const RangeControls& c) {
    const int right = v.clientRect.right;
    const int top = r.baseY - r.height;
    const BoxColumn boxes = RightValueBoxes(v);
    Place(v.InfoField(c.upperBox), shown, boxes.x, top + c.upperBoxDy, boxes.width, v.fieldHeight);
    Place(v.InfoField(c.lowerBox), shown, boxes.x, r.baseY - v.fieldHeight, boxes.width,
          v.fieldHeight);
    Place(v.PanelSpin(c.upperSpin), shown, right - 30, top + 15, v.spinWidth, v.spinHalfHeight);
    Place(v.PanelSpin(c.lowerSpin), shown, right - 30, r.baseY - v.spinHalfHeight - 15, v.spinWidth,
          v.spinHalfHeight);
}

// The heights of the panels above the displays, each counted when shown.
int PanelColumnHeight(const ViewState& v) {
    auto h = [&v](int slot) { return v.panelRects[slot].height; };
    int y = 10;
    y += v.showWaveform * (2 * h(kSlotWaveform) + 10);
    y += v.showF0 * (h(kSlotF0) + 10);
    // The audio-video panel takes the place counted for the autocorrelation panel.
    y += (v.showAutocorrelation - v.showAvData) * (h(kSlotAutocorrelation) + 10);
    y += v.showPower * (h(kSlotPower) + 10);
    y += v.showAvData * (h(kSlotAvData) + 10);
    y += v.showSpectrogram * (h(kSlotSpectrogram) + 10);
    y += v.showMcepSpectrogram * (h(kSlotMcepSpectrogram) + 10);
    y += v.showHumanData * (h(kSlotHumanData) + 10);
    // The time scroll bar and the ruler above the tiers.
    y += v.showLabelTiers * (v.spinHalfHeight + h(kSlotLabelTierRow) + 10);
    y += v.showEditPanels * v.editHeight;
    const int arrays = std::clamp(numArrays, 0, kMaxArrays);
    if ((v.showMusicSpectrogram == 1 || v.showMusicDeltaSpec == 1 || v.showDetectedSources == 1) &&
        v.showSoundLocPanel > 0 && arrays > 0) {
        for (int i = 0; i < arrays; ++i) y += v.showSoundLocPanel * (h(kSlotSoundLoc + i) + 10);
    }
    if (v.trackerDataMode == 1 && v.showDetectedSources == 1) y += h(kSlotSoundLoc) + 10;
    return y;
}

// The displays' top counted from the panel switches and heights, never above
// the bottom the last layout of the panels reached.
int DisplaysTopOf(PanelView& v) {
    int y = PanelColumnHeight(v);
    if (v.tierPanelsEnabled != 0 && v.tierPanelCount > 0) {
        for (int t = 0; t < std::min(v.tierPanelCount, kTierRects); ++t) y += v.tierRects[t].height;
        y += 20;  // the file-name line
    }
    if (v.showLabelList == 1) {
        const LabelListRows rows = CountLabelListRows(v, v.clientRect.right);
        if (rows.TakesRoom()) y += 40 * rows.breaks + 50;
    }
    return std::max(y, v.panelsBottom);
}

void PlaceFrameDisplayControls(PanelView& v) {
    const bool shown = v.showFrame > 0;
    PanelRect& r = v.panelRects[kSlotFrame];
    if (shown) {
        r.height = kFrameDisplayHeight;
        r.baseY = v.displaysTop + kFrameDisplayHeight;
    }
    const int right = v.clientRect.right;
    const int b = r.baseY;
    const int bh = v.fieldHeight, sw = v.spinWidth, sh = v.spinHalfHeight;
    // Two columns of boxes: the right one where the panels' boxes stand, the
    // other 50 pixels further left, or just left of it when the boxes are wider.
    const BoxColumn boxes = RightValueBoxes(v);
    const int bw = boxes.width;
    const int x1 = boxes.x;
    const int x2 = std::min(right - 87, x1 - bw);
    Place(v.InfoField(kBoxAnalysisWindow), shown, x1, b - bh, bw, bh);
    Place(v.PanelSpin(kSpinAnalysisWindow), shown, right - 30, b - sh - 15, sw, sh);
    Place(v.InfoField(kBoxSmoothing), shown, x1, b - bh - 45, bw, bh);
    Place(v.PanelSpin(kSpinSmoothing), shown, right - 30, b - sh - 65, sw, sh);
    Place(v.InfoField(kBoxBandCentre), shown, x2, b - bh, bw, bh);
    Place(v.PanelSpin(kSpinBandCentre), shown, right - 80, b - sh - 15, sw, sh);
    Place(v.InfoField(kBoxBandWidth), shown, x2, b - bh - 45, bw, bh);
    Place(v.PanelSpin(kSpinBandWidth), shown, right - 80, b - sh - 65, sw, sh);
    Place(v.InfoField(kBoxCenterF1), shown, x2, b + 50, bw, bh);
    Place(v.PanelSpin(kSpinCenterF1), shown, right - 80, b - sh + 25, sw, 2 * sh);
}

}  // namespace

void ReadPanelSpins(PanelView& v) {
    LastPaint& last = v.lastPaint;
    v.vzoom = static_cast<short>(std::clamp(v.PanelSpin(kSpinWaveZoom).GetPos(), 1, 13));
    if (v.showWaveform > 0 && v.vzoom != last.vzoom) v.panelDirty[kDirtyWaveform] = 1;

    const ValueRange f0 = ReadRangePair(v, kSpinF0Lower, kSpinF0Upper, 1.0f, last.f0Range);
    v.f0RangeLow = f0.lower;
    v.f0RangeHigh = f0.upper;
    MarkIfChanged(v, v.showF0 > 0, f0, last.f0Range, kDirtyF0);
    v.acfRange = ReadRangePair(v, kSpinAcfLower, kSpinAcfUpper, 1.0f, last.acfRange);
    MarkIfChanged(v, v.showAutocorrelation > 0, v.acfRange, last.acfRange, kDirtyAutocorrelation);
    v.powerRange = ReadRangePair(v, kSpinPowerLower, kSpinPowerUpper, 1.0f, last.powerRange);
    MarkIfChanged(v, v.showPower > 0, v.powerRange, last.powerRange, kDirtyPower);
    v.specFreqRange = ReadRangePair(v, kSpinSpecLower, kSpinSpecUpper, 100.0f, last.specFreqRange);
    MarkIfChanged(v, v.showSpectrogram > 0, v.specFreqRange, last.specFreqRange, kDirtySpectrogram);

    if (v.showMcepSpectrogram > 0) v.mcepFreqRange = ValueRange{0.0f, 8000.0f};
}

void LayoutPanels(PanelView& v) {
    Stacker stack(v);
    const int arrays = std::clamp(numArrays, 0, kMaxArrays);

    if (v.showWaveform > 0) {
        // The slot holds the middle row; the panel reaches 40 rows below it.
        stack.Shown(kSlotWaveform, kWaveformHalfHeight, stack.Redrawn(kDirtyWaveform));
        v.layoutY += kWaveformHalfHeight;
    } else {
        const PanelColumn column = PanelColumnOf(v);
        v.panelRects[kSlotWaveform] = PanelRect{column.left, 0, column.width, 0};
    }
    if (v.tierPanelsEnabled != 0) LayOutTiers(v, stack);
    stack.Panel(kSlotF0, v.showF0 > 0, kFeaturePanelHeight, kDirtyF0);
    stack.Panel(kSlotAutocorrelation, v.showAutocorrelation > 0, kFeaturePanelHeight,
                kDirtyAutocorrelation);
    stack.Panel(kSlotPower, v.showPower > 0, kFeaturePanelHeight, kDirtyPower);

    v.panelDirty[kDirtyAvData] = 1;  // the lip panel is recomputed on every paint
    if (v.showAvData > 0) {
        stack.Shown(kSlotAvData, kFeaturePanelHeight, true);
    } else {
        stack.Hidden(kSlotAvData);
    }

    if (v.showSpectrogram < 1) {
        stack.Hidden(kSlotSpectrogram);
    } else if (v.showSpectrogram == 1) {
        stack.Shown(kSlotSpectrogram, v.specHeight, stack.Redrawn(kDirtySpectrogram));
    } else {
        for (int k = 0; k < arrays; ++k) {
            stack.Shown(kSlotSpectrogram + k, v.specHeight, stack.Redrawn(kDirtySpectrogram));
        }
    }

    if (v.showMcepSpectrogram > 0) {
        stack.Shown(kSlotMcepSpectrogram, kMcepHeight, stack.Redrawn(kDirtySpectrogram));
    } else {
        // No room, and a line across it has no length.
        v.panelRects[kSlotMcepSpectrogram].height = 0;
        v.panelRects[kSlotMcepSpectrogram].baseY = v.layoutY - kPanelGap;
    }

    if (v.showSoundLocPanel > 0) {
        for (int k = 0; k < arrays; ++k) stack.Shown(kSlotSoundLoc + k, v.specHeight, true);
    } else if (audioTrackerMode == 1 && v.showDetectedSources == 1) {
        stack.Shown(kSlotSoundLoc, v.specHeight, true);
    }

    if (v.showHumanData > 0) {
        stack.Shown(kSlotHumanData, kHumanDataHeight, true);
    } else {
        stack.Hidden(kSlotHumanData);
    }

    v.panelsBottom = v.layoutY;
    // The cursor displays and the frame display's controls start below the
    // panels just laid out, in this paint, not where the last cursor move
    // found them.
    v.displaysTop = DisplaysTopOf(v);
    v.panelRects[kSlotDisplays] = PanelRect{v.panelRects[kSlotDisplays].left, v.layoutY,
                                            v.panelRects[kSlotDisplays].width, 0};
}

int FrameDisplayRoom(const ViewState& v) {
    return v.showFrame > 0 ? 2 * (kFrameDisplayHeight + 5) : 0;
}

int PicturesTop(const ViewState& v) {
    return v.displaysTop + FrameDisplayRoom(v);
}

int CursorDisplaysTop(PanelView& v) {
    v.layoutY = DisplaysTopOf(v);
    return v.layoutY;
}

void PlacePanelControls(PanelView& v, const DisplayRecord& rec) {
    const int right = v.clientRect.right;
    const int left = v.clientRect.left;
    const int bh = v.fieldHeight, sw = v.spinWidth, sh = v.spinHalfHeight;

    const PanelRect& wave = v.panelRects[kSlotWaveform];
    const bool waveShown = v.showWaveform > 0;
    const int waveTop = wave.baseY - wave.height;
    const BoxColumn boxes = RightValueBoxes(v);
    Place(v.InfoField(kBoxWaveUpper), waveShown, boxes.x, waveTop + 1, boxes.width, bh);
    Place(v.InfoField(kBoxWaveLower), waveShown, boxes.x, wave.baseY + kWaveformHalfHeight - bh,
          boxes.width, bh);
    Place(v.PanelSpin(kSpinWaveZoom), waveShown, right - 30, wave.baseY - sh / 2, sw, sh);

    PlaceRangeControls(v, v.panelRects[kSlotF0], v.showF0 > 0,
                       {kBoxF0Upper, kBoxF0Lower, kSpinF0Upper, kSpinF0Lower, 1});
    PlaceRangeControls(v, v.panelRects[kSlotAutocorrelation], v.showAutocorrelation > 0,
                       {kBoxAcfUpper, kBoxAcfLower, kSpinAcfUpper, kSpinAcfLower, 1});
    const PanelRect& power = v.panelRects[kSlotPower];
    const bool powerShown = v.showPower > 0;
    PlaceRangeControls(v, power, powerShown,
                       {kBoxPowerUpper, kBoxPowerLower, kSpinPowerUpper, kSpinPowerLower, 0});
    Place(v.PanelSpin(kSpinPowerThreshold), powerShown, left + 5,
          power.baseY - power.height / 2 - sh, sw, 2 * sh);
    Place(v.InfoField(kBoxPowerThreshold), powerShown, left + kLeftBoxInset,
          power.baseY - power.height / 2 - sh / 2 + 35, ThresholdBoxWidth(v), sh);

    const PanelRect& spec = v.panelRects[kSlotSpectrogram];
    const bool specShown = v.showSpectrogram > 0;
    PlaceRangeControls(v, spec, specShown,
                       {kBoxSpecUpper, kBoxSpecLower, kSpinSpecUpper, kSpinSpecLower, 0});
    const bool masked = specShown && v.showMaskedSpectrogram == 1;
    Place(v.MaskScrollBar(), masked, left + 5, spec.baseY - spec.height + 10, sw,
          spec.height - bh - 15);
    Place(v.InfoField(kBoxMaskLevel), masked, left, spec.baseY - bh, MaskBoxWidth(v), bh);
    if (masked) {
        // The masking level, hundredths of a decibel.
        const int level = rec.options.echoGainBalance;
        v.MaskScrollBar().SetScrollPos(level);
        char text[32];
        std::snprintf(text, sizeof text, "%.0fdB", static_cast<double>(level) / 100.0);
        v.InfoField(kBoxMaskLevel).SetWindowText(text);
    }

    PlaceFrameDisplayControls(v);
}

}  // namespace kelvora
