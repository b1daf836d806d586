// The motion configuration dialog: an empty dialog with an OK button, shown
// by "Motion config".
//
//   CConfigMotion().DoModal();
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"

namespace kelvora {

class CConfigMotion : public ui::Dialog {
  public:
    CConfigMotion();
    void CreateControls() override;

  private:
    ui::Button ok_;
};

}  // namespace kelvora
