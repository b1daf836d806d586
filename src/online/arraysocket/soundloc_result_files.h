// The result files that the array engine's localisation result saver writes
// while a recording runs: "<file base>-soundloc.txt" in the array's soundloc
// result folder and "<file base>-musicspectrogram.txt" or ".bin" in its MUSIC
// folder, renewed with the recording's periods. The formats are those of
// array/files/soundloc_files.h; this file decides when a new pair begins and
// writes each finished block into the open pair.
//
//   MakeResultFolders(a, paramDir, resultName);
//   SoundLocResultFiles files;
//   ... per finished block n while recording:
//   if (ResultFilesDue(files, saveInterval, a.BLOCK_LENGTH, sampleRate, fileBase))
//       OpenResultFiles(a, files, fileBase, paramFormat);
//   WriteResultBlock(a, files, n);
//   ... at the end of the connection: CloseResultFiles(files);
#pragma once

#include <string>

#include "array/files/soundloc_files.h"

namespace kelvora {

struct MicArray;

// The saver's open pair and its period.
struct SoundLocResultFiles {
    ResultFile table;        // "-soundloc.txt"; null when closed or not openable
    ResultFile spectrogram;  // "-musicspectrogram.txt" / ".bin"
    SpectrogramFormat format = SpectrogramFormat::kText;
    int blocksWritten = 0;  // blocks written since the pair was opened
    std::string lastBase;   // the file base the pair was opened under
};

// The name of the array's result folders: its array number "%d" when above 0,
// else empty.
std::string ResultName(int arrayNumber);

// Whether a new pair must begin before the next block: none is open; or the
// save interval (ms) is above 0 and the blocks written cover it
// (count x blockLength >= interval / 1000 x sampleRate); or the interval is -1
// and the recording's file base differs from the one the pair was opened under.
bool ResultFilesDue(const SoundLocResultFiles& files, int saveIntervalMs, int blockLength,
                    double sampleRate, const std::string& fileBase);

// Closes the open pair, takes `fileBase` as the array's base name, opens the
// soundloc table and, for paramFormat 2 ("txt") or 1 ("bin"), the spectrogram
// with its header, and restarts the block count. A file that cannot be opened
// stays closed. 0 when the table is open, else -1.
int OpenResultFiles(MicArray& a, SoundLocResultFiles& files, const std::string& fileBase,
                    int paramFormat);

// Writes result row `block` into the open files: its sources, timed from the
// start of the pair (matching the recording's audio of the same file base),
// and its spectrogram row. Counts the block.
void WriteResultBlock(MicArray& a, SoundLocResultFiles& files, int block);

// Closes both files; the next block opens a new pair.
void CloseResultFiles(SoundLocResultFiles& files);

}  // namespace kelvora
