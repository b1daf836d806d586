// The recorder block format: a 16-channel recording in one file of 512-byte
// blocks. Each block is a 32-byte header (skipped) and 15 frames of 16
// little-endian 16-bit words; word position p of a frame belongs to channel
// kRecorderWordChannel[p]. The recorder passes its blocks through a ring of four,
// so file block b holds the frames of output block b + 3: every channel starts
// with 45 zero samples and the last three blocks of the file are not used.
//
//   long long size = sys::FileSize(path);
//   std::vector<std::vector<int16_t>> ch(16, std::vector<int16_t>(RecorderSampleCount(size)));
//   if (ReadRecorderBlocks(path, ch) != 0) ... cannot be opened ...
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

constexpr int kRecorderChannels = 16;
constexpr int kRecorderBlockBytes = 512;
constexpr int kRecorderHeaderBytes = 32;
constexpr int kRecorderFramesPerBlock = 15;
constexpr int kRecorderRingDelay = 3;  // blocks between the file and the output

// Channel of each word position of a frame.
constexpr std::array<int, kRecorderChannels> kRecorderWordChannel = {4,  0, 5,  1, 6,  2,  7,  3,
                                                                     12, 8, 13, 9, 14, 10, 15, 11};

// Samples per channel of a block file of `fileSize` bytes: whole blocks x 15.
int RecorderSampleCount(long long fileSize);

// Reads the file's blocks into `channels` (16 vectors, zero-filled by the
// caller); samples beyond a channel's length are dropped. 0, or -1 when the
// file cannot be opened or fewer than 16 channels are given (nothing written).
int ReadRecorderBlocks(const std::string& path, std::vector<std::vector<int16_t>>& channels);

}  // namespace kelvora
