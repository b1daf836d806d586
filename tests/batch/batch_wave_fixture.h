// Recordings for the batch-tool tests: tones made with sox at test time, and
// the samples of a wave file read back for comparison.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/wave_file.h"
#include "support/current_folder.h"

namespace kelvora::testing {

// Writes `seconds` of a sine of `hz` at 16 kHz, 16 bits, `channels` channels,
// to `path` (its folder is created); false when sox fails.
inline bool MakeTone(const std::string& path, double seconds, int hz, int channels = 1,
                     int rate = 16000) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string cmd = "sox -n -r " + std::to_string(rate) + " -b 16 -c " +
                            std::to_string(channels) + " '" + path + "' synth " +
                            std::to_string(seconds) + " sine " + std::to_string(hz) +
                            " vol 0.5 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// The samples of a wave file (its first channel); empty when it cannot be read.
inline std::vector<int16_t> WaveSamples(const std::string& path, int* rate = nullptr,
                                        int* channels = nullptr) {
    InputFile in;
    if (!in.Open(path)) return {};
    WaveLayout w;
    if (InspectWave(in.get(), in.Length(), w) != 0) return {};
    if (rate != nullptr) *rate = w.rate;
    if (channels != nullptr) *channels = w.channels;
    std::vector<int16_t> v(static_cast<size_t>(w.fileFrames));
    if (w.channels == 1) {
        v.resize(ReadSamples(in.get(), w.dataOffset, v.data(), v.size(), w.bigEndian));
    } else {
        std::vector<int16_t> interleave;
        v.resize(ReadStereoFrames(in.get(), w.dataOffset, v.data(), nullptr, v.size(), interleave));
    }
    return v;
}

// Samples first..last (both included) of `v`.
inline std::vector<int16_t> Stretch(const std::vector<int16_t>& v, size_t first, size_t last) {
    if (first > last || last >= v.size()) return {};
    return std::vector<int16_t>(v.begin() + first, v.begin() + last + 1);
}

// Puts back what the wave jobs change in the shared records: analysis record
// 0's rate and geometry, signal and names, the tier counts, and the free tier
// behind those in use (a crop job's scratch tier) when it was empty.
class RecordZeroGuard {
  public:
    RecordZeroGuard()
        : rate_(myFeatExtr[0].sampfreq),
          nstotal_(myFeatExtr[0].nstotal),
          nChannels_(myFeatExtr[0].nChannels),
          samples_(myFeatExtr[0].samples),
          samples2_(myFeatExtr[0].samples2),
          residual_(myFeatExtr[0].residual),
          dir_(myFeatExtr[0].wavDir),
          base_(myFeatExtr[0].wavBase),
          ext_(myFeatExtr[0].wavExt),
          tiers_(nLabelTiers),
          current_(curLabelTier),
          scratchWasEmpty_(tiers_ >= 0 && tiers_ < kLabelTierCount &&
                           labelTiers[tiers_].nLabels == 0) {}
    ~RecordZeroGuard() {
        FeatExtr& rec = myFeatExtr[0];
        SetAnalysisGeometry(rec, rate_);
        rec.samples = samples_;
        rec.samples2 = samples2_;
        rec.residual = residual_;
        rec.nstotal = nstotal_;
        rec.nframes = 0;
        rec.nChannels = nChannels_;
        rec.wavDir = dir_;
        rec.wavBase = base_;
        rec.wavExt = ext_;
        nLabelTiers = tiers_;
        curLabelTier = current_;
        if (scratchWasEmpty_) labelTiers[tiers_].Free();
    }
    RecordZeroGuard(const RecordZeroGuard&) = delete;
    RecordZeroGuard& operator=(const RecordZeroGuard&) = delete;

  private:
    float rate_;
    int nstotal_, nChannels_;
    std::vector<int16_t> samples_, samples2_;
    ResidualSource residual_;
    std::string dir_, base_, ext_;
    int tiers_, current_;
    bool scratchWasEmpty_;
};

}  // namespace kelvora::testing
