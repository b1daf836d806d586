// Parameter files: the frame features of one analysis record on disk, one
// file per feature family, so that a recording analysed once reopens with its
// features.
//
//   SaveFrameParameters(rec, rec.paramOutDir + rec.wavBase, rec.nstotal / rec.frameshift);
//   ...
//   LoadFrameParameters(rec, rec.wavBase, rec.nstotal / rec.frameshift - 1);
//   if (rec.options.f0candState > 0) ... thresholds, sub-bands, post-processing
//
// `paramFormat` 1 writes text ".txt" files; any other value binary files
// (".sht" for 16-bit values, ".flt" for 32-bit floats), little-endian, without
// header unless a family has one. The reader takes the binary file when both
// exist, and records what it found in the availability states of the options
// (0 absent, 1 binary, 2 text). Every reader stops at the end of its file and
// at the frames the tracks hold; frames it does not reach keep their values.
//
// Files written (under the caller's prefix): "-aspnoise.txt" always; "-fry.ctr"
// (under paramOutDir + wavBase); "-f0cand", "-rms", "-sbrms", "-parcor",
// "-lpc", "-lpccep", "-lpcmcep", "-lsp", "-formant", ".dat", "-nacf" by their
// switches; "-config.txt" always. Read back: "-nacf", "-f0cand", "-formant",
// "-rms", "-sbrms", "-parcor" and "-config.txt".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/lpc.h"  // LpcWorkMatrix

namespace kelvora {

struct FeatExtr;
struct LabelTier;

// A parameter file that could not be created or written completely.
struct ParameterFileFailure {
    std::string path;
    int error = 0;  // the system's error number (errno)
};

// Writes the files of frames 0 .. n-1 under `prefix` (the label tier gives the
// labels of the text "-nacf" file; the current tier when null). Files that
// could not be written go into `failures` when given.
void SaveFrameParameters(FeatExtr& rec, const std::string& prefix, int n,
                         const LabelTier* labels = nullptr,
                         std::vector<ParameterFileFailure>* failures = nullptr);

// Reads the files of `baseName` from the parameter folder (FindParameterFolder)
// into frames 0 .. lastFrame; nframes becomes lastFrame + 1. True when the
// vocal-fry regions of "-fry.ctr" were read into the fry flags (as region
// flags: the detector's other bits are not stored).
bool LoadFrameParameters(FeatExtr& rec, const std::string& baseName, int lastFrame);

// Prints "Can't open file: %s!" with the path to standard error.
void ReportCannotOpen(const std::string& path);

// The parent of a folder text: the text cut at its last separator that is not
// its final character; a cut at the leading "/" of an absolute path gives ""
// (the root); without such a separator the text stays whole.
std::string ParentFolderText(std::string_view folder);

// The folder in which the parameter files of a wave in `wavDir` are looked
// for: "<parent of wavDir>/param/", else "<its grandparent>/param/", else
// `paramOutDir` as it stands (not tested). A candidate counts when it is a
// folder; the process's current directory is not touched.
std::string FindParameterFolder(const std::string& wavDir, const std::string& paramOutDir);

// Frames that every track the parameter files carry holds (0 when a group of
// tracks is not at its full count).
int ParameterFramesHeld(const FeatExtr& rec);

// The mel-cepstrum of predictor coefficients a[0..p] (ParcorToPredictor,
// parcor_synthesis.h) stored into the lpcmcep tracks of frame i (entry 0 = 0,
// entries 1..p; nothing when MelCepstrumReleased); mc receives c[0..p] (c[0] =
// 0). p = lpcorder, 1..64. The warping network runs in the record's warpWork,
// or in `work`, so that threads each with their own may store frames at once.
void StoreMelCepstrum(FeatExtr& rec, int i, const double* a, double* mc);
void StoreMelCepstrum(FeatExtr& rec, int i, const double* a, double* mc, LpcWorkMatrix& work);

// Writes samples markStart .. markEnd - 1 of the record as lines "%.4f\t%d\n"
// (time in seconds, sample value) into "<pathBase>-<start s>-<end s>.txt"
// (times "%.3f"). Nothing when the record holds no samples; "Can't open
// file: %s!" when the file cannot be created.
void WriteSelectionSamples(const FeatExtr& rec, const std::string& pathBase, int markStart,
                           int markEnd);

// For a wave file opened for reading and writing: when it begins with a RIFF
// header, writes `rate` (Hz) and block align x rate into the sampling rate and
// byte rate of its "fmt " chunk, wherever the chunk stands, and nothing else
// (0; 1 when no "fmt " chunk is found or the write fails). -1 without a RIFF
// header: nothing is written.
int RewriteWaveRate(std::FILE* f, int rate);

// RewriteWaveRate for a RIFF file; otherwise reads nstotal 16-bit big-endian
// samples from its start into the second channel of the first analysis record
// (0).
int SetWaveRateOrReadSecondChannel(std::FILE* f, int rate);

}  // namespace kelvora
