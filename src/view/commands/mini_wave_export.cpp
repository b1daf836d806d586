// "Save mini wave files": one small wave per segment of the current tier, cut
// from the first signal's own wave file and named after the segment's file
// base and times, in record 0's wave-output folder.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/c_file.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/wave_file.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

namespace fs = std::filesystem;

constexpr char kFullWidthHash[] = "\x81\x94";  // "＃" in Shift_JIS
constexpr long kFirstDataScan = 36;            // where the search for "data" begins

// What the copy needs of the source: its channel count and rate, and where
// its samples begin (-1 when no "data" tag was found before the end).
struct SourceLayout {
    int channels = 1;
    int rate = 16000;
    long dataOffset = -1;
};

uint32_t LittleEndian(const unsigned char* b, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

// The channel count at byte 22, the rate at byte 24, and where the samples
// after the first "data" tag from offset 36 on begin.
SourceLayout ReadSourceLayout(std::FILE* f) {
    SourceLayout s;
    unsigned char head[28];
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, f) != sizeof head)
        return s;
    s.channels = static_cast<int>(LittleEndian(head + 22, 2));
    s.rate = static_cast<int>(LittleEndian(head + 24, 4));
    s.dataOffset = static_cast<long>(FindDataSamples(f, kFirstDataScan));
    return s;
}

// Samples first..last (both included) of the source's first channel; fewer
// when the file ends before.
std::vector<int16_t> CopyFirstChannel(std::FILE* f, const SourceLayout& s, long first, long last) {
    std::vector<int16_t> out;
    if (last < first || s.channels < 1) return out;
    const long frameBytes = 2L * s.channels;
    if (std::fseek(f, s.dataOffset + frameBytes * first, SEEK_SET) != 0) return out;
    std::vector<unsigned char> frame(static_cast<size_t>(frameBytes));
    for (long i = first; i <= last; ++i) {
        if (std::fread(frame.data(), 1, frame.size(), f) != frame.size()) break;
        out.push_back(static_cast<int16_t>(LittleEndian(frame.data(), 2)));
    }
    return out;
}

// Sample index of a segment time: t x fs in single precision, halves away
// from zero.
long SampleOf(float t, float fs) {
    return std::lround(t * fs);
}

// `target` lies inside `folder` once both are normalised ("../" or an
// absolute file base would lead out of it).
bool InsideFolder(const fs::path& target, const fs::path& folder) {
    const fs::path base = folder.empty() ? fs::path(".") : folder;
    const fs::path rel = target.lexically_normal().lexically_relative(base.lexically_normal());
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

bool IsCommentText(const std::string& text) {
    return (!text.empty() && text[0] == '#') || text == kFullWidthHash;
}

bool WriteHeader(std::FILE* f, int rate, uint32_t dataBytes) {
    uint8_t bytes[kWaveHeaderBytes];
    EncodeWaveHeader(MakeWaveHeader(1, rate, dataBytes), bytes);
    return std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
}

}  // namespace

void OnSaveMiniWaveFiles(CKelvoraView&) {
    const DisplayRecord rec = ShownRecord(0);
    if (nLabelTiers <= 0 || rec.nChannels <= 0) return;
    if (curLabelTier < 0 || curLabelTier >= kLabelTierCount) return;
    const LabelTier& tier = labelTiers[curLabelTier];
    const std::string source = rec.wavDir + rec.wavBase + ".wav";
    for (int i = 0; i < tier.nLabels; ++i) {
        if (tier.text1[i].empty()) continue;
        char ti[400], tf[400];  // room for any float
        std::snprintf(ti, sizeof ti, "%.4f", tier.ti[i]);
        std::snprintf(tf, sizeof tf, "%.4f", tier.tf[i]);

        dlgFilePath = source;
        CFile in(std::fopen(source.c_str(), "rb"));
        if (!in) {
            // Every segment reads the same file: the command ends here.
            ui::MessageBox(source);
            return;
        }
        SourceLayout layout = ReadSourceLayout(in.get());
        if (layout.rate < 100) layout.rate = static_cast<int>(rec.sampfreq);
        const bool headerOnly = IsCommentText(tier.text1[i]);
        if (!headerOnly && layout.dataOffset < 0) {
            ui::MessageBox(source + " holds no wave data.");
            return;
        }
        const fs::path target =
            fs::path(rec.wavOutDir) / (tier.filebase[i] + "-" + ti + "-" + tf + ".wav");
        dlgFilePath = target.string();
        if (!InsideFolder(target, rec.wavOutDir)) {
            ui::MessageBox(dlgFilePath);
            continue;
        }
        CFile out(std::fopen(dlgFilePath.c_str(), "wb"));
        if (!out) {
            ui::MessageBox(dlgFilePath);
            continue;
        }

        const long first = std::max(SampleOf(tier.ti[i], rec.sampfreq), 0L);
        const long last = SampleOf(tier.tf[i], rec.sampfreq);
        if (headerOnly) {
            // A header alone, announcing the segment's samples.
            const long count = std::max(last - first + 1, 0L);
            WriteHeader(out.get(), layout.rate, static_cast<uint32_t>(2 * count));
            continue;
        }
        // The header tells the source's own rate and the bytes that follow it.
        const std::vector<int16_t> samples = CopyFirstChannel(in.get(), layout, first, last);
        WriteHeader(out.get(), layout.rate, static_cast<uint32_t>(2 * samples.size()));
        for (int16_t v : samples) {
            const unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF),
                                        static_cast<unsigned char>((v >> 8) & 0xFF)};
            std::fwrite(b, 1, 2, out.get());
        }
    }
    char done[64];
    std::snprintf(done, sizeof done, "%d wav files saved in ", tier.nLabels);
    ui::MessageBox(done + rec.wavOutDir + ".");
}

}  // namespace kelvora
