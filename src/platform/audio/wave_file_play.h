// Plays a stretch of a wave file on the default output device, in the
// background:
//
//   int r = audio::PlayWaveFile("/tmp/playtemp0.wav", 250, 750);  // 0 or an AudioResult
//   ...
//   audio::StopWaveFile();
//
// The file must be a RIFF WAVE file of 16-bit PCM, mono or stereo, at any
// rate. It is read whole when the play starts, so it is not held open. A new
// play or a stop ends the one before.
#pragma once

#include <string>

namespace kelvora::audio {

// Plays the file from `fromMs` to `toMs` (milliseconds from its start; a `toMs`
// past the end plays to the end). Returns 0 when playing started, else an
// AudioResult, and then plays nothing.
int PlayWaveFile(const std::string& path, int fromMs, int toMs);

// Ends the file play, if any.
void StopWaveFile();

}  // namespace kelvora::audio
