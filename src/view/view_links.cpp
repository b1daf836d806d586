#include "view/view_links.h"

#include "array/mic_array.h"
#include "online/rec_sound.h"
#include "view/kelvora_view.h"

namespace kelvora {

bool OnlineLinks::OnlineEngineRunning() const {
    return recsound.Exists() && recsound->runFlag > 0;
}

std::array<int, 5> OnlineLinks::MotionSwitches() const {
    if (!recsound.Exists()) return {};
    const RecSound& r = *recsound;
    return {r.motionOn, r.sendIdleMotion, r.gazeMotionOn, r.faceMotionOn, r.lipMotionOn};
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
