// The application's own small dialogs: the About box, and CShowResultDlg, the
// "Stop" box of the non-lexical utterance recogniser (no command shows it yet).
//
//   CAboutDlg().DoModal();
//   CShowResultDlg stop(runFlag);    // "Stop" clears the engine's run flag
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"

namespace kelvora {

// Draws the program's icon, 32 x 32 pixels.
gdi::Bitmap ProgramIcon();

class CAboutDlg : public ui::Dialog {
  public:
    CAboutDlg();
    void CreateControls() override;
    // The texts the box shows (Shift_JIS), top to bottom; empty before DoModal.
    std::vector<std::string> Texts() const;

  private:
    ui::Static icon_;
    std::vector<std::unique_ptr<ui::Static>> lines_;
    ui::Button ok_;
    gdi::Font font_;
};

class CShowResultDlg : public ui::Dialog {
  public:
    // `runFlag` is the online engine's run flag: "Stop" and closing set it to 0.
    explicit CShowResultDlg(std::atomic<int>& runFlag);
    ~CShowResultDlg() override;
    void CreateControls() override;
    bool OnInitDialog() override;
    // "Stop" asks the engine to stop; the box stays open.
    void OnOK() override;

  private:
    std::atomic<int>& runFlag_;
    ui::Button stop_;
};

}  // namespace kelvora
