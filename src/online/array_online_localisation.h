// The array engine's online localisation: how far behind the received audio
// the MUSIC analysis of myMicArray[0] runs, and the copy of the received
// rings into the array's channel signals that it analyses.
//
//   const int available = SoundLocAvailable(s, a.frameShift);
//   if (available < SoundLocWaitThreshold(a.frameLength, a.frameShift)) sleep;
//   else CopyRingsToSignals(s, a, copied, SoundLocLimit(s)); ... CutFrame ...
#pragma once

namespace kelvora {

struct ArraySocket;
struct MicArray;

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
