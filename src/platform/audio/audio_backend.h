// Which sound-card backend the audio layer uses.
//
// "portaudio" (the default) plays on the sound card through PortAudio's ALSA
// host; "null" has one input and one output device that keep time but discard
// output and deliver silence; "recording" keeps what is played and feeds input
// from a buffer the test sets (recording_device.h). "recording:DIR" is the
// recording backend whose input, unless a test set one, is DIR/in.wav (16-bit
// PCM): the real program can then be run on a known sound.
//
// The main configuration's "[audio device]" value is handed in with
// SetDeviceSetting; the environment variable KELVORA_AUDIO, when set, wins.
// The choice applies to each stream opened and each device list taken after
// it; PortAudio is initialised only when it is chosen.
#pragma once

#include <string>

namespace kelvora::audio {

enum class Backend { kPortAudio, kNull, kRecording };

// Stores the "[audio device]" setting ("" when the key is absent).
void SetDeviceSetting(const std::string& value);
std::string DeviceSetting();

// The backend chosen now: KELVORA_AUDIO when set and not empty, else the
// setting, else portaudio. An unknown name selects null, with one line on
// standard error.
Backend ChosenBackend();

// DIR of KELVORA_AUDIO "recording:DIR", with a trailing "/"; "" otherwise.
std::string RecordingFolder();

}  // namespace kelvora::audio
