// Feeds arbitrary bytes as a settings file to the readers of the analysis
// settings ("config-sigproc.txt", "config-vocalfry.txt", "config-breathy.txt")
// and of the noise suppressor, and stops when a value read lies outside the
// range its reader clamps to.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/record/feat_extr_config.h"
#include "dsp/noise_suppressor.h"
#include "fuzz_input.h"

namespace {

const char* BrokenSettings(const kelvora::FeatExtr& r, const kelvora::NoiseSuppressor& ns) {
    const kelvora::VocalFryConfig& c = r.vocalFryConfig;
    if (c.similarityRange < 0 || c.similarityRange > 512) return "similarity range";
    if (c.peakSearchRange < 0 || c.peakSearchRange > 200) return "peak search range";
    if (!(c.similarityThreshold >= 0.0f && c.similarityThreshold <= 1.0f))
        return "similarity threshold";
    if (!std::isfinite(r.options.voicingThreshold) || r.options.voicingThreshold < 0.0f)
        return "voicing threshold";
    if (!(ns.alpha > 0.0) || !(ns.beta > 0.0) || !(ns.gain > 0.0))
        return "noise suppressor factors";
    if (!(ns.icsAngle <= 180.0)) return "noise suppressor angle";
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each reader sets its defaults before it reads, so one reset record serves every input.
    static const auto record = [] {
        auto r = std::make_unique<kelvora::FeatExtr>();
        kelvora::InitFeatExtr(*r);
        return r;
    }();
    static const auto suppressor = std::make_unique<kelvora::NoiseSuppressor>();
    kelvora::FeatExtr& r = *record;
    std::string path = kelvora::fuzz::AsFile("config.txt", data, size);
    kelvora::ReadSigprocConfig(r, path);
    kelvora::ReadVocalFryConfig(r, path);
    kelvora::ReadBreathyConfig(r, path);
    suppressor->ReadConfig(path);
    kelvora::fuzz::Check("settings_file_fuzz", BrokenSettings(r, *suppressor));
    return 0;
}
