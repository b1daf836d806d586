// The view's recogniser commands: "Connect2QOXASR", "ConnectArray2QOXASR
// (old)", "Audio2QOXASR" (the selection), "Audio2QOXASR(All segments)" and
// "Disconnect2QOXASR". They drive the recogniser sender of online/ and refuse
// while one of its send threads runs.
//
//   RegisterRecognizerCommands(view);   // once, when the view is built
#pragma once

namespace kelvora {

class CKelvoraView;

void RegisterRecognizerCommands(CKelvoraView& view);

void OnAudio2QOXASR(CKelvoraView& view);
void OnAudio2QOXASRAllSegments(CKelvoraView& view);
void OnConnect2QOXASR(CKelvoraView& view);
void OnConnectArray2QOXASR(CKelvoraView& view);
void OnDisconnect2QOXASR(CKelvoraView& view);

}  // namespace kelvora
