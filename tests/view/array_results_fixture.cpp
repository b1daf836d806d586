/*
 * Fills a loaded array with predictable localisation results and stores them as a source table and
 * a text spectrogram, so that tests can read them back.
 */
#include "view/array_results_fixture.h"

#include <algorithm>
#include <cstdint>

#include "array/core/mic_array.h"
#include "array/files/soundloc_files.h"

namespace kelvora::testing {

int WriteStoredArrayResults(int k, const std::string& paramDir, const std::vector<int>& counts) {
    MicArray& a = myMicArray[k];
    // Counts beyond the array's blocks are ignored; with fewer counts, later blocks keep their old
    // values.
    const int blocks = static_cast<int>(std::min(counts.size(), a.sourceCount.size()));
    for (int b = 0; b < blocks; ++b) {
        a.sourceCount[b] = counts[b];
        for (int s = 0; s < counts[b]; ++s) {
            a.azimuth[b][s] = static_cast<int16_t>(100 * b + 10 * s);
            a.elevation[b][s] = 300;
            a.range[b][s] = 0;
            a.power[b][s] = static_cast<int16_t>(500 + b);
        }
    }
    // The folders come first, since both writers below put their files there.
    MakeResultFolders(a, paramDir, a.recordingName);
    if (WriteSoundLocFile(a, blocks) != 0) return -1;
    ResultFile music;
    if (OpenMusicSpectrogramFile(a, music, a.baseName, SpectrogramFormat::kText) != 0) return -1;
    WriteMusicSpectrumHeader(a, music.get(), SpectrogramFormat::kText);
    for (int b = 0; b < blocks; ++b)
        WriteMusicSpectrumRow(a, music.get(), b, SpectrogramFormat::kText);
    return 0;
}

}  // namespace kelvora::testing
