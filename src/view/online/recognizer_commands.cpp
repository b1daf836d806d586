/*
 * Runs the view's recogniser commands on top of a sender whose work is done in its own threads.
 * Connecting opens the link; the send commands then start a thread and return at once, and
 * recognizerRunning is the shared flag by which connecting and sending refuse to overlap. What the
 * threads report comes back through a callback installed at registration, which posts it to the
 * window's thread for the status bar.
 */
#include "view/online/recognizer_commands.h"

#include <algorithm>
#include <string>

#include "array/mic_array.h"
#include "base/ui_codes.h"
#include "online/recogniser_sender.h"
#include "paint/state/display_model.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr char kAlreadyRunning[] = "Already running audio2QOXASR!!";

// The view that shows what the sender's threads report.
CKelvoraView* reportView = nullptr;

// True (after the message) while a send thread runs.
bool RefuseWhileRunning() {
    if (recognizerRunning == 0) return false;
    ui::MessageBox(kAlreadyRunning, ui::kMbOk);
    return true;
}

void ConnectAndReport(CKelvoraView& view, int port, int channels) {
    if (ConnectRecognizer(port, channels) == 0) view.ShowStatus("Connected.");
}

}  // namespace

void OnAudio2QOXASR(CKelvoraView& view) {
    if (RefuseWhileRunning()) return;
    if (!RecognizerConnected()) {
        ui::MessageBox("Connect2QOXASR first!!", ui::kMbOk);
        return;
    }
    // The selection is in samples and the sender takes frames: with a frameshift of 80, samples
    // 1600 to 4000 become frames 20 to 50. The lower bound of 1 keeps a record without a
    // frameshift from dividing by zero.
    const int shift = std::max<int>(ShownRecord(0).frameshift, 1);
    SetRecognizerRange(view.selection.start / shift, view.selection.end / shift);
    StartRecognizerThread(RangeToRecognizerThread);
}

void OnAudio2QOXASRAllSegments(CKelvoraView&) {
    if (RefuseWhileRunning()) return;
    StartRecognizerThread(RecognizeSegmentsThread);
}

void OnConnect2QOXASR(CKelvoraView& view) {
    if (RefuseWhileRunning()) return;
    ConnectAndReport(view, RecognizerPort(), 1);
}

void OnConnectArray2QOXASR(CKelvoraView& view) {
    if (numArrays == 0) {
        ui::MessageBox("Open an array file first!", ui::kMbOk);
        return;
    }
    if (RefuseWhileRunning()) return;
    ConnectAndReport(view, kArrayRecognizerPort, 8);
}

void OnDisconnect2QOXASR(CKelvoraView& view) {
    // Unlike the other commands this one does not refuse during a send; the flag is cleared before
    // the link is closed.
    recognizerRunning = 0;
    if (CloseRecognizer() == 0) view.ShowStatus("Disconnected.");
}

void RegisterRecognizerCommands(CKelvoraView& view) {
    reportView = &view;
    // A send thread's report reaches the status bar on the window's thread.
    InstallRecognizerStatusReport([](const std::string& text) {
        // The text is captured by value because the posted call runs after the callback has
        // returned.
        ui::PostToWindowThread([text] {
            if (reportView != nullptr) reportView->ShowStatus(text);
        });
    });
    ui::CommandMap& commands = view.Commands();
    commands.On(kIdAudioToAsr, [&view] { OnAudio2QOXASR(view); });
    commands.On(kIdAudioToAsrAllSegments, [&view] { OnAudio2QOXASRAllSegments(view); });
    commands.On(kIdConnectToAsr, [&view] { OnConnect2QOXASR(view); });
    commands.On(kIdConnectArrayToAsr, [&view] { OnConnectArray2QOXASR(view); });
    commands.On(kIdDisconnectFromAsr, [&view] { OnDisconnect2QOXASR(view); });
}

}  // namespace kelvora
