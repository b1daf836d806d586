// Helpers shared by the fuzz targets: the input as an open stream, or as a file
// in the process's private temporary folder, for readers that take a path.
//
//   std::FILE* in = fuzz::Stream(data, size);       // the reader closes it
//   std::string path = fuzz::AsFile("in.wav", data, size);
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/temp_folder.h"

namespace kelvora::fuzz {

// A read-only stream over the input (an empty input reads as an empty file).
inline std::FILE* Stream(const uint8_t* data, size_t size) {
    if (size == 0) return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

// Writes the input as `name` in a folder of this process's own and returns the path.
inline std::string AsFile(std::string_view name, const uint8_t* data, size_t size) {
    static const kelvora::testing::TempFolder folder;
    return folder.Write(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

// Stops the run on a broken invariant (nullptr: none).
inline void Check(const char* target, const char* broken) {
    if (broken != nullptr) {
        std::fprintf(stderr, "%s: %s\n", target, broken);
        std::abort();
    }
}

}  // namespace kelvora::fuzz
