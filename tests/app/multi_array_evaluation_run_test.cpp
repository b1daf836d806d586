// The real executable running "Multi Sound Localization" over two eight-channel
// arrays on the floor that hear one source 45 degrees up: array A stands at
// (0, 0, 0) mm and hears it straight ahead, array B at (2000, -2000, 0) hears
// it at 90 degrees, so the source stands at (2000, 0, 2000), 2828 mm from both
// (the rings tell elevations near the horizon poorly). Each array is localised,
// one source a block, first ("Offline Sound Localization"); both are then opened with "Open
// Multiple Mic Arrays", a reference label (condition "cond", speaker 7, the
// source's position) is opened, and the evaluation writes the pairs of rays
// that meet near the source, merged, with their error, to
// "<name>-multisoundloc.txt" in the working folder, and each array's rays that
// pass the source to "<array>-soundloc.txt" beside its recording.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "app/array_run_fixture.h"
#include "array/array_signal_generator.h"
#include "base/ui_codes.h"
#include "speechfiles/label_tier.h"
#include "support/program_run.h"
#include "support/split_text.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::SplitText;
using testing::TempFolder;

constexpr int kRate = 16000;
constexpr int kSourceX = 2000, kSourceY = 0, kSourceZ = 2000;  // mm

struct ArrayPlace {
    const char* folder;  // below the program folder, ends with "/"
    const char* base;    // the channels' base name
    int id, x, y;        // sensor id and place on the floor, mm; unturned
    double azimuth;      // the source's direction from the array, radians
};
constexpr ArrayPlace kArrayA{"data/arrA/", "a", 1, 0, 0, 0.0};
constexpr ArrayPlace kArrayB{"data/arrB/", "b", 2, 2000, -2000, std::numbers::pi / 2};
constexpr double kElevation = std::numbers::pi / 4;

// The rows of a file after its header, split at tabs.
std::vector<std::vector<std::string>> Rows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = SplitText(TempFolder::Read(path), '\n');
    for (size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].empty()) rows.push_back(SplitText(lines[i], '\t'));
    return rows;
}

// The distance (mm) of the source from the line through the array in the direction given.
double DistanceFromRay(const ArrayPlace& a, double azimuth, double elevation) {
    const double d[3] = {std::cos(elevation) * std::cos(azimuth),
                         std::cos(elevation) * std::sin(azimuth), std::sin(elevation)};
    const double v[3] = {static_cast<double>(kSourceX - a.x), static_cast<double>(kSourceY - a.y),
                         static_cast<double>(kSourceZ)};
    return std::hypot(v[1] * d[2] - v[2] * d[1], v[2] * d[0] - v[0] * d[2],
                      v[0] * d[1] - v[1] * d[0]);
}

class MultiArrayEvaluationRun : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const ArrayPlace& a : {kArrayA, kArrayB}) {
            testing::ConfigureArrayRun(program_, program_.Path() + "param/", a.folder,
                                       {{"[fix_nos]", "1"}, {"[max_nos]", "1"}});
            // "id x y z rotZ rotX rotY"
            program_.Write(std::string(a.folder) + "config/sensor.txt",
                           std::to_string(a.id) + " " + std::to_string(a.x) + " " +
                               std::to_string(a.y) + " 0 0 0 0\n");
            const std::vector<testing::SensorPosition> ring = testing::RingPositions(8, 0.1);
            testing::ArrayChannels x(8, std::vector<double>(3 * kRate, 0.0));
            testing::AddPlaneWave(
                ring, {a.azimuth, kElevation, testing::BandNoise(1000, 4000, 300, 1500.0, 1)}, x);
            testing::AddWhiteNoise(x, 5.0, 2);
            testing::WriteArrayChannels(program_, a.folder, testing::ToInt16(x), a.base);
        }
        program_.Write("config/roomgeometry.txt",
                       "-3000 -3000 0\n-3000 3000 0\n3000 3000 2500\n3000 -3000 0\n");
        // The reference: 0.05 .. 2.95 s, condition "cond", speaker 7, at the source.
        LabelTier tier;
        tier.CreateNew("ref", program_.Path(), 0.0, 8);
        tier.InsertLabel(0.05f, 2.95f, 0, "ref");
        tier.text1[0] = "cond";
        tier.labelColumns[0] = {"",
                                "",
                                "7",
                                std::to_string(kSourceX),
                                std::to_string(kSourceY),
                                std::to_string(kSourceZ)};
        std::string reference = program_ / "ref.ctr";
        ASSERT_EQ(tier.WriteCtrFile(reference, 0, 0), 0);
        tier.Free();
    }

    std::string Channel1(const ArrayPlace& a) const {
        return program_ / (std::string(a.folder) + a.base + "-c01.wav");
    }

    ProgramCopy program_{KELVORA_EXECUTABLE};
};

TEST_F(MultiArrayEvaluationRun, RaysOfBothArraysMeetAtTheReferenceSource) {
    std::string localise;
    for (const ArrayPlace& a : {kArrayA, kArrayB})
        localise += "answer file " + Channel1(a) + "\ncommand " + std::to_string(kIdOpenMicArray) +
                    "\ncommand " + std::to_string(kIdOfflineSoundLocalization) + "\nwait-idle\n";
    const ProgramRun first = program_.RunScript(localise + "close\n", "TZ=Asia/Tokyo");
    ASSERT_EQ(first.status, 0) << first.output << first.log;

    const std::string evaluate = "answer file " + Channel1(kArrayA) + "\nanswer file " +
                                 Channel1(kArrayB) + "\nanswer cancel\ncommand " +
                                 std::to_string(kIdOpenMultipleMicArrays) +
                                 "\nwait-idle\nanswer file " + (program_ / "ref.ctr") +
                                 "\ncommand " + std::to_string(kIdOpenLabel) + "\ncommand " +
                                 std::to_string(kIdMultiSoundLocalization) + "\nclose\n";
    const ProgramRun run = program_.RunScript(evaluate, "TZ=Asia/Tokyo");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
    EXPECT_EQ(run.log.find("no such file"), std::string::npos) << run.log;

    // The merged file in the working folder (the program's folder).
    std::vector<fs::path> merged;
    for (const auto& entry : fs::recursive_directory_iterator(program_.Path())) {
        if (entry.path().filename().string().ends_with("-multisoundloc.txt"))
            merged.push_back(entry.path());
    }
    ASSERT_EQ(merged.size(), 1u) << run.log;
    EXPECT_EQ(merged[0].parent_path(), fs::path(program_.Path()).parent_path());
    const std::string text = TempFolder::Read(merged[0].string());
    EXPECT_EQ(text.rfind("time (s)\tcondition\tdir type1\trange1[mm]\t", 0), 0u) << text;
    // Pair rows: time, condition, [d], range1, pu1, 1[d], range2, pu2, pu1+pu2,
    // distance, x, y, z and, with the reference, the merged point's error.
    // The rings find the azimuths well and the elevation less so: the rays
    // meet above the source's place on the floor, and in the blocks whose
    // elevations come out right, at the source, within the spread of a
    // 3-degree error of both rays.
    int pairs = 0, atTheSource = 0;
    for (const std::vector<std::string>& r : Rows(merged[0].string())) {
        ASSERT_GE(r.size(), 13u) << text;
        if (r[1] != "cond7") continue;
        ++pairs;
        EXPECT_EQ(r[2], "[d]");
        EXPECT_EQ(r[5], "1[d]");
        ASSERT_GE(r.size(), 14u) << text;
        const int x = std::stoi(r[10]), y = std::stoi(r[11]), z = std::stoi(r[12]);
        EXPECT_NEAR(x, kSourceX, 100);
        EXPECT_NEAR(y, kSourceY, 100);
        const double error = std::hypot(x - kSourceX, y - kSourceY, z - kSourceZ);
        // Each of the four numbers lost its fraction.
        EXPECT_NEAR(std::stoi(r[13]), error, 3.0);
        atTheSource += error < std::stoi(r[8]);
    }
    EXPECT_GE(pairs, 20) << text;
    EXPECT_GE(atTheSource, 5) << text;

    // Each array's direct rays that pass within 400 mm of the source: its
    // azimuth, the reference 2828 mm away, and the source's distance from the ray.
    for (const ArrayPlace& a : {kArrayA, kArrayB}) {
        const std::string path = program_ / (std::string(a.folder) + a.base + "-soundloc.txt");
        const std::string rays = TempFolder::Read(path);
        EXPECT_EQ(rays.rfind("time[s]\tdir cnt\tazi[deg]\tele[deg]\trange[m]\t", 0), 0u) << rays;
        int direct = 0;
        for (const std::vector<std::string>& r : Rows(path)) {
            ASSERT_EQ(r.size(), 10u) << rays;
            if (r[8] != "d") continue;
            ++direct;
            const double azimuth = std::stod(r[2]) * std::numbers::pi / 180.0;
            const double elevation = std::stod(r[3]) * std::numbers::pi / 180.0;
            EXPECT_NEAR(azimuth, a.azimuth, 0.05) << a.base;
            EXPECT_EQ(r[6], "2.828");
            EXPECT_EQ(r[7], "cond7");
            EXPECT_LT(std::stoi(r[9]), 400);
            EXPECT_NEAR(std::stoi(r[9]), DistanceFromRay(a, azimuth, elevation), 5.0) << a.base;
        }
        EXPECT_GE(direct, 10) << a.base << "\n" << rays;
    }
}

}  // namespace
}  // namespace kelvora
