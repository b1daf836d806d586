/*
 * Runs the main engine as a play-selection session that shares recsound with the live online run.
 * Connecting fills in the session from the first shown record and starts the threads; setting the
 * first motion needs that session with its robot link up; disconnecting takes everything down
 * again. runFlag decides which of these acts: 1 turns a second connect into a state report, and
 * any other value makes disconnect do nothing.
 */
#include "view/online/robot_connection_commands.h"

#include <algorithm>
#include <cstdio>

#include "base/ui_codes.h"
#include "online/engine/engine_timers.h"
#include "online/engine/rec_sound.h"
#include "online/streams/play_selection.h"
#include "paint/state/display_model.h"
#include "platform/ui/dialogs.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

// Both formats must take the host and then the port, as %s and %d; text beyond 159 characters is
// cut off.
std::string LinkLine(const char* connected, const char* trying, const SocketEndpoint& e) {
    char line[160];
    std::snprintf(line, sizeof line, e.connected > 0 ? connected : trying, e.host.c_str(),
                  static_cast<int>(e.port));
    return line;
}

// A play-selection session of the main engine over the opened waveform: the
// whole waveform is the ring, nothing is recorded, the peers' threads connect.
void StartPlaySelectionSession(RecSound& r) {
    const DisplayRecord& first = ShownRecord(0);
    r.runFlag = 1;
    // nSignal counts from 1 and channel from 0: with three shown records, nSignal 2 gives channel
    // 1, 0 gives 0 and 5 gives 2.
    r.channel = std::clamp(nSignal - 1, 0, ShownRecordCount() - 1);
    r.sampleRate = first.sampfreq;
    r.playSelectionMode = 1;
    r.ResetSession(0);
    r.ringSamples = first.nstotal;
    r.saveAudioFormat = 0;
    r.StartThreads();
    if (first.options.powerThreshold != -10000) r.thresholdsKnown = 1;
}

}  // namespace

std::string RobotConnectionState(const RecSound& r) {
    std::string text = "Connection state:\n";
    if (r.robot.format != 0)
        text += LinkLine("Already connected to robot: %s:%d\n",
                         "Already trying connection to robot: %s:%d\n", r.robot);
    if (r.output.format != 0)
        text += LinkLine("Already connected to player: %s:%d",
                         "Already trying connection to player: %s:%d", r.output);
    return text;
}

void OnConnect2Robot(CKelvoraView&) {
    RecSound& r = *recsound;
    if (r.runFlag == 1) {
        ui::MessageBox(RobotConnectionState(r), ui::kMbOk);
        return;
    }
    StartPlaySelectionSession(r);
}

void OnSetFirstMotion(CKelvoraView& view) {
    RecSound& r = *recsound;
    // The frameSamples test also guards the division below: at 160 samples a frame, a selection
    // starting at 3200 sends frame 20.
    if (r.robot.connected <= 0 || r.ringSamples <= 0 || r.frameSamples <= 0) return;
    r.analysisPos = view.selection.start;
    SendRobotMotion(r, std::max(view.selection.start / r.frameSamples, 0));
}

void OnDisconnect2Robot(CKelvoraView&) {
    RecSound& r = *recsound;
    if (r.runFlag != 1) return;
    // The flag and the robot link are cleared before the join, and the buffers are emptied only
    // after the join and the disconnect.
    r.runFlag = 0;
    r.robot.connected = 0;
    JoinPlaybackSendThread();
    r.Disconnect();
    r.CloseThreadHandles();
    r.ClosePeriod();
    r.ClearBuffers();
    r.playSelectionMode = 0;
}

void RegisterRobotConnectionCommands(CKelvoraView& view) {
    ui::CommandMap& commands = view.Commands();
    commands.On(kIdConnectToRobot, [&view] { OnConnect2Robot(view); });
    commands.On(kIdSetFirstMotion, [&view] { OnSetFirstMotion(view); });
    commands.On(kIdDisconnectFromRobot, [&view] { OnDisconnect2Robot(view); });
}

}  // namespace kelvora
