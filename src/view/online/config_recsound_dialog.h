// The audio in/out configuration dialog: the settings of one online engine
// (recsound or a numbered recsounds[n]) shown in 13 lists, 18 edit fields and
// 9 check boxes, laid out row by row after the input, player, output, robot,
// motion-input and saving settings. Every change goes straight into the
// engine's fields (nothing is written to a file): an edit stores on each
// change of its text, a list or check box stores and shows the dialog anew
// (the three device lists only store).
//
//   CConfigRecSound dialog;                 // binds to the engine of signal nSignal
//   dialog.DoModal();                       // "Audio in/out config"
//   ConfigRecSoundDlg().DoModal();          // the teleoperation view's CONFIG button
//
// Which engine the dialog shows is shared by every dialog object: the edited
// index (a signal number, as nSignal counts) and the engine it binds to. F4
// and F5 step the index from nSignal through the tracker's online streams.
// Whatever the binding, the motion-input row and the five transport lists show
// recsound's settings, the blink interval analysis record 0's, and the offline
// player's device and balance the main configuration's.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"

namespace kelvora {

struct RecSound;

// The edited index: signal numbers from 1, as nSignal counts them.
extern int32_t editedInstance;

// The engine the dialog is bound to: 0 for recsound, n for recsounds[n].
int BoundRecSoundInstance();
RecSound& BoundRecSound();

// Binds to the engine that `editedInstance` names: the n-th numbered engine
// whose connected input channels, summed from engine 1 on, reach
// editedInstance - 1; without one, engine editedInstance - 1; recsound when
// that is not one of 1..31.
void BindRecSoundInstance();

// Control ids of the dialog.
enum ConfigRecSoundId : int {
    kCfgCaptureDevice = 1055,
    kCfgPlayerDevice = 1056,
    kCfgInputFormat = 1057,
    kCfgOutputFormat = 1058,
    kCfgRobotType = 1067,
    kCfgOutput2Format = 1068,
    kCfgMotionInputFormat = 1083,
    kCfgOfflinePlayerDevice = 1085,
    kCfgInputTransport = 1089,
    kCfgOutputTransport = 1090,
    kCfgOutput2Transport = 1091,
    kCfgMotionInputTransport = 1092,
    kCfgRobotTransport = 1093,
    kCfgInputHost = 1002,
    kCfgInputPort = 1003,
    kCfgOutputHost = 1004,
    kCfgOutputPort = 1005,
    kCfgRobotHost = 1006,
    kCfgRobotPort = 1007,
    kCfgOutput2Host = 1008,
    kCfgOutput2Port = 1009,
    kCfgMotionDelay = 1010,
    kCfgInputPlayerDelay = 1011,
    kCfgInputDelay = 1012,
    kCfgInputChannels = 1013,
    kCfgOutputChannels = 1014,
    kCfgSaveFolder = 1015,
    kCfgMotionInputHost = 1016,
    kCfgMotionInputPort = 1017,
    kCfgOfflineBalance = 1018,
    kCfgBlinkInterval = 1019,
    kCfgInputPlayer = 1059,
    kCfgOutputCheck = 1062,
    kCfgOutput2Check = 1070,
    kCfgTarget = 1075,
    kCfgSaveAudioInput = 1078,
    kCfgSaveAudioOutput = 1080,
    kCfgAsynchronous = 1081,
    kCfgVadOnly = 1082,
    kCfgAsio = 1088,
    // The command ids that step the binding as F4 and F5 do (no control has them).
    kCfgNextStream = 115,
    kCfgPreviousStream = 116,
};

class CConfigRecSound : public ui::Dialog {
  public:
    static constexpr int kLists = 13;
    static constexpr int kEdits = 18;
    static constexpr int kCheckBoxes = 9;
    static constexpr int kLabels = 18;

    // `bindToCurrentSignal`: the edited index becomes nSignal and the dialog
    // binds anew; otherwise the binding stays as its last use left it.
    explicit CConfigRecSound(bool bindToCurrentSignal = true);
    ~CConfigRecSound() override;

    void CreateControls() override;
    // Fills the lists and shows the bound settings (when the dialog opens).
    void DoDataExchange(ui::DataExchange& dx) override;
    // Shows the bound settings in every control and places the controls.
    void Refresh();
    // F4 and F5 step the binding and show it; the key always goes on.
    bool PreTranslateMessage(const ui::KeyMessage& key) override;
    // The controls' notifications: each stores its setting.
    bool OnCommand(int id, int code) override;

  private:
    void FillLists();
    void ShowValues();
    void PlaceControls();
    void Place(int id, int x, int y, int width, int height);
    void Hide(int id);
    void StepStream(int direction);
    bool StoreList(int id);
    bool StoreEdit(int id);
    bool StoreCheckBox(int id);

    std::array<ui::ComboBox, kLists> lists_;
    std::array<ui::Edit, kEdits> edits_;
    std::array<ui::Button, kCheckBoxes> checkBoxes_;
    std::array<ui::Static, kLabels> labels_;
    ui::Button ok_;
    // Set while the dialog writes its own controls: their change
    // notifications store nothing then.
    bool refreshing_ = false;
};

// The teleoperation view's dialog, built at its first use; it keeps the
// binding that the last dialog left.
CConfigRecSound& ConfigRecSoundDlg();

}  // namespace kelvora
