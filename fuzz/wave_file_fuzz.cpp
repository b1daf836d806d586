// Feeds arbitrary bytes to the wave readers: the header inspection and the
// sample reads over the bytes as a stream, and the analysis record's reader over
// the bytes as a file, once as the main signal and once as the second. Stops on
// a layout that points outside the file or a record whose sample count does not
// fit its vectors.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "fuzz_input.h"
#include "speechfiles/wave_file.h"

namespace {

using kelvora::fuzz::Check;

const char* BrokenLayout(const kelvora::WaveLayout& w, size_t size) {
    long long bytes = static_cast<long long>(size);
    if (w.dataOffset < 0 || w.dataOffset > bytes) return "data offset outside the file";
    if (w.fileFrames < 0 || w.dataOffset + w.fileFrames * w.blockAlign > bytes)
        return "more frames than bytes";
    if (w.channels < 1 || w.channels > 2 || w.blockAlign != 2 * w.channels) return "frame layout";
    return nullptr;
}

const char* BrokenRecord(const kelvora::FeatExtr& r) {
    if (r.nstotal < 0) return "negative sample count";
    if (r.nChannels > 0 && static_cast<long long>(r.samples.size()) < r.nstotal)
        return "count beyond the samples";
    if (r.nChannels == 2 && static_cast<long long>(r.samples2.size()) < r.nstotal)
        return "count beyond the second channel";
    return nullptr;
}

void InspectAndRead(const uint8_t* data, size_t size) {
    std::FILE* f = kelvora::fuzz::Stream(data, size);
    if (f == nullptr) return;
    kelvora::WaveLayout w;
    if (kelvora::InspectWave(f, static_cast<long long>(size), w) == 0) {
        Check("wave_file_fuzz", BrokenLayout(w, size));
        size_t frames = static_cast<size_t>(w.fileFrames);
        std::vector<int16_t> left(frames), right(frames), interleave;
        if (w.channels == 1) {
            kelvora::ReadSamples(f, w.dataOffset, left.data(), frames, w.bigEndian);
        } else {
            kelvora::ReadStereoFrames(f, w.dataOffset, left.data(), right.data(), frames,
                                      interleave);
        }
    }
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InspectAndRead(data, size);

    // Reading as the main signal replaces what an earlier input left in the record.
    static const auto record = [] {
        auto r = std::make_unique<kelvora::FeatExtr>();
        kelvora::InitFeatExtr(*r);
        return r;
    }();
    kelvora::FeatExtr& r = *record;
    std::string path = kelvora::fuzz::AsFile("in.wav", data, size);
    if (r.ReadWaveFile(path, false, 0) == 0) Check("wave_file_fuzz", BrokenRecord(r));
    if (r.ReadWaveFile(path, true, 0) == 0) Check("wave_file_fuzz", BrokenRecord(r));
    return 0;
}
