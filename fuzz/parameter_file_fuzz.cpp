// Feeds arbitrary bytes to the parameter-file reader: the first byte picks the
// file that the rest becomes ("-config.txt", or one feature family as its
// binary ".sht" or text ".txt" file), the record of 50 frames loads it, and the
// run stops on a broken record: an availability state other than absent,
// binary or text, or an LPC order outside what the tracks hold.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/files/parameter_files.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "fuzz_input.h"

namespace {

constexpr int kFrames = 50;
const char* const kFiles[] = {
    "-config.txt",  "-nacf.sht",    "-nacf.txt",   "-f0cand.sht", "-f0cand.txt",
    "-formant.sht", "-formant.txt", "-rms.sht",    "-rms.txt",    "-sbrms.sht",
    "-sbrms.txt",   "-parcor.sht",  "-parcor.txt",
};

const char* BrokenRecord(const kelvora::FeatExtr& r) {
    const kelvora::FeatExtrOptions& o = r.options;
    for (int state :
         {o.nacfState, o.f0candState, o.formantState, o.rmsState, o.sbrmsState, o.parcorState})
        if (state < 0 || state > 2) return "availability state";
    if (r.lpcorder < 1 || r.lpcorder > kelvora::kMaxLpcOrder) return "LPC order";
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // One reset record; the geometry the reader relies on is set again for each input.
    static const auto record = [] {
        auto r = std::make_unique<kelvora::FeatExtr>();
        kelvora::InitFeatExtr(*r);
        return r;
    }();
    kelvora::FeatExtr& r = *record;
    r.sampfreq = 16000.0f;
    r.frameshift = 160;
    r.lpcorder = 19;
    r.nstotal = kFrames * 160;
    r.wavBase = "rec";
    kelvora::ResizeFrameArrays(r, kFrames);

    std::string name = std::string("rec") + kFiles[data[0] % (sizeof kFiles / sizeof kFiles[0])];
    std::string path = kelvora::fuzz::AsFile(name, data + 1, size - 1);
    r.wavDir = std::filesystem::path(path).parent_path().string() + "/none/rec/";
    r.paramOutDir = std::filesystem::path(path).parent_path().string() + "/";
    LoadFrameParameters(r, "rec", kFrames - 1);
    std::filesystem::remove(path);
    kelvora::fuzz::Check("parameter_file_fuzz", BrokenRecord(r));
    return 0;
}
