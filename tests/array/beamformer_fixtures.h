// Beamformers set up from settings and geometries written into a test's
// temporary folder, and input rings attached to them.
#pragma once

#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "array/core/beamformer.h"
#include "array_fixtures.h"
#include "array_signal_generator.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

// Element (i, j), counted from 0, of a complex matrix such as a correlation
// matrix of the beamformer (whose rows and columns count from 1).
inline std::complex<double> MatrixElement(const linalg::Matrix& m, int i, int j) {
    return {m.re[i + 1][j + 1], m.im[i + 1][j + 1]};
}

// A sensor geometry file's text for the given positions.
inline std::string GeometryText(const std::string& name,
                                const std::vector<SensorPosition>& sensors) {
    std::string text = name + "\n" + std::to_string(sensors.size()) + "\n";
    for (const SensorPosition& p : sensors) {
        char line[96];
        std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", p[0], p[1], p[2]);
        text += line;
    }
    return text;
}

// A beamformer whose settings (`keys` plus "[sensor geometry]" naming the
// geometry of `sensors`) lie in the config folder of `tmp`, set up with rings
// of `ringLength` samples.
inline std::unique_ptr<Beamformer> MakeBeamformer(
    const TempFolder& tmp, const std::vector<SensorPosition>& sensors,
    std::vector<std::pair<std::string, std::string>> keys, int ringLength) {
    tmp.Write("config/geometry.txt", GeometryText("test", sensors));
    keys.insert(keys.begin(), {"[sensor geometry]", "geometry.txt"});
    tmp.Write("config/config-soundseparation.txt", SettingsText(keys));
    auto b = std::make_unique<Beamformer>();
    b->folder = tmp.Path();
    b->ringLength = ringLength;
    b->InitSoundSeparation();
    return b;
}

// Attaches the rings as inputs 0 .. n-1, all enabled.
inline void AttachInputs(Beamformer& b, const std::vector<std::vector<int16_t>>& rings) {
    for (size_t c = 0; c < rings.size(); ++c) {
        b.inputs[c] = rings[c].data();
        b.inputEnabled[c] = 1;
    }
}

// Cuts, analyses and applies every frame position from `first` up to `last`,
// into the beamformer's output ring.
inline void RunFrames(Beamformer& b, int first, int last, int noiseMode = 0, float gain = 1.0f) {
    for (int p = first; p < last; p += b.frameShift) {
        b.CutArrayFrames(p, b.N_sensors);
        b.AnalyzeArrayBlock(p, noiseMode, 0);
        b.ApplyBeamformer(p, b.outRing.data(), gain);
    }
}

}  // namespace kelvora::testing
