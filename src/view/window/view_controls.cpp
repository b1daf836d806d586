// The view's child controls, created by kind and id as children of the view
// and hidden (the empty rectangle at 0,0) until the layout and the painter
// place them; hidden all together when the view is cleared.
#include "view/window/view_controls.h"

#include <algorithm>

#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "platform/ui/frame.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

// Entries k and k + 6 are the two directions of one axis; PlaceJogButtons relies on this order to
// put them side by side. The index also gives the id: 7008 is entry 8, "z+".
constexpr const char* kJogCaptions[12] = {"x-", "y-", "z-", "rx-", "ry-", "rz-",
                                          "x+", "y+", "z+", "rx+", "ry+", "rz+"};

}  // namespace

void CreateChildControls(CKelvoraView& view) {
    using ui::ButtonKind;
    constexpr unsigned kWrapCentred = ui::kButtonMultiLine | ui::kButtonCentre;

    view.timeScrollBar.Create(&view, 1003, true);
    view.zoomSpin.Create(&view, 1004, true);
    // Ids follow the array index here and in the loops below, so reordering an array changes which
    // id a control answers to.
    for (int i = 0; i < CKelvoraView::kPanelSpins; ++i)
        view.panelSpins[i].Create(&view, kSpinFirst + i, false);
    for (int i = 0; i < CKelvoraView::kInfoFields; ++i)
        view.infoFields[i].Create(&view, kBoxFirst + i);
    view.startButton.Create(&view, 1102, "START", ButtonKind::kDefaultPush);
    view.vowelMapButton.Create(&view, 1103, "HIDE VOWEL MAP", ButtonKind::kPush,
                               ui::kButtonMultiLine);
    view.muteButton.Create(&view, 1107, "MUTE", ButtonKind::kPush, ui::kButtonMultiLine);
    view.viewModeButton.Create(&view, kIdTeleoperationMode, "ANALYSIS VIEW", ButtonKind::kPush,
                               ui::kButtonMultiLine);
    view.configButton.Create(&view, 1106, "CONFIG");
    view.noiseButton.Create(&view, 1105, "Estimate Background Noise", ButtonKind::kPush,
                            kWrapCentred);
    // The two separated-sound gains share one id; their handler tells them apart.
    for (ui::SpinButton& spin : view.sepGainSpins) spin.Create(&view, 1108, false);
    for (int i = 0; i < 12; ++i) {
        view.jogButtons[i].Create(&view, 7000 + i, kJogCaptions[i], ButtonKind::kPush,
                                  kWrapCentred);
    }
    view.allObjectsCheckBox.Create(&view, 7012, "all", ButtonKind::kAutoCheckBox, kWrapCentred);
    // Made without a caption; UpdateLayout sets the check marks so that just the current array's
    // button is checked.
    for (int i = 0; i < 10; ++i)
        view.arrayRadioButtons[i].Create(&view, 7100 + i, "", ButtonKind::kRadio);
    // TeleoperationLayout gives captions, places and check marks to the first five of these.
    for (int i = 0; i < 10; ++i)
        view.motionCheckBoxes[i].Create(&view, 7150 + i, "", ButtonKind::kCheckBox);
    view.editScrollBar.Create(&view, 1490, false);
    view.panelScrollBar.Create(&view, 1491, false);
    constexpr unsigned kCell = ui::kRichMultiLine;
    // Ctrl+Z undoes the tier's last edit; an undo of the cell's own would bring
    // back the text just undone, which the key's release would commit.
    constexpr unsigned kGridCell = kCell | ui::kRichNoUndo;
    // Columns lie 50 ids apart, the same as kEditRows, so text column 1, row 3 has id 2053 and the
    // last text cell 2099. More than 50 rows would make the ids of neighbouring columns collide.
    for (int row = 0; row < CKelvoraView::kEditRows; ++row) {
        for (int c = 0; c < CKelvoraView::kTextColumns; ++c)
            view.textCells[c][row].Create(&view, 2000 + 50 * c + row, kGridCell);
    }
    // The same numbering from 3000: label column 4, row 49 has id 3249.
    for (int row = 0; row < CKelvoraView::kEditRows; ++row) {
        for (int c = 0; c < CKelvoraView::kLabelColumns; ++c) {
            view.labelCells[c][row].Create(&view, 3000 + 50 * c + row, kGridCell);
        }
    }
    // The filter cells are made without kRichNoUndo, unlike the grid cells, because the reason
    // given above concerns the tier's text.
    for (int i = 0; i < 2; ++i) view.textFilterCells[i].Create(&view, 1950 + i, kCell);
    for (int i = 0; i < 5; ++i) view.labelFilterCells[i].Create(&view, 1960 + i, kCell);
}

// The controls are moved, not destroyed, so they keep their ids and contents and a later layout
// can place them again. A control added to CreateChildControls needs its line here too, or it
// stays on screen when the view is cleared.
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
    // These buttons are not made by CreateChildControls, so a slot can be null. The count is
    // capped at the array's size to keep the index in range.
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
    // Capped at the number of video slots; with no video open the loops do nothing.
    const int groups = std::min(VideoPlayers().OpenVideoCount(), kVideoSlots);
    for (int k = 0; k < groups; ++k) {
        // The whole group is given the empty rectangle, not just the file chosen in videoGroup, so
        // no player keeps a place. Slot 2 covers players 40 to 59.
        for (int i = 0; i < 20; ++i)
            VideoPlayers().UpdateVideoWindow(*this, 20 * k + i, gdi::Rect{});
    }
}

void CKelvoraView::SetStatusMessage(const std::string& text) {
    ShowStatus(text);
}

}  // namespace kelvora
