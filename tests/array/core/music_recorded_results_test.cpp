// MUSIC localisation against results recorded once (recorded_music_results.h):
// the block results and sampled spectrogram rows of several arrays and
// settings stay what they were, within one unit of their last digit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "array/array_fixtures.h"
#include "array/core/mic_array.h"
#include "array/core/music_localization.h"
#include "array/music_test_signals.h"
#include "array/recorded_music_results.h"
#include "array/recorded_results.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::FarFieldRecording;
using kelvora::testing::FarFieldSource;
using kelvora::testing::RingPositions;
using kelvora::testing::TempFolder;
using Settings = std::vector<std::pair<std::string, std::string>>;

struct MusicCase {
    const char* name;
    int sensors;
    Settings settings;
    std::vector<FarFieldSource> sources;
    int blocks;            // blocks 1 .. blocks - 1 are localised
    int rowStep;           // every rowStep-th direction of the spectrogram rows
    const char* recorded;  // the recorded text
};

void PrintTo(const MusicCase& c, std::ostream* os) {
    *os << c.name;
}

// Localises the case's blocks and writes what they yield.
std::string Localise(const MusicCase& c) {
    TempFolder tmp;
    tmp.Write("rec/config/ring.txt", kelvora::testing::RingGeometryText("ring", c.sensors, 0.1));
    Settings settings = c.settings;
    settings.insert(settings.begin(), {"[sensor geometry]", "ring.txt"});
    tmp.Write("rec/config/config-soundlocalization.txt", kelvora::testing::SettingsText(settings));
    auto a = std::make_unique<MicArray>();
    a->fft.FFTof1Dim();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    a->InitSoundLoc(tmp / "rec");
    a->nstotal = c.blocks * a->BLOCK_LENGTH;
    a->N_arraysignals = c.sensors;
    const int allocated = a->AllocSoundLocResults();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    if (allocated != 0) return "no results";
    a->signals = FarFieldRecording::Make(RingPositions(c.sensors, 0.1), c.sources, a->nstotal);
    for (int m = 0; m < c.sensors; ++m) a->channelEnabled[m] = 1;
    a->locRunState = 1;

    kelvora::testing::ResultText text;
    ::testing::internal::CaptureStdout();
    for (int b = 1; b < c.blocks; ++b) {
        for (int k = 0; k < a->framesPerBlock; ++k) {
            a->CutFrame(k, b, a->nstotal);
            a->AnalyzeFrame(a->frameBuf);
        }
        a->LocalizeBlock(b);
        text.Label("block");
        text.Int(b);
        text.Label("sources");
        text.Int(a->sourceCount[b]);
        for (int s = 0; s < a->sourceCount[b]; ++s) {
            text.Label("source");
            for (auto* v : {&a->azimuth, &a->elevation, &a->range, &a->power}) text.Int((*v)[b][s]);
        }
        text.Label("row");
        for (int d = 0; d < a->arraysetup.Ndir; d += c.rowStep) text.Int(a->musicRows[b][d]);
    }
    ::testing::internal::GetCapturedStdout();
    return text.Text();
}

class MusicRecordedResults : public ::testing::TestWithParam<MusicCase> {};

TEST_P(MusicRecordedResults, BlockResultsAndSpectrogramRowsAreThoseRecorded) {
    const MusicCase& c = GetParam();
    EXPECT_TRUE(kelvora::testing::MatchesRecording(Localise(c), c.recorded));
}

const FarFieldSource kLoud{60.0, 30.0};
const FarFieldSource kSecond{200.0, 50.0, 2000.0, 5};

INSTANTIATE_TEST_SUITE_P(
    Arrays, MusicRecordedResults,
    ::testing::Values(
        // The defaults: two noise sources, signal subspace of two.
        MusicCase{"Ring8", 8, {}, {kLoud, kSecond}, 6, 37, kRecordedMusicRing8},
        MusicCase{"Ring16", 16, {}, {kLoud, kSecond}, 4, 37, kRecordedMusicRing16},
        // The noise subspace the smaller one, mean-normalised bands, a west source.
        MusicCase{
            "Ring4NoiseSubspace",
            4,
            {{"[NFFT]", "128"}, {"[fix_nos]", "3"}, {"[max_nos]", "2"}, {"[th_response]", "-1.8"}},
            {{270.0, 10.0}},
            4,
            23,
            kRecordedMusicRing4},
        // The large FFT on a coarser grid.
        MusicCase{"Ring8Fft512",
                  8,
                  {{"[NFFT]", "512"}, {"[angle step]", "3"}},
                  {kLoud, kSecond},
                  3,
                  29,
                  kRecordedMusicRing8Fft512}),
    [](const ::testing::TestParamInfo<MusicCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvora
