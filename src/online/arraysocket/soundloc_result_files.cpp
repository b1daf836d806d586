/*
 * Keeps one pair of localisation result files in step with the recording. ResultFilesDue decides
 * before a block whether the pair must be renewed, OpenResultFiles replaces it, and
 * WriteResultBlock adds the block. The shared blocksWritten count both times the rows and measures
 * the period, so it restarts with each pair.
 */
#include "online/arraysocket/soundloc_result_files.h"

#include "array/core/mic_array.h"

namespace kelvora {
namespace {

// "[save time interval]" -1: a period ends only when the recording renews its file base.
constexpr int kIntervalByFileBase = -1;

}  // namespace

std::string ResultName(int arrayNumber) {
    return arrayNumber > 0 ? std::to_string(arrayNumber) : std::string();
}

bool ResultFilesDue(const SoundLocResultFiles& files, int saveIntervalMs, int blockLength,
                    double sampleRate, const std::string& fileBase) {
    if (!files.table && !files.spectrogram) return true;
    if (saveIntervalMs > 0) {
        // At 16000 Hz, an interval of 60000 ms is 960000 samples, which blocks of 1600 samples
        // reach after 600 blocks.
        const double written = static_cast<double>(files.blocksWritten) * blockLength;
        return written >= saveIntervalMs / 1000.0 * sampleRate;
    }
    return saveIntervalMs == kIntervalByFileBase && fileBase != files.lastBase;
}

int OpenResultFiles(MicArray& a, SoundLocResultFiles& files, const std::string& fileBase,
                    int paramFormat) {
    CloseResultFiles(files);
    a.baseName = fileBase;
    files.lastBase = fileBase;
    files.blocksWritten = 0;
    OpenSoundLocFile(a, files.table, fileBase);
    if (paramFormat == static_cast<int>(SpectrogramFormat::kText) ||
        paramFormat == static_cast<int>(SpectrogramFormat::kBinary)) {
        files.format = static_cast<SpectrogramFormat>(paramFormat);
        if (OpenMusicSpectrogramFile(a, files.spectrogram, fileBase, files.format) == 0)
            WriteMusicSpectrumHeader(a, files.spectrogram.get(), files.format);
    }
    return files.table ? 0 : -1;
}

void WriteResultBlock(MicArray& a, SoundLocResultFiles& files, int block) {
    // The count is passed before it is raised, so the first block of a pair is written as block 0.
    WriteSoundLocRows(a, files.table.get(), block, files.blocksWritten);
    if (files.spectrogram) WriteMusicSpectrumRow(a, files.spectrogram.get(), block, files.format);
    ++files.blocksWritten;
}

void CloseResultFiles(SoundLocResultFiles& files) {
    files.table.reset();
    files.spectrogram.reset();
}

}  // namespace kelvora
