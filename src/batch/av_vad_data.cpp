#include "batch/av_vad_data.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/batch_lists.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kSamplesPerFactor = 160;  // an audio frame is 160·k samples
constexpr int kSpareEntries = 10;       // every array has this many entries beyond its lines
constexpr size_t kFaceFieldMax = 63;    // characters of a "-face.txt" field

// Reads the pieces of a side file in order; false when it cannot be opened.
template <class F>
bool ForEachLine(const std::string& path, F&& f) {
    ListLineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    while (in.NextPiece(line)) f(line);
    return true;
}

// Lines of a side file; -1 when it cannot be opened.
int CountLines(const std::string& path) {
    int n = 0;
    return ForEachLine(path, [&n](const std::string&) { ++n; }) ? n : -1;
}

// An integer field; out-of-range values are held at the ends of int.
int ToInt(const std::string& field) {
    const long v = std::strtol(field.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

float ToFloat(const std::string& field) {
    return std::strtof(field.c_str(), nullptr);
}

bool HoldsTwoIntegers(const std::string& line) {
    int a = 0, b = 0;
    return std::sscanf(line.c_str(), "%d %d", &a, &b) == 2;
}

// The tab-separated fields of a "-face.txt" line, each cut at 63 characters.
std::vector<std::string> FaceFields(const std::string& line) {
    std::vector<std::string> fields = SplitTabRow(line);
    for (std::string& f : fields)
        if (f.size() > kFaceFieldMax) f.resize(kFaceFieldMax);
    return fields;
}

void ReleaseBlock(AudioVisualBlock& av) {
    av = AudioVisualBlock();
}

// Step: the signal. False when "-audio.raw" cannot be opened (the record
// keeps its signal then).
bool ReadAudioRaw(FeatExtr& rec, const std::string& path, int k) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    std::fseek(in, 0, SEEK_END);
    const long bytes = std::ftell(in);
    const int total = bytes > 0 ? static_cast<int>(bytes / 2) : 0;
    rec.nstotal = total;
    ResizeSignalBuffers(rec, total + kSpareEntries);
    // The first 160·k samples precede the first audio frame; the rest is read
    // to the end of the file.
    const int skip = std::min(total, kSamplesPerFactor * k);
    std::fseek(in, 2L * skip, SEEK_SET);
    std::vector<unsigned char> raw(2 * static_cast<size_t>(total - skip));
    const size_t got = std::fread(raw.data(), 2, total - skip, in);
    std::fclose(in);
    for (size_t i = 0; i < got; ++i)
        rec.samples[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    rec.nChannels = 1;
    return true;
}

void ReadAudioFrames(AudioVisualBlock& av, const std::string& path, int frames) {
    av.audioValue.assign(frames + kSpareEntries, 0);
    av.audioTime.assign(frames + kSpareEntries, 0);
    size_t i = 0;
    ForEachLine(path, [&](const std::string& line) {
        if (i >= av.audioTime.size()) return;
        std::sscanf(line.c_str(), "%d %d", &av.audioValue[i], &av.audioTime[i]);
        ++i;
    });
}

bool ReadFaceFrames(AudioVisualBlock& av, const std::string& path) {
    const int count = CountLines(path);
    if (count < 0) return false;
    av.faceCount = count;
    const size_t size = static_cast<size_t>(count) + kSpareEntries;
    av.faceTime.assign(size, 0);
    av.lipHeight.assign(size, -1.0f);
    for (int p = 0; p < kAvFacePoints; ++p) {
        av.facePointX[p].assign(size, -1);
        av.facePointY[p].assign(size, -1);
    }
    size_t i = 0;
    ForEachLine(path, [&](const std::string& line) {
        if (i >= size) return;
        const std::vector<std::string> f = FaceFields(line);
        av.faceTime[i] = ToInt(f[0]);
        if (f.size() > 1) av.lipHeight[i] = ToFloat(f[1]);
        for (int p = 0; p < kAvFacePoints && 3 + 2 * static_cast<size_t>(p) < f.size(); ++p) {
            av.facePointX[p][i] = static_cast<int16_t>(ToInt(f[2 + 2 * p]));
            av.facePointY[p][i] = static_cast<int16_t>(ToInt(f[3 + 2 * p]));
        }
        ++i;
    });
    return true;
}

// The first number of each line, up to the array's size.
bool ReadFirstNumbers(std::vector<float>& values, const std::string& path, int faceCount) {
    std::vector<float> read(static_cast<size_t>(faceCount) + kSpareEntries, 0.0f);
    size_t i = 0;
    const bool opened = ForEachLine(path, [&](const std::string& line) {
        if (i < read.size()) read[i++] = ToFloat(line);
    });
    if (opened) values = std::move(read);
    return opened;
}

// 1 for each line whose first token is an integer other than 0.
bool ReadFlags(std::vector<uint8_t>& flags, const std::string& path, int faceCount) {
    std::vector<uint8_t> read(static_cast<size_t>(faceCount) + kSpareEntries, 0);
    size_t i = 0;
    const bool opened = ForEachLine(path, [&](const std::string& line) {
        if (i < read.size()) read[i++] = ToInt(FirstToken(line)) != 0 ? 1 : 0;
    });
    if (opened) flags = std::move(read);
    return opened;
}

// The face files in order; false at the first that is missing.
bool ReadFaceFiles(AudioVisualBlock& av, const std::string& base) {
    return ReadFaceFrames(av, base + "-face.txt") &&
           ReadFirstNumbers(av.lipDelta, base + "-delta.txt", av.faceCount) &&
           ReadFirstNumbers(av.lipDeltaSmooth, base + "-smooth.txt", av.faceCount) &&
           ReadFlags(av.rawVadFlag, base + "-vadraw.txt", av.faceCount) &&
           ReadFlags(av.videoVadFlag, base + "-vadvideo.txt", av.faceCount);
}

// The voice-activity segments into the first tier, which becomes the only
// tier in use; the exporter's closing row that ends at 0 is dropped.
void ReadVoiceActivityTier(const std::string& path, const FeatExtr& rec) {
    LabelTier& tier = labelTiers[0];
    if (tier.ReadLabelFile(path, 0, 0.0) != 0) return;
    const int last = tier.nLabels - 1;
    if (last >= 0 && tier.tf[last] == 0.0f) --tier.nLabels;
    tier.labelFolder = CutSjisCopy(rec.wavDir, kLabelFolderMax);
    curLabelTier = 0;
    nLabelTiers = 1;
}

}  // namespace

int AvFrameFactor(const std::string& path) {
    ListLineReader in;
    if (!in.Open(path)) return 0;
    int k = 0;
    std::string line;
    while (in.NextPiece(line)) {
        if (k > 0 && HoldsTwoIntegers(line)) break;
        ++k;
    }
    return k;
}

void OpenAvVadData(std::string& base) {
    FeatExtr& rec = myFeatExtr[0];
    AudioVisualBlock& av = rec.options.avBlock;
    nLabelTiers = 0;
    ReleaseBlock(av);

    // Without a usable "-vad.txt" the frames are 160 samples long.
    const int k = std::max(1, AvFrameFactor(base + "-vad.txt"));
    ReadAudioRaw(rec, base + "-audio.raw", k);
    rec.nframes = rec.nstotal / (kSamplesPerFactor * k);
    ReadAudioFrames(av, base + "-audio.txt", rec.nframes);
    if (!ReadFaceFiles(av, base)) return;

    base += "-vad.ctr";
    ReadVoiceActivityTier(base, rec);
    if (rec.frameshift > 0) rec.nframes = rec.nstotal / rec.frameshift + 1;
}

}  // namespace kelvora
