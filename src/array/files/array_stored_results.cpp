/*
 * Reads the stored source results and the MUSIC spectrogram of array k and reports separately
 * whether each of them was found.
 */
#include "array/core/mic_array.h"
#include "array/files/array_open.h"
#include "array/files/soundloc_files.h"

namespace kelvora {

StoredResults ReadArrayStoredResults(int k, const std::string& paramDir) {
    StoredResults found;
    MicArray& a = myMicArray[k];
    found.sources = ReadSoundLocResults(a, paramDir) == 0;
    found.music = ReadMusicSpectrogram(a, paramDir) == 0;
    return found;
}

}  // namespace kelvora
