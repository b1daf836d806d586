#include "view/input/polar_pick.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "online/arraysocket/array_socket.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "view/commands/painting_commands.h"
#include "view/input/room_map_input.h"
#include "view/labels/label_backup.h"
#include "view/labels/label_grid.h"
#include "view/window/kelvora_view.h"
#include "view/window/view_coordinates.h"

namespace kelvora {

namespace {

// Azimuth per radian in tenths of a degree, as the map has always scaled it.
constexpr double kTenthsPerRadian = 572.9578;
constexpr int kRightClickSlot = 1;
constexpr int kLowerDiskSlot = 0;

// Where one disk lies and whether (x, y) hits it: d <= R + 1.
struct DiskHit {
    bool hit = false;
    float d = 0.0f;
    short azimuth = 0;
};

DiskHit HitDisk(int cx, int cy, int radius, int x, int y) {
    const int dx = x - cx;
    const int dy = y - cy;
    DiskHit h;
    h.d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    if (!(h.d <= static_cast<float>(radius + 1))) return h;
    h.hit = true;
    h.azimuth = static_cast<short>(std::atan2(static_cast<double>(dx), static_cast<double>(dy)) *
                                   kTenthsPerRadian);
    return h;
}

// The online separation streams of the array engine while it runs.
int OnlineSeparationCount() {
    if (!myArraySocket.Exists() || myArraySocket->engineRunning == 0) return 0;
    return myArraySocket->soundSepChannels;
}

bool ArraySocketRunning() {
    return myArraySocket.Exists() && myArraySocket->engineRunning != 0;
}

// The current array's grid reaches below the horizon.
bool LowerDiskShown() {
    if (!myMicArray.Exists() || curArray < 0 || curArray >= kMicArrays) return false;
    return myMicArray[curArray].elevationRange[0] < 0.0f;
}

// Slot j takes the direction; its beamformer looks there while the engine
// runs more than j separation streams.
void SetDirectionSlot(int j, const PolarPoint& p) {
    if (j < 0 || j >= kClickDirections) return;
    clickAzimuth[static_cast<size_t>(j)] = p.azimuth;
    clickElevation[static_cast<size_t>(j)] = p.elevation;
    if (j >= OnlineSeparationCount() || j >= kMicArrays || !myBeamformer.Exists()) return;
    Beamformer& b = myBeamformer[j];
    constexpr double pi = std::numbers::pi;
    b.targetGain = 1.0f;
    b.targetAzimuth = static_cast<float>(p.azimuth / 1800.0 * pi);
    b.targetElevation = static_cast<float>(p.elevation / 1800.0 * pi);
}

void ShowDirection(CKelvoraView& view, const PolarPoint& p) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f", p.azimuth / 10.0, p.elevation / 10.0);
    ShowRoomStatus(view, text);
    view.DrawCursorDisplays(view.cursorSample);
}

// Label1 and label2 of the selected segment take the direction when the
// selection is that segment's span and no online engine owns the arrays.
void StoreWithSegment(CKelvoraView& view, const PolarPoint& p) {
    if (ArraySocketRunning() || !(view.selection.markStart < view.selection.markEnd) ||
        nLabelTiers <= 0)
        return;
    GridEntry e;
    if (!EntryLabel(view.selectedSegment, e)) return;
    LabelTier& tier = labelTiers[e.tier];
    const size_t j = static_cast<size_t>(e.segment);
    const float fs = ShownRecord(0).sampfreq;
    if (j >= tier.ti.size() || j >= tier.tf.size() || j >= tier.labelColumns.size()) return;
    if (view.selection.start != TimeToSample(tier.ti[j], fs) ||
        view.selection.end != TimeToSample(tier.tf[j], fs))
        return;
    tier.labelColumns[j][1] = std::to_string(p.azimuth);
    tier.labelColumns[j][2] = std::to_string(p.elevation);
    view.backupPending = 1;
    tier.modified = 1;
    BackupLabelTier(view, e.tier, e.segment, "direction");
    view.DrawEditPanels();
    view.redrawAll = 1;
    view.DrawPanels();
}

const PanelRect& PolarPanel(const CKelvoraView& view) {
    return view.panelRects[kSlotSoundLocFrame];
}

}  // namespace

bool StrictlyInside(const PanelRect& r, int x, int y) {
    return r.left < x && x < r.left + r.width && r.baseY - r.height < y && y < r.baseY;
}

PolarPoint PolarPointAt(const PanelRect& r, int x, int y, bool lowerDiskShown) {
    const int h = r.height;
    const int radius = static_cast<int>(h / 2.5);
    PolarPoint p;
    if (radius <= 0) return p;  // a panel too small to hold a disk
    const int cy = r.baseY - h / 2;
    const float R = static_cast<float>(radius);
    const DiskHit upper = HitDisk(r.left + h / 2, cy, radius, x, y);
    if (upper.hit) {
        p.disk = PolarPoint::kUpper;
        p.azimuth = upper.azimuth;
        p.elevation = static_cast<short>((1.0f - upper.d / R) * 900.0f);
        return p;
    }
    if (!lowerDiskShown) return p;
    const DiskHit lower = HitDisk(r.left + 3 * h / 2 + 20, cy, radius, x, y);
    if (lower.hit) {
        p.disk = PolarPoint::kLower;
        p.azimuth = lower.azimuth;
        p.elevation = static_cast<short>((lower.d / R - 1.0f) * 900.0f);
    }
    return p;
}

void PickPolarDirection(CKelvoraView& view, int x, int y) {
    const PolarPoint p = PolarPointAt(PolarPanel(view), x, y, LowerDiskShown());
    if (p.disk == PolarPoint::kNone) return;
    SetDirectionSlot(p.disk == PolarPoint::kUpper ? curArray : kLowerDiskSlot, p);
    ShowDirection(view, p);
    // The lower disk separates the marked interval towards the new direction at once.
    if (p.disk == PolarPoint::kLower && !ArraySocketRunning() &&
        view.selection.markStart < view.selection.markEnd)
        OnOfflineSoundSeparationSelection(view);
    StoreWithSegment(view, p);
}

void PickPolarDirectionRight(CKelvoraView& view, int x, int y) {
    const PolarPoint p = PolarPointAt(PolarPanel(view), x, y, LowerDiskShown());
    if (p.disk == PolarPoint::kNone) return;
    SetDirectionSlot(kRightClickSlot, p);
    ShowDirection(view, p);
}

}  // namespace kelvora
