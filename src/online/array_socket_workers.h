// The worker bodies of the array engine, one per thread that the engine
// thread (ArraySocket::main) and StartArraySocket start. Each runs on
// `myArraySocket` and returns when the engine's stopRequest is raised (or,
// for a thread that blocks on a socket, when that socket is shut down).
//
// Until a worker's own module is built, its body waits for the stop request
// and does nothing else; the localisation worker also reports localisation
// running on myMicArray[0] so that the start command's wait ends, and ends
// the engine's run state when it returns.
#pragma once

namespace kelvora {

// Started by ArraySocket::main.
void SoundLocServerThread();
void SoundLocMonitorThread();
void SoundSepServerThread();
void SoundSepMonitorThread();

// Started by StartArraySocket.
void OnlineSoundLocThread();  // clears engineRunning when it ends
void SoundLocSenderThread();
void SoundLocResultSaverThread();
void AudioOutRelayThread();
void SeparationChannelThread(int channel);
void SeparatedOutputSaverThread(int channel);
void SeparatedAudioSenderThread();
void BlockProcessingThread();

}  // namespace kelvora
