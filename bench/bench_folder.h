// A folder of its own under the system's temporary directory for one
// benchmark, removed with everything in it at the end; the ring of sensors
// the array benchmarks localise with, and the sound that reaches it.
//
//   kelvora::bench::BenchFolder folder;               // folder.Path() ends in '/'
//   kelvora::bench::WriteRingGeometry(folder.Dir() / "config" / "ring.txt", 8, 0.1);
//   kelvora::bench::FillRingSources(channels, 8, samples, 0.1);
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace kelvora::bench {

class BenchFolder {
  public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-bench-XXXXXX");
        if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    // The folder as text with a trailing '/'; empty when it could not be made.
    std::string Path() const { return dir_.empty() ? std::string() : dir_.string() + "/"; }

  private:
    std::filesystem::path dir_;
};

// A geometry file "ring" of `sensors` sensors evenly spaced on a circle of
// `radius` m in the horizontal plane; its folder is made when missing.
inline void WriteRingGeometry(const std::filesystem::path& file, int sensors, double radius) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream geometry(file);
    geometry << "ring\n" << sensors << "\n";
    for (int m = 0; m < sensors; ++m) {
        const double a = 2.0 * std::numbers::pi * m / sensors;
        geometry << radius * std::cos(a) << " " << radius * std::sin(a) << " 0\n";
    }
}

// Two white-noise sources (azimuth 60 and 200 degrees, elevation 30) arriving
// at each sensor of the ring of `radius` m with the nearest whole-sample
// delay, plus low independent noise: the first `samples` samples of the first
// `sensors` channels.
inline void FillRingSources(std::vector<std::vector<int16_t>>& channels, int sensors, int samples,
                            double radius) {
    std::mt19937 rng(7);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<std::vector<double>> sources(2, std::vector<double>(samples + 64));
    for (auto& s : sources)
        for (double& v : s) v = 3000.0 * gauss(rng);
    const double azimuths[2] = {60.0, 200.0};
    const double elevation = 30.0 * std::numbers::pi / 180.0;
    for (int m = 0; m < sensors; ++m) {
        const double sensorAngle = 2.0 * std::numbers::pi * m / sensors;
        for (int i = 0; i < samples; ++i) {
            double v = 30.0 * gauss(rng);
            for (int s = 0; s < 2; ++s) {
                const double az = azimuths[s] * std::numbers::pi / 180.0;
                const double lead =
                    radius * std::cos(elevation) * std::cos(az - sensorAngle) / 340.0 * 16000.0;
                v += sources[s][i + 32 + static_cast<int>(std::lround(lead))];
            }
            channels[m][i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
        }
    }
}

}  // namespace kelvora::bench
