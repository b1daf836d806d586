// The array engine's online localisation and its two followers, three
// threads that StartArraySocket starts:
//
//   OnlineSoundLocThread       copies the received rings into myMicArray[0]'s
//                              channel signals and runs MUSIC on them frame by
//                              frame and block by block, per audio connection;
//   SoundLocSenderThread       sends every finished block to the localisation
//                              clients (SLOCM lines) and to the controller
//                              (head turn, SLOCM or HARK lines);
//   SoundLocResultSaverThread  writes every finished block to the result
//                              files while a recording runs.
//
// The localisation publishes the block it is filling in soundLocCurrentBlock
// (after the block's results); the sender and the saver follow it block by
// block and never overtake it. One localisation step:
//
//   const int available = SoundLocAvailable(s, a.frameShift);
//   if (available < SoundLocWaitThreshold(a.frameLength, a.frameShift)) sleep;
//   else CopyRingsToSignals(s, a, copied, SoundLocLimit(s)); ... CutFrame ...
#pragma once

#include "online/arraysocket/soundloc_result_files.h"
#include "platform/clock/clock.h"

namespace kelvora {

struct ArraySocket;
struct MicArray;

// The thread bodies. The localisation thread lives for the whole engine and
// ends its run (engineRunning 0) when it stops.
void OnlineSoundLocThread();
void SoundLocSenderThread();
void SoundLocResultSaverThread();

// Steps 1 and 2 of the localisation: the array takes the engine's channels
// (every one enabled, no more sensors than channels) and the ring's length,
// reads its localisation settings from the program folder and sizes its
// results; then localisation runs (locRunState 1). 0, or -1 when the results
// could not be sized (the blocks are then left unlocalised).
int PrepareOnlineSoundLoc(ArraySocket& s, MicArray& a);

// Where the localisation stands within one audio connection.
struct SoundLocProgress {
    int block = 0;   // the block being filled
    int frame = 0;   // its next frame
    int copied = 0;  // ring position up to which the signals hold the rings
};

// Back to the start of the rings at a new connection: block, frame and
// positions 0.
void ResetOnlineSoundLoc(ArraySocket& s, MicArray& a, SoundLocProgress& p);

// One frame: when enough audio is available, copies the new ring samples,
// cuts and analyses the next frame and, at the block's last frame, localises
// the block and moves on to the next one (soundLocCurrentBlock and
// onlineSoundLocBlock follow). False when the caller should wait.
bool OnlineSoundLocStep(ArraySocket& s, MicArray& a, SoundLocProgress& p);

// The blocks of the array's ring (nstotal / BLOCK_LENGTH); 1 when unknown.
int SoundLocBlockCount(const MicArray& a);

// The sender's work for finished block `block` at `now`: SLOCM lines to the
// localisation clients ("[soundloc format]" data), and to a connected
// controller its dialect's lines.
void SendSoundLocBlock(const ArraySocket& s, const MicArray& a, int block, clock::WallTime now);

// The saver's work for finished block `block`: while a recording runs and
// "[save param format]" is set, (re)opens the result files as the period
// requires and writes the block.
void SaveSoundLocBlock(ArraySocket& s, MicArray& a, SoundLocResultFiles& files, int block);

// The ring position (samples, modulo ringLength) the localisation may read up
// to: the noise stage's processedCounter when two or more separation channels
// run (it follows their cleaned audio), else the audio client's ringWriteCounter.
int SoundLocLimit(const ArraySocket& s);

// The samples between musicPosition and the limit; behind ringWriteCounter two
// frame shifts are held back. A difference below -ringLength/2 has wrapped
// round the ring and gets ringLength added.
int SoundLocAvailable(const ArraySocket& s, int frameShift);

// The fewest available samples worth a frame: (frameLength - frameShift) / 2.
int SoundLocWaitThreshold(int frameLength, int frameShift);

// Copies every channel's ring samples at positions from .. to-1 (modulo
// ringLength, wrapping when to < from) into the array's channel signals at the
// same positions modulo nstotal. Channels beyond the rings or the signals are
// skipped; nothing is copied while nstotal or ringLength is 0.
void CopyRingsToSignals(const ArraySocket& s, MicArray& a, int from, int to);

}  // namespace kelvora
