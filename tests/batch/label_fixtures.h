// Label files for the batch tests, written in code through the tier writer,
// and read back:
//
//   WriteLabelFile(tmp / "a.ctr", {{1.5f, 1.8f, "hai"}, {2.0f, 2.5f, "iie"}});
//   std::vector<Segment> back = ReadSegments(tmp / "a-ipu.ctr");
//   SharedRecordsGuard guard;   // tiers and record 0 put back at the end
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "speechfiles/label_tier.h"

namespace kelvora::testing {

struct Segment {
    float ti = 0.0f;
    float tf = 0.0f;
    std::string text;
    std::string label1 = {};  // further label columns stay empty
};

// Writes the segments as a ".ctr" file (no feature columns), making its
// folder, and returns its path.
inline std::string WriteLabelFile(std::string path, const std::vector<Segment>& segments) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    LabelTier tier;
    tier.CreateNew("fixture", "filebase", 0.0, static_cast<int>(segments.size()) + 2);
    for (const Segment& s : segments) {
        const int i = tier.nLabels;
        tier.InsertLabel(s.ti, s.tf, i, "fixture");
        tier.text1[i] = s.text;
        tier.labelColumns[i][1] = s.label1;
    }
    EXPECT_EQ(tier.WriteCtrFile(path, 0, 0), 0) << path;
    return path;
}

// The segments of a label file as the reader gives them; empty when it cannot
// be read.
inline std::vector<Segment> ReadSegments(const std::string& path) {
    LabelTier tier;
    std::vector<Segment> segments;
    if (tier.ReadLabelFile(path, 0, 0.0) != 0) return segments;
    for (int i = 0; i < tier.nLabels; ++i)
        segments.push_back({tier.ti[i], tier.tf[i], tier.text1[i], tier.labelColumns[i][1]});
    return segments;
}

// Puts the shared records a job fills back as a test found them: no tiers in
// use, the first two tiers empty, and record 0's signal size and
// audio-visual block.
class SharedRecordsGuard {
  public:
    SharedRecordsGuard()
        : nstotal_(myFeatExtr[0].nstotal),
          nframes_(myFeatExtr[0].nframes),
          nChannels_(myFeatExtr[0].nChannels),
          wavDir_(myFeatExtr[0].wavDir) {}
    ~SharedRecordsGuard() {
        FeatExtr& rec = myFeatExtr[0];
        rec.nstotal = nstotal_;
        rec.nframes = nframes_;
        rec.nChannels = nChannels_;
        rec.wavDir = wavDir_;
        rec.options.avBlock = AudioVisualBlock();
        nLabelTiers = curLabelTier = 0;
        labelTiers[0].Free();
        labelTiers[1].Free();
    }
    SharedRecordsGuard(const SharedRecordsGuard&) = delete;
    SharedRecordsGuard& operator=(const SharedRecordsGuard&) = delete;

  private:
    int nstotal_, nframes_, nChannels_;
    std::string wavDir_;
};

inline bool operator==(const Segment& a, const Segment& b) {
    // Times go through the file's decimal columns.
    return std::abs(a.ti - b.ti) < 1e-4f && std::abs(a.tf - b.tf) < 1e-4f && a.text == b.text &&
           a.label1 == b.label1;
}

inline void PrintTo(const Segment& s, std::ostream* os) {
    *os << "{" << s.ti << ", " << s.tf << ", \"" << s.text << "\", \"" << s.label1 << "\"}";
}

}  // namespace kelvora::testing
