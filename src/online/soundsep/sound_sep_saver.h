// The saver of a sound-separation socket ("[save audio format]" "wav" or
// "raw"): each channel below "[audio channels]" written to its own file by
// its recorder (recorders[c], one channel numbered c + 1), in day folders,
// with a new period at the configured interval or at the controller's start
// time.
//
//   s.SaveAudio();          // thread body: while connected and started,
//     SaveAudioPass(s);     //   every channel with a whole block behind the receiver
//
// The saver's positions start where the receiver puts them at each
// connection and move with the data when a channel realigns.
//
// A period's files are created empty, closed and reopened for appending; a
// file that cannot be created prints "Couldn't open <path>!!" and turns that
// recorder off until the settings are read again. Every change of a
// recorder happens under its recorderLocks entry, which the controller client
// takes as well.
#pragma once

#include <cstdint>

#include "online/common/sound_sep_socket.h"

namespace kelvora {

// With recorder c's lock held: closes its files, makes the new base (keepStart
// 0: now; 1: its periodStartSec and periodStartMs), creates the files and
// reopens them for appending. A create failure sets the recorder's format to 0.
void OpenSoundSepPeriod(SoundSepSocket& s, int c, int keepStart);

// The start time (s since 1970) of the period that follows one started at
// `startSec` with `periodSec` > 0: the start rounded down to the period, plus
// one period.
int64_t NextPeriodStart(int64_t startSec, int periodSec);

// One pass of the saver: for each channel with more than one block between its
// saver position and the newest data, the period check on the block's packet
// record, then the block written. Returns the blocks written.
int SaveAudioPass(SoundSepSocket& s);

}  // namespace kelvora
