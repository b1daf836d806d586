// The main configuration file "config-kelvora.txt": folders, spectrogram
// settings, the panels shown when a recording opens, editing and playback
// options and the automatic start mode. The view reads it at start-up and again
// for "Read config file"; nothing writes it.
//
// The file holds "[key]" lines (a key matches a line that begins with it),
// each followed by its value on the next line that does not begin with "#".
// Keys are applied in file order, each clamped as it is read, so a key given
// twice keeps its last value and a clamp sees the settings read before it.
//
//   if (ReadMainConfig(view, sys::ConfigDir() + "config-kelvora.txt") == 1)
//       ui::MessageBox("Can't open config-kelvora.txt!");
#pragma once

#include <array>
#include <string>

#include "paint/state/view_globals.h"  // monitorOutput, which the painter reads

namespace kelvora {

struct ViewState;

// Folders, each with its trailing separator where the key adds one.
extern std::string wavOutDir;        // where commands write wave files ("[wavoutdir]")
extern std::string paramDir;         // parameter files; exists after a read
extern std::string tempDir;          // workspace files and label backups; exists after a read
extern std::string initLabDir;       // first folder of the label-file dialog
extern std::string arrayHost1;       // "[array host 1]", "[array host 2]": recorder hosts of
extern std::string arrayHost2;       // the partner-folder rules of the multiple array opener
extern std::string initWavDir;       // first folder of the wave and array dialogs
extern std::string initVideoDir;     // video recordings
extern std::string initHumanDir;     // human-tracking data
extern std::string initHeadDir;      // head-motion data
extern std::string initFaceBodyDir;  // face and body motion data
// The utterance search: the corpus database and the wave folder written at
// the head of every list it makes; as written, empty by default.
extern std::string uttSearchDatabase;
extern std::string uttSearchWaveDir;

// The first folder of the wave and array dialogs: "[initwavdir]" when that
// folder exists, else the open recording's folder.
std::string InitialWaveFolder();

// Playback and online settings.
extern int playerAutoGain;     // 0..1
extern int playChannelMode;    // 1..4
extern int audioPlayerDevice;  // output device of the sound-card player; -1 the default
extern int playerBalance;      // -100..100
extern int audioPlayerDelay;   // ms
extern float pauseDuration;    // s between the entries of sequence playback

// Sets every default, reads the file into the view, the globals above and
// analysis records 0 to 15, then makes sure the parameter and temporary
// folders exist (a folder that does not is replaced by "param/" or "temp/"
// under the current folder, created on the spot). Returns 0 when the file was
// read, 1 when it cannot be opened (the defaults stay; no folder is checked).
// The current folder is never changed.
int ReadMainConfig(ViewState& view, const std::string& path);

}  // namespace kelvora
