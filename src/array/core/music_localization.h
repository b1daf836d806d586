// MUSIC localisation of one microphone array, block by block (members of
// MicArray, declared in mic_array.h).
//
// A block of BLOCK_LENGTH samples, centred on sample b x BLOCK_LENGTH, is covered
// by framesPerBlock (B) frames of NFFT samples. Per response bin (flowBin ..
// fhighBin) the B frame spectra give a spatial correlation matrix, whose
// eigenvectors split into a signal and a noise subspace. The response of a
// direction with steering vector a is P = a^H a / sum over noise eigenvectors e
// of |e^H a|^2; its mean over the bins of a band is the band spectrum. Peaks of
// the whole-band spectrum are taken one by one: each is removed by a Gaussian
// bump, refined on the fine meshes (+-7, then +-5 and +-3 degrees) and the range
// mesh, and stored when it passes the threshold and the elevation window.
//
//   MicArray& a = myMicArray[i];            // InitSoundLoc and AllocSoundLocResults done,
//                                            // signals filled, channelEnabled set
//   for (int b = 0; b <= a.nstotal / a.BLOCK_LENGTH; ++b) {
//       for (int k = 0; k < a.framesPerBlock; ++k) {
//           a.CutFrame(k, b, a.nstotal);
//           a.AnalyzeFrame(a.frameBuf);
//       }
//       a.LocalizeBlock(b);                  // a.sourceCount[b], a.azimuth[b][..], ...
//   }
//
// Results per block r and source c: azimuth[r][c], elevation[r][c] (0.1 degree,
// azimuths about -180 .. +195 degrees), range[r][c] (mm, -10000 when the grid came
// from a set-up file and could not be refined), power[r][c] (dB x 100). While
// locRunState is not 0 the block's whole-band spectrum goes to musicRows[r]
// (dB x 100 per grid direction).
//
// Threads: the busy word serialises frame analysis (1) and the building of the
// correlation matrices (2) of one array; both take it with one compare-and-swap
// and wait for it in 1 ms sleeps. The rest of a block runs on the localising
// thread's own state, so one thread at a time localises an array.
#pragma once

#include "array/core/mic_array.h"

namespace kelvora {

// Pre-emphasis of the frames: x[d] - kPreEmphasis x[d - 1].
constexpr double kPreEmphasis = 0.96;
// dB value of a response that is 0 or below.
constexpr double kResponseFloorDb = -90.0;
// Peaks closer than this in both angles to an earlier peak of the block are
// duplicates, 0.1 degree.
constexpr int kDuplicatePeakDistance = 70;

// Makes the MUSIC work state for the array's settings, grid and meshes (frame
// buffers, Hamming window, block spectra, correlation and eigenvector matrices,
// response rows, the grid's steering norms and contiguous steering vectors) and
// sets announceRun. Called by InitSoundLoc after the meshes are built.
void AllocateMusicState(MicArray& array);

// Frees the MUSIC work state; FinalizeSoundLoc and the record's destructor call it.
void FreeMusicState(MicArray& array);

}  // namespace kelvora
