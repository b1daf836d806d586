// What the runs of the real executable on array recordings share: the
// program copy configured with its temporary and parameter folders and no
// parameter loading, a recording folder holding the eight-sensor ring
// geometry with the localisation and separation settings that name it, and
// channel waves "rec-c01.wav" ... (or of another base name) written there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "array/array_fixtures.h"
#include "platform/gdi/bitmap.h"
#include "support/program_run.h"
#include "support/wave_bytes.h"

namespace kelvora::testing {

// `recording` is relative to the program folder and ends with "/"; `more`
// settings are added to both settings files.
inline void ConfigureArrayRun(const ProgramCopy& program, const std::string& paramDir,
                              const std::string& recording,
                              std::vector<std::pair<std::string, std::string>> more = {}) {
    more.insert(more.begin(), {"[sensor geometry]", "ring8.txt"});
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() +
                                                   "tmp/\n[load parameters]\n0\n[paramdir]\n" +
                                                   paramDir + "\n");
    std::filesystem::create_directories(program / "tmp");
    program.Write(recording + "config/ring8.txt", RingGeometryText("ring8", 8, 0.1));
    for (const char* settings : {"config-soundlocalization.txt", "config-soundseparation.txt"})
        program.Write(recording + "config/" + settings, SettingsText(more));
}

// The channels as 16 kHz waves "<base>-c01.wav" ... of the recording folder.
inline void WriteArrayChannels(const ProgramCopy& program, const std::string& recording,
                               const std::vector<std::vector<int16_t>>& channels,
                               const std::string& base = "rec") {
    for (size_t c = 0; c < channels.size(); ++c) {
        char name[32];
        std::snprintf(name, sizeof name, "-c%02zu.wav", c + 1);
        const std::string bytes = SampleBytes(channels[c]);
        program.Write(recording + base + name,
                      Riff(1, 16000, static_cast<uint32_t>(bytes.size()), bytes));
    }
}

// Black pixels in the square of `reach` pixels around (x, y): the source
// panel draws a source marker as a black circle of radius 2.
inline int BlackAround(const gdi::Bitmap& picture, int x, int y, int reach = 2) {
    int n = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (picture.GetPixel(x + dx, y + dy) == gdi::Rgb(0, 0, 0)) ++n;
    return n;
}

}  // namespace kelvora::testing
