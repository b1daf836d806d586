// The audio tracker's renderer, the audio back end of the tracker. Every
// 10 ms, paced by a 1 ms timer, it gathers up to 32 mono sources (the main
// engine's own input channels, the separated voices of the two
// sound-separation sockets, the channels of the numbered engines whose input
// is connected), cleans them by inter-channel suppression, weights each by
// its direction from the listener, mixes them, mono or binaurally through the
// transfer-function set, into the main engine's two output rings (echoRing1
// left, echoRing2 right), and hands every cleaned voice to its engine
// instance and analysis record.
//
//   RunHrtfRenderer();                 // the thread body the tracker engine starts:
//     LoadHrtfSet();                   //   set, suppressor, wait for recsound, rings, position
//     every 1 ms HrtfRendererTimerProc();
//       if (UpdateIcsBlockCount() > 0) RenderHrtfBlock();
//     ... until myAudioTracker->quit, then the rings are freed (FreeHrtfSet)
//
// The state is the tracker record's (rendererRings, rendererSources,
// processedRings, hrtfSet, icsNoiseSuppressor, rendererReady, rendererBusy)
// with icsallcnt, the ring position of the next block, and icsChannelCount,
// the sources gathered. Positions are samples in recsound's rings, which every
// source ring matches in length (a shorter ring is not gathered). The block
// work reads its settings from the records, the wall clock (clock::NowWall)
// and trackerPlayChannelMode, so a test sets the rings, positions and clock
// and calls UpdateIcsBlockCount and RenderHrtfBlock itself.
//
// Threads: the callback runs on the timer's thread; rings are shared with the
// engines and the sockets without locks, the renderer staying 160 to 3200
// samples behind the producers' write position.
#pragma once

#include <atomic>

#include "analysis/tracker/audio_tracker.h"

namespace kelvora {

// The play channel mode ("[play channel mode]" of the main configuration:
// 1 mono, 2 stereo, 3 three, 4 four), installed by the program; mono while
// none is installed.
extern int (*trackerPlayChannelMode)();

// The companion of the background-noise mode that the suppression receives
// as its taper switch (1: separated voices get the low-frequency taper).
extern std::atomic<int> backgroundNoiseTaper;

// The renderer's waits (10 ms polls for the engine, 1 s settling, 100 ms
// polls for quit); tests install a wait that returns at once.
extern void (*trackerRendererSleep)(int ms);

// The thread body: LoadHrtfSet, a 1 ms timer running HrtfRendererTimerProc
// until myAudioTracker->quit, then the timer stopped and FreeHrtfSet.
// 0, or -3 when no timer could be had (the rings are freed).
int RunHrtfRenderer();

// The timer's tick: returns at once while the previous tick still works;
// otherwise renders a block when a whole one is ready.
void HrtfRendererTimerProc();

// Loads the transfer-function set (a missing file leaves a unit impulse),
// clears the block counter and the source count, resets the suppression for
// 32 channels, waits until recsound runs (or quit), waits 1 s, sizes the
// processed rings to recsound's ring, sets icsallcnt behind recsound's write
// position by the delay and raises rendererReady.
void LoadHrtfSet();

// Frees the processed rings, forgets the sources and lowers rendererReady.
void FreeHrtfSet();

// One tick's bookkeeping: the delay, the sources, and the lag of icsallcnt
// behind recsound's write position less the delay. A lag outside 0 .. 3200
// moves icsallcnt to that point and appends two lines to
// "test-icsallcnt-update.txt" in the working folder. Counts the ready blocks
// and sets the background-noise mode to 1 at block 10 and -1 at block 300.
// 1 when a whole block (160 samples) is ready, else 0.
int UpdateIcsBlockCount();

// Renders the block at icsallcnt and advances icsallcnt by 160.
void RenderHrtfBlock();

// The activity of the tracked human holding priority slot `slot` (a block's
// local_sourceid): its activity, 0 for a silent one (-1), -1 when nobody
// holds the slot. The holder's entry is copied to `holder` (may be null)
// under humanDataMutex.
int SlotHolderActivity(AudioTracker& t, int slot, TrackedHuman* holder = nullptr);

// The parts of the block work with a rule of their own.
// The delay behind the main engine: its "[input player delay]" less 30 ms, s,
// at least 0.03.
double RendererDelaySeconds(int inputPlayerDelayMs);
// The gain of a fresh source in focus, by play channel mode, with its
// direction from the listener's face (0.1 degree) and "[front gain]".
double FocusSourceGain(int playChannelMode, int direction, int frontGain);
// The factor of "[background gain]", read as decibels.
double BackgroundGainFactor(int decibels);
// An output value past the knee at +-16000: the part past it divided by
// `compression` (a compression of 0 or less sends it to the limit), then held
// within +-32000.
double LimitOutputValue(double value, double compression);
// The direction of (dx, dy) from a listener whose face points `headDegrees`
// counter-clockwise from the x axis: 0.1 degree in (-1800, 1800].
int RelativeDirection(double dx, double dy, int headDegrees);

}  // namespace kelvora
