// A real-executable run over a 10 s dated recording, "data/rec1/20240102-101500-000.wav"
// (a 300 Hz sine stamped 10:15:00), and the pointer positions of times in its
// waveform, from a dump of the opened window.
//
//   const std::string wav = MakeDatedRecording(program);
//   ... run "... dump dump.txt" ...
//   const WaveformClicks clicks = WaveformClicksOf(TempFolder::Read(program / "dump.txt"));
//   script += "click " + clicks.At(2.0) + "\n";
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "vowel_recording_fixture.h"

namespace kelvora::testing {

constexpr double kDatedRecordingSeconds = 10.0;

// Writes the configuration (no parameter loading) and the recording; its
// path, or "" when sox failed.
inline std::string MakeDatedRecording(const ProgramCopy& program) {
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    std::filesystem::create_directories(program / "tmp");
    std::filesystem::create_directories(program / "data/rec1");
    const std::string recording = program / "data/rec1/20240102-101500-000.wav";
    const std::string sox = "sox -n -r 16000 -b 16 '" + recording + "' synth 10 sine 300";
    return std::system(sox.c_str()) == 0 ? recording : std::string();
}

// Client positions inside the waveform of the whole recording shown.
struct WaveformClicks {
    gdi::Rect box;        // the waveform's box (control 1603)
    DumpedColumn panels;  // the panels' columns
    int y = 0;            // a row inside the waveform
    bool ok = false;
    // "x y" just after `seconds`.
    std::string At(double seconds) const {
        const int x =
            panels.left +
            static_cast<int>(std::ceil(panels.width * (seconds + 0.01) / kDatedRecordingSeconds));
        return std::to_string(x) + " " + std::to_string(y);
    }
};

inline WaveformClicks WaveformClicksOf(const std::string& dump) {
    WaveformClicks c;
    c.box = DumpedRect(dump, 1603);
    c.panels = DumpedPanels(dump);
    c.y = c.box.top - 1 + 40;
    c.ok = !c.box.IsEmpty() && c.panels.width > 0;
    return c;
}

}  // namespace kelvora::testing
