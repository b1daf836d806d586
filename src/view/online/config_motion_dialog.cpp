#include "view/online/config_motion_dialog.h"

namespace kelvora {

namespace {

// The size of the audio configuration dialog, pixels.
constexpr int kWidth = 810;
constexpr int kHeight = 420;

}  // namespace

CConfigMotion::CConfigMotion() : Dialog("Motion configuration", kWidth, kHeight) {}

void CConfigMotion::CreateControls() {
    ok_.Create(this, ui::kIdOk, "OK", ui::ButtonKind::kDefaultPush, 0,
               gdi::RectAt(kWidth - 110, kHeight - 45, 90, 26));
}

}  // namespace kelvora
