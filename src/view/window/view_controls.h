// The view's child controls, created at run time by CreateChildControls
// (view_controls.cpp), each hidden. A control is hidden by moving it to the
// empty rectangle at 0,0 (HideControl) and shown by moving it to its place.
// CKelvoraView holds them as a base, so view.zoomSpin names the control.
#pragma once

#include <array>
#include <memory>

#include "base/control_ids.h"
#include "paint/state/view_state.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

namespace kelvora {

class CKelvoraView;

struct ViewControls {
    static constexpr int kInfoFields = 19;   // ids 1603..1621
    static constexpr int kPanelSpins = 15;   // ids 1401..1415
    static constexpr int kEditRows = 50;     // rows of the label edit panels
    static constexpr int kTextColumns = 2;   // text1, text2: ids 2000 + 50 column + row
    static constexpr int kLabelColumns = 5;  // label1..label5: ids 3000 + 50 column + row

    static void HideControl(ui::Window& control) { control.MoveWindow(0, 0, 0, 0); }

    ui::ScrollBar timeScrollBar;  // 1003
    ui::ScrollInfo timeScrollInfo;
    ui::SpinButton zoomSpin;                             // 1004
    std::array<ui::SpinButton, kPanelSpins> panelSpins;  // 1401..1415
    std::array<ui::RichEdit, kInfoFields> infoFields;    // 1603..1621
    std::array<std::array<ui::RichEdit, kEditRows>, kTextColumns> textCells;
    std::array<std::array<ui::RichEdit, kEditRows>, kLabelColumns> labelCells;
    std::array<ui::RichEdit, 2> textFilterCells;   // 1950, 1951
    std::array<ui::RichEdit, 5> labelFilterCells;  // 1960..1964
    ui::ScrollBar editScrollBar;                   // 1490
    ui::ScrollBar panelScrollBar;                  // 1491
    ui::Button startButton;                        // 1102 "START"
    ui::Button vowelMapButton;                     // 1103 "HIDE VOWEL MAP"
    ui::Button viewModeButton;                     // 1104 "ANALYSIS VIEW"
    ui::Button noiseButton;                        // 1105 "Estimate Background Noise"
    ui::Button configButton;                       // 1106 "CONFIG"
    ui::Button muteButton;                         // 1107 "MUTE"
    std::array<ui::SpinButton, 2> sepGainSpins;    // both 1108
    std::array<ui::Button, 12> jogButtons;         // 7000..7011
    ui::Button allObjectsCheckBox;                 // 7012 "all"
    std::array<ui::Button, 10> arrayRadioButtons;  // 7100..7109
    std::array<ui::Button, 10> motionCheckBoxes;   // 7150..7159
    // Owner-drawn, one per label-list entry: 6000 + i.
    std::array<std::unique_ptr<ui::Button>, kLabelButtonsMax> labelButtons;
};

// Creates every child control by kind and id, each hidden (view_controls.cpp).
void CreateChildControls(CKelvoraView& view);

}  // namespace kelvora
