// Waves and records for the tests of the batch jobs that read recordings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora::testing {

// n samples from `first` on, one apart.
inline std::vector<int16_t> Ramp(int n, int first) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(first + i);
    return s;
}

// The bytes of a RIFF wave of 16-bit samples (interleaved for several channels).
inline std::string WaveFileBytes(const std::vector<int16_t>& samples, int channels = 1,
                                 int rate = 16000) {
    const std::string bytes = SampleBytes(samples);
    return Riff(channels, rate, static_cast<uint32_t>(bytes.size()), bytes);
}

// Left and right interleaved.
inline std::vector<int16_t> Interleave(const std::vector<int16_t>& left,
                                       const std::vector<int16_t>& right) {
    std::vector<int16_t> s;
    for (size_t i = 0; i < left.size(); ++i) {
        s.push_back(left[i]);
        s.push_back(right[i]);
    }
    return s;
}

// The 16-bit samples of a wave file written with a 44-byte header.
inline std::vector<int16_t> SamplesAfterHeader(const std::string& bytes) {
    std::vector<int16_t> s;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        s.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return s;
}

// Analysis record 0 at the rate, and every tier empty and out of use; undone
// by the destructor.
class BatchRecords {
  public:
    explicit BatchRecords(float rate = 16000.0f) {
        Clear();
        SetAnalysisGeometry(myFeatExtr[0], rate);
    }
    ~BatchRecords() { Clear(); }

  private:
    static void Clear() {
        for (LabelTier& tier : labelTiers) tier = LabelTier{};
        nLabelTiers = 0;
        curLabelTier = 0;
        myFeatExtr[0].nstotal = 0;
        myFeatExtr[0].nChannels = 0;
        myFeatExtr[0].wavBase.clear();
        myFeatExtr[0].wavDir.clear();
        myFeatExtr[0].options.avBlock = AudioVisualBlock{};
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
    }
};

}  // namespace kelvora::testing
