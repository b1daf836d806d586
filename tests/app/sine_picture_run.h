// What the tests that run the real executable and look at its spectrogram
// share: the program copy configured with its own temporary folder, no
// parameter loading and a spectrogram 200 pixels high; a sine recording made
// with sox; where, and how often, one colour stands in a picture the script
// saved.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "support/program_run.h"

namespace kelvora::testing {

inline void ConfigureSpectrogramRun(const ProgramCopy& program) {
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() +
                                                   "tmp/\n[load parameters]\n0\n"
                                                   "[panel spec]\n1\n[spec height]\n200\n");
    std::filesystem::create_directories(program / "tmp");
}

// A 200 Hz sine of `seconds` at 16 kHz; false when sox failed.
inline bool MakeSineRecording(const std::string& path, double seconds) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string sox = "sox -n -r 16000 -b 16 '" + path + "' synth " +
                            std::to_string(seconds) + " sine 200 2>/dev/null";
    return std::system(sox.c_str()) == 0;
}

// Where a picture has pixels of a colour, row by row; empty when it cannot be read.
inline std::vector<bool> MaskOf(const std::string& png, gdi::Colour colour) {
    gdi::Bitmap picture;
    if (!picture.LoadPng(png)) return {};
    std::vector<bool> mask;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) mask.push_back(picture.GetPixel(x, y) == colour);
    return mask;
}

// How many pixels of a colour a picture has; -1 when it cannot be read.
inline int PixelsOf(const std::string& png, gdi::Colour colour) {
    const std::vector<bool> mask = MaskOf(png, colour);
    if (mask.empty()) return -1;
    return static_cast<int>(std::count(mask.begin(), mask.end(), true));
}

}  // namespace kelvora::testing
