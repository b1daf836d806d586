// Mini wave and mini label files from an utterance list: one small file per
// utterance (a recording, a start and an end time in s).
//
// "Create mini Wav from Utterance List" cuts each utterance out of its
// recording, on a grid of 100 ms frames. The list's first line holds the
// recordings folder (the text up to the first tab); every further line is a
// tab row: filebase, ti, tf, text. The recording is looked for in the
// remembered folder, the recordings folder, and its day folder's
// "separated", "multiaudio" and "audio" subfolders:
//
//   BatchJob job;
//   job.list = "/data/uttlist.txt";
//   job.wavOutFormat = 0;                 // MiniWavNaming::kTimes
//   job.wavOutDir = "/data/out/";
//   CreateMiniWavFiles(job);
//   // job.leftPath: the last mini wave written
//
// "Create mini CTR from Utterance List" cuts the current label tier, labelled
// on the time line of the list wave (the list's utterances joined frame by
// frame with analysis record 0's frame shift), into one label file per
// utterance, "<name>-<ti>-<tf>.ctr" in the current folder. That list's first
// token is a folder, written as each file's first line; further lines hold
// blank-separated name, ti, tf and text.
//
// Both read ti and tf in single precision and add 0.0001 s; the names show
// these adjusted times with three decimals.
#pragma once

#include <string>

#include "batch/batch_job.h"

namespace kelvora {

// How a mini wave is named ("[wavoutformat]"); the file goes into the wave
// output folder.
enum class MiniWavNaming {
    kTimes = 0,        // filebase-ti-tf.wav
    kTimeStamped = 1,  // the filebase's stamp moved to the utterance's start
    kText = 2,         // filebase-ti-tf-text.wav (kTimes without a text)
    kListNumber = 3    // list-NNN.wav, NNN counting the recordings opened
};

// A time cell in single precision + 0.0001 s (its leading number; 0 when
// there is none).
float AdjustedTime(const std::string& cell);

// The frames an utterance from ti to tf (adjusted, s) covers at `rate` (Hz)
// with a frame shift of `shift` samples: from (int)(rate ti) / shift to
// (int)(rate tf) / shift, the end frame less one when tf lies in the first
// tenth of it. Products in single precision.
struct MiniFrames {
    int first = 0;
    int last = -1;
    int Count() const { return last - first + 1; }
};
MiniFrames UtteranceFrameRange(float ti, float tf, float rate, int shift);

// Looks for a recording `name` (without folder and extension; a channel
// suffix "-cNN" at its end is taken off it) + `extension` (with its dot) in
// `rememberedFolder` (when not empty), then in `baseFolder`, then in
// baseFolder + the first 8 characters of the name + "/separated/",
// "/multiaudio/" and "/audio/". On return `rememberedFolder` is the folder
// where the file opened, or empty. Returns the channel number of the suffix
// (-1 without one, and -1 when nothing was found).
int FindRecordingFile(const std::string& baseFolder, std::string& rememberedFolder,
                      std::string& name, const std::string& extension);

// Writes one mini wave per valid row (ti >= 0, tf > ti, the recording found)
// of the list named by `job.list` into `job.wavOutDir`, named as
// `job.wavOutFormat` (a MiniWavNaming) says, and leaves the last one written
// in job.leftPath. Analysis record 0 ends holding the last mini wave
// with a frame shift of a tenth of its rate. -1 when the list cannot be
// opened, else 0.
int CreateMiniWavFiles(BatchJob& job);

// Writes the mini label files of the list named by `job.list` from the labels
// of labelTiers[curLabelTier], with analysis record 0's rate and frame shift.
// -1 when the list cannot be opened, else 0.
int CreateMiniCtrFiles(BatchJob& job);

}  // namespace kelvora
