// The real executable separating an eight-channel recording with "Offline
// Sound separation (whole signal…)" and "Offline Sound separation (selection,
// direction)": a band of noise comes from the front of
// the array (0 degrees, the direction selected by default) and another from
// its side (90 degrees); the saved wave holds the front band above the side
// band by more than the first channel does. With a human track of two people
// standing in those directions, a click on one of them in the room map and
// "Offline Sound separation (selection, human)" raise that person's band.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "app/array_run_fixture.h"
#include "array/array_signal_generator.h"
#include "base/ui_codes.h"
#include "support/program_run.h"
#include "support/split_text.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

constexpr int kSeparationRate = 16000;

// The RMS level in dB of a wave's band, as sox measures it; a large value
// when sox fails.
double BandLevel(const ProgramCopy& program, const std::string& wave, const std::string& band) {
    const std::string out = program / "level.txt";
    const std::string cmd =
        "sox '" + wave + "' -n sinc " + band + " stats 2>'" + out + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return 1e9;
    for (const std::string& line : testing::SplitText(TempFolder::Read(out), '\n')) {
        if (line.rfind("RMS lev dB", 0) == 0) return std::atof(line.substr(10).c_str());
    }
    return 1e9;
}

// The sound-localisation map's place in the view from a control dump: left,
// top, width, height; empty without one.
std::vector<int> MapRect(const std::string& dump) {
    for (const std::string& line : testing::SplitText(dump, '\n')) {
        const std::vector<std::string> f = testing::SplitText(line, '\t');
        if (f.size() == 5 && f[0] == "soundloc map rect")
            return {std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
    }
    return {};
}

// A program copy with the two-band recording, localised and opened again so
// that the sound-localisation map shows; Prepare finds the map and the click
// that selects the front direction near the horizon on it (below the disk's
// centre, near its rim).
class OfflineSeparationRun : public ::testing::Test {
  protected:
    // Writes the recording "data/rec/<base>-c01.wav" ..., 3 s of the two
    // bands, and the script steps that open it, localise it, open it again
    // and run `more`; runs them once and dumps the layout to "layout.txt".
    void OpenLocalised(const std::string& base, const std::string& more = "") {
        testing::ConfigureArrayRun(program_, program_.Path() + "param/", "data/rec/");
        const std::vector<testing::SensorPosition> ring = testing::RingPositions(8, 0.1);
        testing::ArrayChannels x(8, std::vector<double>(3 * kSeparationRate, 0.0));
        testing::AddPlaneWave(ring, {0.0, 0.0, testing::BandNoise(1500, 3000, 300, 1500.0, 1)}, x);
        testing::AddPlaneWave(
            ring, {std::numbers::pi / 2, 0.0, testing::BandNoise(4000, 6000, 300, 1500.0, 2)}, x);
        testing::AddWhiteNoise(x, 5.0, 3);
        testing::WriteArrayChannels(program_, "data/rec/", testing::ToInt16(x), base);
        first_ = program_ / ("data/rec/" + base + "-c01.wav");

        const std::string openRecording =
            "answer file " + first_ + "\ncommand " + std::to_string(kIdOpenMicArray) + "\n";
        open_ = openRecording + "command " + std::to_string(kIdOfflineSoundLocalization) +
                "\nwait-idle\n" + openRecording + more;
        const ProgramRun run =
            program_.RunScript(open_ + "png layout.png\ndump layout.txt\nclose\n", "TZ=Asia/Tokyo");
        ASSERT_EQ(run.status, 0) << run.output << run.log;
    }

    void Prepare() {
        ASSERT_NO_FATAL_FAILURE(OpenLocalised("rec"));
        const std::vector<int> map = MapRect(TempFolder::Read(program_ / "layout.txt"));
        ASSERT_EQ(map.size(), 4u);
        const int h = map[3];
        const int radius = static_cast<int>(h / 2.5);
        ASSERT_GT(radius, 10);
        click_ = "png before.png\nclick " + std::to_string(map[0] + h / 2) + " " +
                 std::to_string(map[1] + h - h / 2 + radius - 2) + "\n";
    }

    // Runs `commands` after the opening, saves the current signal and checks
    // that the separated wave favours the band `raised` over the band `lowered`
    // by 3 dB more than the first channel does.
    void ExpectBandRaised(const std::string& commands, const std::string& raised,
                          const std::string& lowered) {
        const std::string out = program_ / "out.wav";
        const std::string script = open_ + commands + "answer file " + out + "\ncommand " +
                                   std::to_string(kIdSaveWav) + "\nclose\n";
        const ProgramRun run = program_.RunScript(script, "TZ=Asia/Tokyo");
        ASSERT_EQ(run.status, 0) << run.output << run.log;
        EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
        EXPECT_EQ(run.log.find("soundsep offline error"), std::string::npos) << run.log;
        ASSERT_TRUE(fs::exists(out)) << run.log;

        const double before =
            BandLevel(program_, first_, raised) - BandLevel(program_, first_, lowered);
        const double after = BandLevel(program_, out, raised) - BandLevel(program_, out, lowered);
        std::printf("%s Hz over %s Hz: channel 1 %.1f dB, separated %.1f dB\n", raised.c_str(),
                    lowered.c_str(), before, after);
        EXPECT_LT(std::abs(before), 100.0);
        EXPECT_GE(after - before, 3.0)
            << "channel 1: " << before << " dB, separated: " << after << "\n"
            << run.log;
    }

    void ExpectFrontBandRaised(const std::string& commands) {
        ExpectBandRaised(click_ + commands, "1500-3000", "4000-6000");
    }

    ProgramCopy program_{KELVORA_EXECUTABLE};
    std::string first_;  // the recording's first channel
    std::string open_;
    std::string click_;
};

TEST_F(OfflineSeparationRun, TheSavedWaveFavoursTheFrontBandOverTheSideBand) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ExpectFrontBandRaised("command " + std::to_string(kIdSoundSeparationWholeSignal) +
                          "\nwait-idle\n");
}

// "Offline Sound separation (selection, direction)" over the whole signal
// selected: the separation runs in the window's thread into the current signal.
TEST_F(OfflineSeparationRun, TheSelectionSeparatedTowardsTheFrontFavoursTheFrontBand) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ExpectFrontBandRaised("command " + std::to_string(kIdSelectWholeSignal) + "\ncommand " +
                          std::to_string(kIdSoundSeparationDirection) + "\n");
}

// The human track: person 1 stands 2 m in front of the array (0 degrees),
// person 2 2 m to its side (90 degrees), both every 50 ms of the recording
// that starts at 2024-01-02 10:15:00 in Tokyo (1704158100 s); the array stands
// at the room's centre, 1 m high, unturned.
struct TrackedPerson {
    int id;
    int x, y;           // mm
    const char* band;   // the band that comes from where the person stands
    const char* other;  // the other person's band
};
constexpr TrackedPerson kFront{1, 2000, 0, "1500-3000", "4000-6000"};
constexpr TrackedPerson kSide{2, 0, 2000, "4000-6000", "1500-3000"};
constexpr long long kRecordingStart = 1704158100;

std::string HumanTrackText() {
    std::string text = "id\ttime\tlocal\tx\ty\tz\n";
    for (int ms = 50; ms < 3000; ms += 50) {
        for (const TrackedPerson& p : {kFront, kSide}) {
            char line[96];
            std::snprintf(line, sizeof line, "%d\t%lld.%03d\t0\t%d\t%d\t1000\t0\t0\t%d\n", p.id,
                          kRecordingStart + ms / 1000, ms % 1000, p.x, p.y, p.id);
            text += line;
        }
    }
    return text;
}

class HumanSeparationRun : public OfflineSeparationRun,
                           public ::testing::WithParamInterface<TrackedPerson> {};

// The room map of the first run gives the click on the person: the room is
// 6 m square, drawn unturned with its corner (-3000, -3000) at the bottom left.
// A right click near the waveform's end marks the recording up to there.
TEST_P(HumanSeparationRun, APersonPickedInTheRoomMapIsSeparated) {
    const TrackedPerson& person = GetParam();
    program_.Write("config/roomgeometry.txt",
                   "-3000 -3000 0\n-3000 3000 0\n3000 3000 2500\n3000 -3000 0\n");
    const std::string track = program_.Write("data/rec/people.txt", HumanTrackText());
    // "Open human track data" puts the people on the room map; command 33014,
    // which no menu item sends, reads the track the separation follows.
    const std::string readTrack = "answer file " + track + "\ncommand " +
                                  std::to_string(kIdOpenHumanTrackData) + "\nanswer file " + track +
                                  "\ncommand " + std::to_string(kIdOpenHumanTrackerFile) + "\n";
    ASSERT_NO_FATAL_FAILURE(OpenLocalised("20240102-101500-000", readTrack));

    const std::string dump = TempFolder::Read(program_ / "layout.txt");
    const std::vector<int> room = testing::DumpedNumbers(dump, "room rect");
    ASSERT_EQ(room.size(), 4u) << dump;
    ASSERT_GT(room[2], 60) << dump;
    ASSERT_GT(room[3], 60) << dump;
    const int x = room[0] + (person.x + 3000) * room[2] / 6000;
    const int y = room[1] + room[3] - (person.y + 3000) * room[3] / 6000;
    const testing::DumpedColumn panels = testing::DumpedPanels(dump);
    const gdi::Rect wave = testing::DumpedRect(dump, 1603);
    ASSERT_GT(panels.width, 100) << dump;
    ASSERT_FALSE(wave.IsEmpty()) << dump;
    // The picture first: the view has then laid out and drawn its room map.
    const std::string pick =
        "png before.png\nclick " + std::to_string(x) + " " + std::to_string(y) + "\n";
    const std::string mark = "click " + std::to_string(panels.left + panels.width - 3) + " " +
                             std::to_string(wave.top + 40) + " right\n";
    ExpectBandRaised(pick + mark + "command " + std::to_string(kIdSoundSeparationHuman) + "\n",
                     person.band, person.other);
}

INSTANTIATE_TEST_SUITE_P(EitherPerson, HumanSeparationRun, ::testing::Values(kFront, kSide),
                         [](const ::testing::TestParamInfo<TrackedPerson>& info) {
                             return info.param.id == kFront.id ? "InFront" : "AtTheSide";
                         });

}  // namespace
}  // namespace kelvora
