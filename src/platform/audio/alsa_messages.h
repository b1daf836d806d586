// The ALSA library's own messages ("ALSA lib pcm.c:2664:(snd_pcm_open_noupdate)
// Unknown PCM ...", some forty lines each time PortAudio looks through the
// configured devices). They go to standard error only when the user asks for
// diagnostics; otherwise they are dropped, so that the program's own lines
// stay readable.
//
//   audio::ShowLibraryMessages(engine.debugLevel > 0);   // after the settings
//
// The handler is installed before PortAudio first starts (portaudio_device.cpp)
// and reads the choice at each message, so the choice may come later.
#pragma once

namespace kelvora::audio {

// Whether the ALSA library's messages reach standard error (default: no).
void ShowLibraryMessages(bool show);
bool LibraryMessagesShown();

namespace detail {
// Routes the ALSA library's messages through the choice above. Idempotent.
void InstallLibraryMessageHandler();
}  // namespace detail

}  // namespace kelvora::audio
