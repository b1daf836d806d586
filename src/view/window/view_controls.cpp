// The view's child controls, created by kind and id as children of the view
// and hidden (the empty rectangle at 0,0) until the layout and the painter
// place them; hidden all together when the view is cleared.
#include <algorithm>

#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "platform/ui/frame.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr const char* kJogCaptions[12] = {"x-", "y-", "z-", "rx-", "ry-", "rz-",
                                          "x+", "y+", "z+", "rx+", "ry+", "rz+"};

}  // namespace

void CKelvoraView::CreateChildControls() {
    using ui::ButtonKind;
    constexpr unsigned kWrapCentred = ui::kButtonMultiLine | ui::kButtonCentre;

    timeScrollBar.Create(this, 1003, true);
    zoomSpin.Create(this, 1004, true);
    for (int i = 0; i < kPanelSpins; ++i) panelSpins[i].Create(this, kSpinFirst + i, false);
    for (int i = 0; i < kInfoFields; ++i) infoFields[i].Create(this, kBoxFirst + i);
    startButton.Create(this, 1102, "START", ButtonKind::kDefaultPush);
    vowelMapButton.Create(this, 1103, "HIDE VOWEL MAP", ButtonKind::kPush, ui::kButtonMultiLine);
    muteButton.Create(this, 1107, "MUTE", ButtonKind::kPush, ui::kButtonMultiLine);
    viewModeButton.Create(this, kIdTeleoperationMode, "ANALYSIS VIEW", ButtonKind::kPush,
                          ui::kButtonMultiLine);
    configButton.Create(this, 1106, "CONFIG");
    noiseButton.Create(this, 1105, "Estimate Background Noise", ButtonKind::kPush, kWrapCentred);
    // The two separated-sound gains share one id; their handler tells them apart.
    for (ui::SpinButton& spin : sepGainSpins) spin.Create(this, 1108, false);
    for (int i = 0; i < 12; ++i) {
        jogButtons[i].Create(this, 7000 + i, kJogCaptions[i], ButtonKind::kPush, kWrapCentred);
    }
    allObjectsCheckBox.Create(this, 7012, "all", ButtonKind::kAutoCheckBox, kWrapCentred);
    for (int i = 0; i < 10; ++i)
        arrayRadioButtons[i].Create(this, 7100 + i, "", ButtonKind::kRadio);
    for (int i = 0; i < 10; ++i)
        motionCheckBoxes[i].Create(this, 7150 + i, "", ButtonKind::kCheckBox);
    editScrollBar.Create(this, 1490, false);
    panelScrollBar.Create(this, 1491, false);
    constexpr unsigned kCell = ui::kRichMultiLine;
    // Ctrl+Z undoes the tier's last edit; an undo of the cell's own would bring
    // back the text just undone, which the key's release would commit.
    constexpr unsigned kGridCell = kCell | ui::kRichNoUndo;
    for (int row = 0; row < kEditRows; ++row) {
        for (int c = 0; c < kTextColumns; ++c)
            textCells[c][row].Create(this, 2000 + 50 * c + row, kGridCell);
    }
    for (int row = 0; row < kEditRows; ++row) {
        for (int c = 0; c < kLabelColumns; ++c) {
            labelCells[c][row].Create(this, 3000 + 50 * c + row, kGridCell);
        }
    }
    for (int i = 0; i < 2; ++i) textFilterCells[i].Create(this, 1950 + i, kCell);
    for (int i = 0; i < 5; ++i) labelFilterCells[i].Create(this, 1960 + i, kCell);
}

void CKelvoraView::HideChildControls() {
    HideControl(timeScrollBar);
    HideControl(zoomSpin);
    for (ui::RichEdit& field : infoFields) HideControl(field);
    for (ui::SpinButton& spin : panelSpins) HideControl(spin);
    HideControl(editScrollBar);
    HideControl(panelScrollBar);
    for (auto& column : textCells) {
        for (ui::RichEdit& cell : column) HideControl(cell);
    }
    for (auto& column : labelCells) {
        for (ui::RichEdit& cell : column) HideControl(cell);
    }
    for (ui::RichEdit& cell : textFilterCells) HideControl(cell);
    for (ui::RichEdit& cell : labelFilterCells) HideControl(cell);
    for (int i = 0; i < std::min(labelButtonCount, kLabelButtonsMax); ++i) {
        if (labelButtons[i]) HideControl(*labelButtons[i]);
    }
    ui::Button* commandButtons[6] = {&startButton, &vowelMapButton, &viewModeButton,
                                     &noiseButton, &configButton,   &muteButton};
    for (ui::Button* button : commandButtons) HideControl(*button);
    for (ui::SpinButton& spin : sepGainSpins) HideControl(spin);
    for (ui::Button& radio : arrayRadioButtons) HideControl(radio);
    for (ui::Button& box : motionCheckBoxes) HideControl(box);
    for (ui::Button& jog : jogButtons) HideControl(jog);
    HideControl(allObjectsCheckBox);
}

// Every player of each video slot's group of 20.
void CKelvoraView::HideVideoPlayers() {
    const int groups = std::min(VideoPlayers().OpenVideoCount(), kVideoSlots);
    for (int k = 0; k < groups; ++k) {
        for (int i = 0; i < 20; ++i)
            VideoPlayers().UpdateVideoWindow(*this, 20 * k + i, gdi::Rect{});
    }
}

void CKelvoraView::SetStatusMessage(const std::string& text) {
    ShowStatus(text);
}

}  // namespace kelvora
