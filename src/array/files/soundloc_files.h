// The files of an array's localisation results: the source table "-soundloc.txt"
// and the MUSIC spectrogram "-musicspectrogram.txt" or ".bin", kept in result
// folders named after the settings so that results of different settings never
// mix:
//
//   <paramDir>soundloc/<geometry>-<range tag>-<NFFT>-<step>-<az min>-<az max>-<el min>-
//       <el max>-<FLOW>-<FHIH>-<fix_nos>-<max_nos>-<th_response %.1f>/<recording>/
//   <paramDir>music/<the same up to fix_nos>/<recording>/
//
// "-soundloc.txt" holds one tab-separated line per source: time (s), source slot,
// azimuth and elevation (degrees), range (m), MUSIC power (dB); the sources of a
// block are written from the last slot down. A ".bin" spectrogram is little-endian
// int16: Ndir, Ndir azimuths and Ndir elevations (0.1 degree), then per block Ndir
// values (dB x 100). The text form holds the angles in degrees on two lines and
// one line of dB values per block.
//
// An offline run writes them so:
//
//   MakeResultFolders(a, paramDir, a.recordingName);
//   ResultFile table, music;
//   OpenSoundLocFile(a, table, a.baseName);
//   OpenMusicSpectrogramFile(a, music, a.baseName, SpectrogramFormat::kBinary);
//   WriteMusicSpectrumHeader(a, music.get(), SpectrogramFormat::kBinary);
//   ... per block b: WriteSoundLocRows(a, table.get(), b, b);
//                    WriteMusicSpectrumRow(a, music.get(), b, SpectrogramFormat::kBinary);
//   table.reset(); music.reset();
//   WriteSoundLocFile(a, blocks);            // the whole table again, with its header
//
// and an opener reads them back with ReadSoundLocResults and ReadMusicSpectrogram.
// The parameter folder ("[paramdir]" of the main configuration) is passed in.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "array/core/mic_array.h"
#include "base/c_file.h"

namespace kelvora {

// An open result file, closed when it goes.
using ResultFile = CFile;

enum class SpectrogramFormat {
    kBinary = 1,  // "-musicspectrogram.bin"
    kText = 2,    // "-musicspectrogram.txt"
};

// The header line of a whole source table.
inline constexpr const char* kSoundLocHeader =
    "time (s)\tsource number\tazi(degrees)\tele(degrees)\trange(m)\tMUSIC power(dB)\n";

// The two result folders of the array's settings for `recording`, each ending with "/".
std::string SoundLocFolder(const MicArray& a, const std::string& paramDir,
                           const std::string& recording);
std::string MusicFolder(const MicArray& a, const std::string& paramDir,
                        const std::string& recording);

// Creates both folder chains level by level (failures are ignored: an existing
// folder is no error) and sets soundlocDir and musicDir. Returns 0.
int MakeResultFolders(MicArray& a, const std::string& paramDir, const std::string& recording);

// Opens soundlocDir + name + "-soundloc.txt" for writing. 0, or -1.
int OpenSoundLocFile(MicArray& a, ResultFile& file, const std::string& name);

// Writes the sources of result row r, last slot first, with the time of block t
// ("%.3f"). Returns 0 (nothing written for a row the results do not hold).
int WriteSoundLocRows(const MicArray& a, std::FILE* file, int r, int t);

// Writes soundlocDir + baseName + "-soundloc.txt" whole: the header, then blocks
// 0 .. blockCount-1 with times "%.4f". 0, or -1 when the file cannot be created.
int WriteSoundLocFile(const MicArray& a, int blockCount);

// Opens musicDir + name + "-musicspectrogram.txt" (kText) or ".bin" (kBinary)
// for writing into `file`. 0 when a file is open, -1 otherwise; another format
// value opens nothing and tells whether `file` is already open.
int OpenMusicSpectrogramFile(MicArray& a, ResultFile& file, const std::string& name,
                             SpectrogramFormat format);

// The grid's angles. Returns 0.
int WriteMusicSpectrumHeader(const MicArray& a, std::FILE* file, SpectrogramFormat format);

// Spectrogram row `row` (musicRows), its values below -9000 first raised to -9000
// in memory. Returns 0 (nothing written for a row the results do not hold).
int WriteMusicSpectrumRow(MicArray& a, std::FILE* file, int row, SpectrogramFormat format);

// Reads the array's "-soundloc.txt" from the folder of its current settings and
// recordingName into the per-block results and sets soundLocLoaded. Lines of one
// block fill its slots in order; lines before the recording or beyond a block's
// slots are skipped with a diagnostic, and the first line past the recording ends
// the reading. 0, or -1 when the file is missing.
int ReadSoundLocResults(MicArray& a, const std::string& paramDir);

// Reads the array's ".bin" spectrogram, or else its ".txt" one, into musicRows and
// sets musicLoaded (also for a spectrogram of another direction count, which is
// reported through ShowUserMessage and read anyway). A text spectrogram longer
// than the recording is reported and its rows up to the end are kept. 0, or -1
// when neither file exists.
int ReadMusicSpectrogram(MicArray& a, const std::string& paramDir);

// Removes loaded sources outside elevations 25 .. 85 degrees, then block by block
// every source with no source of the previous or next block within 7.5 degrees
// (a removal is seen by the next block). Returns 0.
int PostFilterSoundLoc(MicArray& a);

}  // namespace kelvora
