// Layout steps (view_layout.cpp) of CKelvoraView::UpdateLayout and the
// drawing entry: panel heights, the frame's height, the places of the video
// windows, the room controls, the jog buttons and the gain controls.
#pragma once

#include "paint/state/view_state.h"
#include "platform/gdi/dc.h"

namespace kelvora {

class CKelvoraView;

// The jog buttons and
// the "all" box beside the room map while a sensor or an array is picked;
// hidden, the audio tracker's gain controls take their place.
void ShowJogButtons(CKelvoraView& view);
void HideJogButtons(CKelvoraView& view);
void TeleoperationLayout(CKelvoraView& view);
void PlaceTeleoperationFields(CKelvoraView& view, int powerColumnX);
void DrawF0Scale(CKelvoraView& view, gdi::Dc& dc);
void SetPanelHeights(CKelvoraView& view);
int StackHeight(CKelvoraView& view);
void ResizeFrameToClientHeight(CKelvoraView& view, int height);
void GrowToShowPanels(CKelvoraView& view);
// The client height `stack` with the room of the videos and the skeleton
// strip below it, within the screen's height unless `stack` is taller.
int WithPictureRoom(CKelvoraView& view, int stack);
// The videos (one per shown group) and the skeleton strip side by side below
// the frame display, scaled into the room below; picturesRight after them.
void PlacePictures(CKelvoraView& view);
// Where group `group`'s video stands: below the frame display, the groups
// side by side from the left.
gdi::Rect VideoPlace(const ViewState& view, int group);
void PlaceRoomControls(CKelvoraView& view);
void PlaceJogButtons(CKelvoraView& view);
void PlaceGainControls(CKelvoraView& view, int field1621Top, int field1620Top);
void HideGainControls(CKelvoraView& view);
void CorrectCursorSample(CKelvoraView& view);

}  // namespace kelvora
