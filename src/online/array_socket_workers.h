// The worker bodies of the array engine that StartArraySocket starts for the
// separation and the audio-out relay. Each runs on `myArraySocket` and
// returns when the engine's stopRequest is raised. Until a worker's own
// module is built, its body waits for the stop request and does nothing else.
// (The servers are in array_servers.h, the localisation threads in
// array_online_localisation.h.)
#pragma once

namespace kelvora {

void AudioOutRelayThread();
void SeparationChannelThread(int channel);
void SeparatedOutputSaverThread(int channel);
void SeparatedAudioSenderThread();
void BlockProcessingThread();

}  // namespace kelvora
