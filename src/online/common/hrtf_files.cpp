/*
 * Fills the response tables slot by slot: the default is written first and the file's samples are
 * laid over it, so a missing or rejected file leaves the default in place. The header decides
 * where the samples start and how many there are.
 */
#include "online/common/hrtf_files.h"

#include <algorithm>
#include <cstdio>

#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

constexpr int kElevation = 0;  // the set holds the horizontal plane only

// The sample count of an opened file: (length - offset) / block alignment
// with a header, length / 2 without; -1 for a file that is not 16-bit mono.
long long ResponseLength(std::FILE* f, long long length, const std::string& path,
                         long long& offset) {
    WaveHeader h;
    offset = ReadWaveHeader(f, h);
    if (offset < 0) {
        std::fprintf(stderr, "[HrtfSet] %s: broken wave header; skipped\n", path.c_str());
        return -1;
    }
    // Offset 0 means no header, so the whole file counts as 16-bit samples: 1024 bytes give 512.
    if (offset == 0) return length / 2;
    if (h.blockAlign != 2) {
        std::fprintf(stderr, "[HrtfSet] %s: block alignment %d, 16-bit mono expected; skipped\n",
                     path.c_str(), h.blockAlign);
        return -1;
    }
    // With 1068 bytes and data from offset 44, (1068 - 44) / 2 gives 512 samples.
    return (length - offset) / h.blockAlign;
}

}  // namespace

std::string HrtfFilePath(const std::string& programDir, HrtfEar ear, int elevation, int azimuth) {
    char name[96];
    // The left ear at elevation 0 and azimuth 5 gives "hrtf/wav/16k/elev0/L0e005a.wav".
    std::snprintf(name, sizeof name, "hrtf/wav/16k/elev%d/%c%de%03da.wav", elevation,
                  ear == HrtfEar::kLeft ? 'L' : 'R', elevation, azimuth);
    return programDir + name;
}

int ReadHrtfResponse(const std::string& path, int16_t* slot) {
    InputFile in;
    if (!in.Open(path)) return -1;
    long long offset = 0;
    const long long count = ResponseLength(in.get(), in.Length(), path, offset);
    if (count < 0) return -1;
    // Capped before the read, so a file longer than a slot cannot write past its end.
    const auto wanted = static_cast<size_t>(std::min<long long>(count, HrtfSet::kSlotSamples));
    return static_cast<int>(ReadSamples(in.get(), offset, slot, wanted, false));
}

void LoadHrtfFiles(HrtfSet& set, const std::string& programDir, HrtfDefault fallback) {
    for (int k = 0; k < HrtfSet::kSlots; ++k) {
        const int azimuth = k * HrtfSet::kAzimuthStep;
        // Must come before the read: a file shorter than the slot keeps the default's samples
        // after its own.
        SetHrtfDefault(set.right[k], fallback);
        ReadHrtfResponse(HrtfFilePath(programDir, HrtfEar::kRight, kElevation, azimuth),
                         set.right[k]);
        SetHrtfDefault(set.left[k], fallback);
        ReadHrtfResponse(HrtfFilePath(programDir, HrtfEar::kLeft, kElevation, azimuth),
                         set.left[k]);
    }
}

}  // namespace kelvora
