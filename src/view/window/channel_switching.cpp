// Channel and array switching. Without arrays F4 and F5 toggle between the two
// channels of a stereo recording; with arrays they walk every used channel of
// every array in turn (Shift steps the array instead); while the audio
// tracker runs they step its output streams and redraw nothing.
#include "view/window/channel_switching.h"

#include <algorithm>
#include <cstdio>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/ui_codes.h"
#include "paint/state/display_model.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr int kArrayRadioFirstId = 7100;

// Channels of array a (0 when it does not exist).
int ChannelCount(int a) {
    if (!myMicArray.Exists() || a < 0 || a >= kMicArrays) return 0;
    return std::max(myMicArray[a].N_arraysignals, 0);
}

// True when channel `channel` (1-based) of array a exists and is used.
bool UsedChannel(int a, int channel) {
    if (channel < 1 || channel > ChannelCount(a) || channel > kMaxArraySensors) return false;
    return myMicArray[a].channelEnabled[channel - 1] != 0;
}

int Wrap(int k, int n) {
    return ((k % n) + n) % n;
}

}  // namespace

std::string ArrayTitle(const std::string& folder, const std::string& name, int channel,
                       const std::string& ext, int array) {
    char number[32];
    std::snprintf(number, sizeof number, "-c%02d.", channel);
    return folder + name + number + ext + "(" + std::to_string(array) + ")";
}

void RegisterNavigationCommands(CKelvoraView& view) {
    ui::CommandMap& c = view.Commands();
    for (int k = 0; k < static_cast<int>(view.arrayRadioButtons.size()); ++k) {
        c.On(kArrayRadioFirstId + k, [&view, k] {
            curArray = k;
            SelectArray(view);
            view.redrawAll = 1;
            view.DrawPanels();
        });
    }
}

void SelectArray(CKelvoraView& view) {
    for (int k = 0; k < static_cast<int>(view.arrayRadioButtons.size()); ++k)
        view.arrayRadioButtons[k].SetCheck(k == curArray ? 1 : 0);
    if (view.mainFrame != nullptr && myMicArray.Exists() && curArray >= 0 &&
        curArray < kMicArrays) {
        const MicArray& a = myMicArray[curArray];
        view.mainFrame->SetWindowText(
            ArrayTitle(a.folder, a.baseName, nSignal, a.extension, curArray));
    }
    view.DrawCursorDisplays(view.cursorSample);
}

void OnNextChannel(CKelvoraView& view) {
    StepChannel(view, +1, ui::IsKeyDown(ui::vk::kShift));
}

void ShowSecondChannelResult(CKelvoraView& view, const char* done) {
    view.ShowStatus(done);
    view.redrawAll = 1;
    view.spectrogramDirty = 1;
    OnNextChannel(view);
}

void OnPreviousChannel(CKelvoraView& view) {
    StepChannel(view, -1, ui::IsKeyDown(ui::vk::kShift));
}

void StepChannel(CKelvoraView& view, int direction, bool shift) {
    if (view.OnlineEngine().AudioTrackerMode()) {
        // The tracker's output streams, 1..count; nothing is redrawn.
        const int streams =
            myAudioTracker.Exists() ? std::max(myAudioTracker->numOutputStreams, 1) : 1;
        nSignal += direction;
        if (nSignal > streams) nSignal = 1;
        if (nSignal < 1) nSignal = streams;
        return;
    }
    if (ShownRecord(0).nChannels < 3 && view.ArrayStatus().NumArrays() <= 0) {
        // The two channels of a stereo recording (record 1 its right channel).
        nSignal += direction;
        if (nSignal > 2) nSignal = 1;
        if (nSignal < 1) nSignal = 2;
        if (ShownRecord(1).nChannels == 0) nSignal = 1;
        ShowRecordTitle(view);
        view.redrawAll = 1;
        view.soundLocMapDirty = 1;
        if (direction > 0) {
            view.paintReason = kPaintChannelStepped;
            view.DrawPanels();
        } else {
            view.UpdateLayout();
        }
    } else {
        StepArrayChannel(view, direction, shift);
        view.soundLocMapDirty = 1;
        SelectArray(view);
        view.ClearView();
        view.UpdateLayout();
    }
    view.cursorPaintReason = kPaintChannelSwitched;
    view.DrawCursorDisplays(view.cursorSample);
}

// Moves (curArray, nSignal) one channel on in `direction` over the channels
// of all arrays, passing skipped ones, or with `shift` one array on. When no
// array has a used channel the walk stops after a full cycle at channel 1.
void StepArrayChannel(CKelvoraView& view, int direction, bool shift) {
    const int arrays = std::min(view.ArrayStatus().NumArrays(), kMicArrays);
    if (arrays <= 0) {
        nSignal = 1;
        return;
    }
    if (shift) {
        curArray = Wrap(curArray + direction, arrays);
        if (nSignal > ChannelCount(curArray)) nSignal = 1;
        return;
    }
    int cycle = 1;
    for (int a = 0; a < arrays; ++a) cycle += std::max(ChannelCount(a), 1);
    for (int steps = 0; steps < cycle; ++steps) {
        nSignal += direction;
        if (direction > 0 && nSignal > ChannelCount(curArray)) {
            curArray = Wrap(curArray + 1, arrays);
            nSignal = 1;
        } else if (direction < 0 && nSignal < 1) {
            curArray = Wrap(curArray - 1, arrays);
            nSignal = ChannelCount(curArray);
        }
        if (UsedChannel(curArray, nSignal)) return;
    }
    nSignal = 1;
}

void OnNextArray(CKelvoraView& view) {
    const int arrays = std::min(view.ArrayStatus().NumArrays(), kMicArrays);
    if (arrays > 1) {
        curArray = Wrap(curArray + 1, arrays);
        if (nSignal > ChannelCount(curArray)) nSignal = 1;
        SelectArray(view);
        view.ClearView();
        view.UpdateLayout();
    }
    view.cursorPaintReason = kPaintChannelSwitched;
    view.DrawCursorDisplays(view.cursorSample);
}

// The title of a mono or stereo recording's channel: its record's file.
void ShowRecordTitle(CKelvoraView& view) {
    if (view.mainFrame == nullptr) return;
    const DisplayRecord& rec = ShownRecord(std::clamp(nSignal, 1, ShownRecordCount()) - 1);
    view.mainFrame->SetWindowText(rec.wavDir + rec.wavBase + "." + rec.wavExt);
}

}  // namespace kelvora
