// What the painter needs of the view it paints: the display state (ViewState)
// and the few things only the window has, its front image, its client
// rectangle, the child controls the painter places or hides (among them the
// time scroll bar, the label-list buttons and the arrays' radio buttons), and its video players.
// The view (CKelvoraView) implements it; the painter's tests use a small window of their own.
//
//   class MyView : public ui::FormView, public PanelView { ... overrides ... };
//   view.redrawAll = 1;
//   PaintPanels(view);          // panel_painter.h
//   ClearPanelView(view);       // cursor_line.h
#pragma once

#include <string>

#include "paint/state/view_state.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/types.h"
#include "platform/ui/controls.h"

namespace kelvora {

class PanelView : public ViewState {
  public:
    virtual ~PanelView() = default;

    // The window's own context: what it draws lands on the front image.
    virtual gdi::Dc& ClientDc() = 0;
    // The client rectangle, (0, 0, width, height).
    virtual gdi::Rect GetClientRect() const = 0;
    // The up-down controls 1401..1415 and the value boxes 1603..1621.
    virtual ui::SpinButton& PanelSpin(int id) = 0;
    virtual ui::RichEdit& InfoField(int id) = 0;
    // The vertical bar of the masking level beside the spectrogram (1491).
    virtual ui::ScrollBar& MaskScrollBar() = 0;
    // The time scroll bar (1003) and the zoom spin at its right (1004).
    virtual ui::ScrollBar& TimeScrollBar() = 0;
    virtual ui::SpinButton& TimeSpin() = 0;
    // The button of label-list entry i (id 6000 + i); nullptr when it has none.
    virtual ui::Window* LabelButton(int i) = 0;
    // The selection radio button of array k (id 7100 + k), k = 0..9.
    virtual ui::Window& ArrayRadioButton(int k) = 0;
    // Moves every child control of the view to the empty rectangle at 0, 0.
    virtual void HideChildControls() = 0;
    // Gives every video player the empty rectangle, which hides its picture.
    virtual void HideVideoPlayers() = 0;
    // Moves the open videos to a sample of the current signal and runs or
    // pauses them: 0 when that worked, non-zero when no video is open.
    virtual int SeekVideosToCursor(int sample) = 0;
    // Shows `text` in the message pane (0) of the main frame's status bar.
    virtual void SetStatusMessage(const std::string& text) = 0;
};

}  // namespace kelvora
