// A folder of its own under the system's temporary directory for one
// benchmark, removed with everything in it at the end; and the ring of sensors
// the array benchmarks localise with.
//
//   kelvora::bench::BenchFolder folder;               // folder.Path() ends in '/'
//   kelvora::bench::WriteRingGeometry(folder.Dir() / "config" / "ring.txt", 8, 0.1);
#pragma once

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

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

}  // namespace kelvora::bench
