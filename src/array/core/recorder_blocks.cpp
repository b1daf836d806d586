/*
 * Turns a file of fixed-size blocks into one sample vector per channel. The caller sizes the
 * vectors with RecorderSampleCount, then ReadRecorderBlocks walks the file and spreads the words
 * of each frame over the channels.
 */
#include "array/core/recorder_blocks.h"

#include <climits>
#include <cstdio>
#include <memory>

namespace kelvora {

namespace {

constexpr int kWordsPerFrame = kRecorderChannels;

// Built from single bytes, so the result does not depend on the host's byte order; bytes FF FF
// give -1.
int16_t LittleEndianWord(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

int RecorderSampleCount(long long fileSize) {
    if (fileSize <= 0) return 0;
    // Dividing first drops an incomplete last block: 1100 bytes are 2 blocks, so 30 samples.
    const long long samples = fileSize / kRecorderBlockBytes * kRecorderFramesPerBlock;
    // The cap is itself a multiple of 15, so the count still means whole blocks.
    return samples > INT_MAX ? INT_MAX / kRecorderFramesPerBlock * kRecorderFramesPerBlock
                             : static_cast<int>(samples);
}

int ReadRecorderBlocks(const std::string& path, std::vector<std::vector<int16_t>>& channels) {
    if (channels.size() < static_cast<size_t>(kRecorderChannels)) return -1;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return -1;
    unsigned char block[kRecorderBlockBytes];
    // A short read ends the loop, so a partial last block is never decoded.
    for (long long b = 0; std::fread(block, 1, sizeof block, file.get()) == sizeof block; ++b) {
        const long long firstSample = (b + kRecorderRingDelay) * kRecorderFramesPerBlock;
        const unsigned char* frame = block + kRecorderHeaderBytes;
        for (int f = 0; f < kRecorderFramesPerBlock; ++f, frame += 2 * kWordsPerFrame) {
            const long long s = firstSample + f;
            for (int p = 0; p < kWordsPerFrame; ++p) {
                std::vector<int16_t>& channel = channels[kRecorderWordChannel[p]];
                // With 10 blocks and 150 samples, file block 7 would start at sample 150, so it
                // and the later ones are dropped here.
                if (s < static_cast<long long>(channel.size()))
                    channel[static_cast<size_t>(s)] = LittleEndianWord(frame + 2 * p);
            }
        }
    }
    return 0;
}

}  // namespace kelvora
