#include "analysis/files/label_rate_conversion.h"

#include <cstdio>
#include <memory>

#include "platform/sys/line_reader.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

// Cells a plain ".ctr" row holds: the file base and the 21 label columns up
// to the listener. The reader keeps the first 17; the writer rebuilds the
// pauses, clean texts, speaker and listener from them.
constexpr int kPlainCtrCells = 22;

// True when a row of the ".ctr" file has a non-empty cell past the plain
// columns (feature or prediction columns), which a rewrite would lose.
bool HasExtraColumns(const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    while (in.ReadLine(line)) {
        size_t tab = line.find('\t');
        bool header = tab != std::string::npos && line.compare(tab + 1, 6, "ti\ttf\t") == 0;
        if (line.empty() || line[0] == '#' || header) continue;
        int cell = 0;
        bool content = false;
        for (char c : line) {
            if (c == '\t') {
                ++cell;
            } else if (cell >= kPlainCtrCells) {
                content = true;
                break;
            }
        }
        if (content) return true;
    }
    return false;
}

}  // namespace

int ChangeLabelSamplingRate(const std::string& path, int rate, float recordRate) {
    if (rate <= 0) {
        std::fprintf(stderr,
                     "Change Lab Sampling Frequency: rate %d is not positive; %s unchanged\n", rate,
                     path.c_str());
        return -1;
    }
    if (GetFileExtension(path) == ".ctr" && HasExtraColumns(path)) {
        std::fprintf(stderr,
                     "Change Lab Sampling Frequency: %s has feature columns that would be lost; "
                     "file unchanged\n",
                     path.c_str());
        return -1;
    }
    auto tier = std::make_unique<LabelTier>();
    if (tier->ReadLabelFile(path, 'L', 0.0) != 0) return -1;
    for (int i = 0; i < tier->nLabels && i < tier->capacity; ++i) {
        tier->ti[i] = tier->ti[i] / static_cast<float>(rate) * recordRate;
        tier->tf[i] = tier->tf[i] / static_cast<float>(rate) * recordRate;
        // The last-syllable times are times of the same recording.
        tier->lsti[i] = tier->lsti[i] / static_cast<float>(rate) * recordRate;
        tier->lstf[i] = tier->lstf[i] / static_cast<float>(rate) * recordRate;
    }
    std::string out = path;
    int result = tier->WriteCtrFile(out, 0, 0) == 0 ? 0 : 1;
    tier->Free();
    return result;
}

}  // namespace kelvora
