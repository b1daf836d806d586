// The worker body of the array engine that StartArraySocket starts for the
// audio-out relay. It runs on `myArraySocket` and returns when the engine's
// stopRequest is raised; until the relay's own module is built, it waits for
// the stop request and does nothing else. (The servers are in
// array_servers.h, the localisation threads in array_online_localisation.h,
// the separation in array_separation.h and array_separated_output.h.)
#pragma once

namespace kelvora {

void AudioOutRelayThread();

}  // namespace kelvora
