#include "view/view_links.h"

#include "array/mic_array.h"
#include "online/rec_sound.h"
#include "view/kelvora_view.h"

namespace kelvora {

bool ViewLinks::OnlineEngineRunning() const {
    return recsound.Exists() && recsound->runFlag > 0;
}

std::array<int, 5> ViewLinks::MotionSwitches() const {
    if (!recsound.Exists()) return {};
    const RecSound& r = *recsound;
    return {r.motionOn, r.sendIdleMotion, r.gazeMotionOn, r.faceMotionOn, r.lipMotionOn};
}

void ViewLinks::DrawEditPanels(CKelvoraView& view) {
    view.PaintEditPanels();
}

int ViewLinks::NumArrays() const {
    return numArrays;
}

int ViewLinks::CurrentArray() const {
    return curArray;
}

}  // namespace kelvora
