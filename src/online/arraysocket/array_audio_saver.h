// The array engine's recording files: its form of the recording-file set
// and the audio saver thread that writes every received channel to its own
// file, period by period, while a recording runs.
//
//   SetArrayFileVariant(s.audioFiles);    // after the settings are read
//   BeginArrayPeriod(s.audioFiles, 0);    // Close, NewFileBase, Open, Reopen
//   ... ArrayAudioSaverThread writes the rings behind the processed position ...
//   CloseArrayFileSet(s.audioFiles);      // the period's row goes into soundsepdb.sql
//
// Every operation on a set holds its periodMutex, so the saver and the
// controller client (START, STOP) may change the same set.
#pragma once

#include <cstdint>
#include <string>

#include "online/arraysocket/array_socket.h"

namespace kelvora {

// The engine's form of a set: channel files always numbered "-c%02d", 16 kHz
// wave headers, no companion or label files, empty waves kept, and the list
// "soundsepdb.sql" in the save folder. Call after the save folder is known.
void SetArrayFileVariant(ArrayFileSet& set);

// Begins a new period of a set whose format is set: Close, then the start
// (a START's time when one is pending) moved on by `advanceSeconds`,
// NewFileBase, Open, Reopen. Modes 0 and 3 take
// the current time as the start; the others keep the start that is set
// unless it is not positive. A file that cannot be created turns the set off
// (format 0) until the engine starts again. Returns the new file base, or
// "" when the set was off.
std::string BeginArrayPeriod(ArrayFileSet& set, int mode, int64_t advanceSeconds = 0);

// A new file base for the set without opening files (a set that saves no
// audio still names the periods of the localisation results): the start as
// BeginArrayPeriod takes it with `mode`. Returns the base.
std::string RenewArrayFileBase(ArrayFileSet& set, int mode);

// Closes the period of a set whose format is set; the period enters the SQL
// list when it holds samples.
void CloseArrayFileSet(ArrayFileSet& set);

// Closes the audio set and each separation channel's two sets.
void CloseRecordingSets(ArraySocket& s);

// Begins a new recording period of every enabled file set. mode 0 takes the
// current time as the start; 1 keeps the start that a controller START gave
// unless it is not positive.
void StartRecordingPeriod(int mode);

// Sets the start time a controller START gave; the next period that
// begins takes it (and mode 1 keeps it), the open one keeps its own.
void SetArrayPeriodStart(ArrayFileSet& set, int64_t seconds, int milliseconds);

// The ring position the saver follows: the noise stage's processed position,
// or the write position when no noise stage runs ("[soundsep channels]" 0).
int SaverSourcePosition(const ArraySocket& s);

// Writes the 160 samples at ring `position` of every channel to the audio
// set's channel files (raw high byte first, wave low byte first; the other
// formats write nothing).
void SaveAudioHop(ArraySocket& s, int position);

// One step of the saver while a recording runs: saves the hop at
// saverPosition when the source is ahead of it and begins the next period
// when the interval is full or (interval -1) a new period was requested.
// `periodSamples` counts the samples of the current period. False when
// there was nothing to save.
bool SaverStep(ArraySocket& s, int& periodSamples);

// The thread body, started by the engine thread when "[save audio format]" is
// set; it ends on the engine's stop request.
void ArrayAudioSaverThread();

}  // namespace kelvora
