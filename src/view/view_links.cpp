/*
 * Connects the view's link interface to the engine, painter and array code. The online and array
 * links answer from global state read afresh at each call, and the painter links pass the view on
 * to the free painting functions or back to its own edit grid.
 */
#include "view/view_links.h"

#include "analysis/record/audio_tracker.h"
#include "array/mic_array.h"
#include "online/rec_sound.h"
#include "paint/cursor_displays.h"
#include "paint/cursor_line.h"
#include "paint/panel_painter.h"
#include "view/kelvora_view.h"

namespace kelvora {

bool OnlineLinks::OnlineEngineRunning() const {
    return recsound.Exists() && recsound->runFlag > 0;
}

bool OnlineLinks::AudioTrackerMode() const {
    return audioTrackerMode == 1;
}

std::array<int, 5> OnlineLinks::MotionSwitches() const {
    // Without an engine the empty braces give five zeros, so every switch reads as off.
    if (!recsound.Exists()) return {};
    const RecSound& r = *recsound;
    return {r.motionOn, r.sendIdleMotion, r.gazeMotionOn, r.faceMotionOn, r.lipMotionOn};
}

void PainterLinks::ClearView(CKelvoraView& view) {
    ClearPanelView(view);
}

void PainterLinks::DrawPanels(CKelvoraView& view) {
    PaintPanels(view);
}

void PainterLinks::DrawCursorDisplays(CKelvoraView& view, int sample) {
    // The qualification is needed: unqualified, the name would find this method and call itself
    // without end.
    kelvora::DrawCursorDisplays(view, sample);
}

void PainterLinks::DrawEditPanels(CKelvoraView& view) {
    view.PaintEditPanels();
}

int ArrayLinks::NumArrays() const {
    return numArrays;
}

int ArrayLinks::CurrentArray() const {
    return curArray;
}

}  // namespace kelvora
