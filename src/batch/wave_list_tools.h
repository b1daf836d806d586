// Small jobs over recordings, one after another:
//
// - "Batch long-term power": for each row of a list (line 1 the wave folder,
//   line 2 the label folder, then "wave<TAB>label" rows) the mean power and
//   mean F0 of the recording's speech labels, from its stored frame
//   parameters, one line per recording into "<list>-ltpow.txt";
// - "Normalize amplitude for Wav files": scales every wave of a list (line 1
//   the target amplitude, line 2 the folder, then the names) to a common
//   peak amplitude and writes it beside itself as "<name>-n.wav";
// - "Save all segments wav": every segment of the current label tier as a
//   wave of its own in "<folder><base>/", named after its texts and label, and
//   the face-landmark rows of each segment when the recording has them.
//
// The waves are read into analysis record 0; the labels into the first tier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "batch/batch_job.h"

namespace kelvora {

struct FeatExtr;

// The output line of one recording: "%s\t%.2f\t%.2f\t%.1f\n" with the mean
// power (dB x 100) and mean F0 (semitones x 100) divided by 100 and the F0 in
// Hz, 2^((semitones + 36.37632) / 12); "<base>\t-100.00\t-100.00\t-100.00\n"
// when either mean is undefined (-10000).
std::string LongTermPowerLine(const std::string& base, int16_t power, int16_t pitch);

// -1 when the list cannot be opened, -2 when the output cannot be created,
// else 0. A row whose wave cannot be read is skipped; one whose label file
// cannot be read gives the -100.00 line. Leaves the first tier freed and
// current.
int BatchLongTermPower(BatchJob& job);

// The target amplitude of a normalisation list's first line: up to 128 gives
// 128, from 32768 on 32767.
int NormalizationTarget(int written);

// -1 when the list cannot be opened, else 0. A wave that cannot be read is
// skipped. Record 0 holds no signal afterwards.
int NormalizeWaveList(BatchJob& job);

// The file name of a segment wave, "<text1>-<text2>-<label1>.wav". In each
// part '/', '\\' and control characters become '_' (the second byte of a
// Shift_JIS character stays as it is), so the name stays inside its folder.
std::string SegmentWaveName(std::string_view text1, std::string_view text2,
                            std::string_view label1);

// Writes each segment of the current tier as samples (int)(ti x rate) ..
// (int)(tf x rate), cut to the signal, into rec's folder + base name + "/"
// (created), and with face landmarks loaded (rec.options.avBlock) a
// "<base>-<ti>-<tf>-face.txt" beside each. Segments with equal names
// overwrite each other; a file that cannot be created is skipped.
void SaveSegmentWavs(FeatExtr& rec);

}  // namespace kelvora
