#include "view/commands/motion_switches.h"

#include "base/ui_codes.h"
#include "online/engine/rec_sound.h"
#include "view/commands/switch_commands.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

struct MotionSwitchRow {
    int menuId;  // 0: only the check box
    int boxId;
    std::atomic<int32_t> RecSound::*field;
    const char* stem;
};

const MotionSwitchRow kMotionSwitches[] = {
    {0, 7150, &RecSound::motionOn, "/motion"},
    {kIdSendIdleBlinking, 7151, &RecSound::sendIdleMotion, "/blinkmotion"},
    {kIdSendGazeMotion, 7152, &RecSound::gazeMotionOn, "/gazemotion"},
    {kIdSendFaceMotion, 7153, &RecSound::faceMotionOn, "/facemotion"},
    {kIdSendLipMotion, 7154, &RecSound::lipMotionOn, "/lipmotion"},
};

void FlipMotionSwitch(CKelvoraView& view, const MotionSwitchRow& row) {
    if (!recsound.Exists()) return;
    RecSound& engine = *recsound;
    std::atomic<int32_t>& field = engine.*row.field;
    // Only "[send idle motion]" can hold a value above 1; it counts as on.
    const int value = field.load() == 0 ? 1 : 0;
    field.store(value);
    RefreshView(view, SwitchRefresh::kLayout);
    NotifyMotionInputClients(engine, MotionStateLine(row.stem, value));
}

}  // namespace

void RegisterMotionSwitchCommands(CKelvoraView& view) {
    for (const MotionSwitchRow& row : kMotionSwitches) {
        auto flip = [&view, row] { FlipMotionSwitch(view, row); };
        // The boxes do not check themselves: a click only sends the command,
        // and the layout sets their checks from the switches.
        view.Commands().On(row.boxId, flip);
        if (row.menuId == 0) continue;
        view.Commands().On(row.menuId, flip);
        view.Commands().OnUpdate(row.menuId, [row](ui::CommandUi& ui) {
            ui.SetCheck(recsound.Exists() && ((*recsound).*row.field).load() != 0 ? 1 : 0);
        });
    }
}

}  // namespace kelvora
