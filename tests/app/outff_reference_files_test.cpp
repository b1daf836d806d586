// "-outff" runs of two recordings, through a copy of the real executable with
// an empty config/ folder, compared value by value with the parameter files
// that the program wrote for them before its analysis was made faster
// (tests/data/outff, one gzipped tar per recording): samples/sample.wav and a
// 60 s sawtooth over noise made in code. The faster analysis computes the
// same sums in another order, so a value may differ from the stored one only
// where it lay within rounding of a boundary: by one unit of its last printed
// digit, and in a handful of values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/sawtooth_noise_wave.h"
#include "platform/sys/process.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::istringstream in(text);
    for (std::string t; in >> t;) tokens.push_back(t);
    return tokens;
}

// A token as a number with the unit of its last printed digit; false when it
// is no plain decimal number.
bool Decimal(const std::string& t, double& value, double& unit) {
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size()) return false;
    size_t dot = t.find('.');
    unit =
        dot == std::string::npos ? 1.0 : std::pow(10.0, -static_cast<double>(t.size() - dot - 1));
    return true;
}

struct Differences {
    int values = 0;
    int differing = 0;
    std::vector<std::string> beyondOneUnit;  // "file: expected -> actual", a few
};

void CompareFile(const std::string& name, const std::string& expected, const std::string& actual,
                 Differences& d) {
    std::vector<std::string> e = Tokens(expected), a = Tokens(actual);
    if (e.size() != a.size()) {
        d.beyondOneUnit.push_back(name + ": " + std::to_string(e.size()) + " values -> " +
                                  std::to_string(a.size()));
        return;
    }
    for (size_t i = 0; i < e.size(); ++i) {
        ++d.values;
        if (e[i] == a[i]) continue;
        ++d.differing;
        double ve, va, unit, unitA;
        bool numbers = Decimal(e[i], ve, unit) && Decimal(a[i], va, unitA) && unit == unitA;
        if (!numbers || std::fabs(ve - va) > unit * 1.000001) {
            if (d.beyondOneUnit.size() < 5)
                d.beyondOneUnit.push_back(name + ": " + e[i] + " -> " + a[i]);
        }
    }
}

struct Recording {
    const char* name;   // the wave's base name, which names the parameter files
    int mostDiffering;  // values allowed to differ by one unit
};

class OutffReferenceFiles : public ::testing::TestWithParam<Recording> {};

TEST_P(OutffReferenceFiles, MatchTheStoredFilesWithinOneUnitInAHandfulOfValues) {
    const Recording& rec = GetParam();
    TempFolder tmp;
    const std::string exe = tmp / "kelvora";
    fs::copy_file(KELVORA_EXECUTABLE, exe);  // the program finds its (empty) config/ beside itself
    fs::create_directories(tmp / "config");
    const std::string wave = tmp / (std::string(rec.name) + ".wav");
    if (std::string(rec.name) == "sample") {
        fs::copy_file(std::string(KELVORA_SOURCE_DIR) + "/samples/sample.wav", wave);
    } else {
        tmp.Write(std::string(rec.name) + ".wav", testing::SawtoothAndNoise60sWave());
    }
    fs::create_directories(tmp / "OUT");
    fs::create_directories(tmp / "STORED");
    ASSERT_EQ(sys::RunAndWait(
                  {"tar", "-xzf",
                   std::string(KELVORA_SOURCE_DIR) + "/tests/data/outff/" + rec.name + ".tar.gz",
                   "-C", tmp / "STORED"}),
              0);
    ASSERT_EQ(sys::RunAndWait({exe, wave, "-outff", tmp / "OUT"}), 0);

    Differences d;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(tmp / "STORED")) {
        std::string file = entry.path().filename().string();
        ASSERT_TRUE(fs::exists(tmp / ("OUT/" + file))) << file;
        CompareFile(file, TempFolder::Read(entry.path().string()),
                    TempFolder::Read(tmp / ("OUT/" + file)), d);
        ++files;
    }
    EXPECT_EQ(files, 9);
    EXPECT_GT(d.values, 30000);
    std::string beyond;
    for (const std::string& b : d.beyondOneUnit) beyond += "\n  " + b;
    EXPECT_TRUE(d.beyondOneUnit.empty()) << "values beyond one unit:" << beyond;
    EXPECT_LE(d.differing, rec.mostDiffering)
        << d.differing << " of " << d.values << " values differ";
}

INSTANTIATE_TEST_SUITE_P(Recordings, OutffReferenceFiles,
                         ::testing::Values(Recording{"sample", 5}, Recording{"sawnoise60", 50}),
                         [](const ::testing::TestParamInfo<Recording>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kelvora
