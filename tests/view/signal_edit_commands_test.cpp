// The signal-editing commands: the sample arithmetic on tables built in code,
// and the commands run through the view's command map on records filled in
// code.
#include "view/commands/signal_edit_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "paint/state/view_globals.h"
#include "platform/sys/random15.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/signal_fixture.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::Head;
using testing::LoadSignal;
using testing::TempFolder;

constexpr float kRate = 16000.0f;

// Returns a copy, so a result taken before a command still holds the old samples afterwards.
std::vector<int16_t> Samples(int k) {
    return Head(myFeatExtr[k].samples, myFeatExtr[k].nstotal);
}
std::vector<int16_t> SecondChannel(int k) {
    return Head(myFeatExtr[k].samples2, myFeatExtr[k].nstotal);
}

// A sum of sines of the given frequencies (Hz), amplitude 8000 each.
std::vector<int16_t> Tones(int n, std::initializer_list<double> hz) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        for (double f : hz) v += 8000.0 * std::sin(2.0 * M_PI * f * i / kRate);
        // Up to four tones fit in 16 bits: 4 x 8000 = 32000. A fifth could pass 32767 and spoil
        // the cast.
        s[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return s;
}

// Amplitude of the sine of `hz` in s[from .. to), by projection on sine and cosine.
double ToneAmplitude(const std::vector<int16_t>& s, double hz, int from, int to) {
    double c = 0.0, d = 0.0;
    for (int i = from; i < to; ++i) {
        c += s[static_cast<size_t>(i)] * std::cos(2.0 * M_PI * hz * i / kRate);
        d += s[static_cast<size_t>(i)] * std::sin(2.0 * M_PI * hz * i / kRate);
    }
    // Taking the length of both projections makes the result independent of phase, and the factor
    // 2 undoes the mean of 1/2 of a squared sine. It is accurate when the window holds whole
    // periods: 4000 .. 28000 is 1.5 s, or 1500 periods of 1000 Hz.
    return 2.0 * std::hypot(c, d) / (to - from);
}

// A RIFF wave file of 16-bit samples; `extraChunk` puts a "LIST" chunk of that
// many bytes before "data", and `withData` false leaves the "data" chunk out.
std::string WaveBytes(const std::vector<int16_t>& samples, int extraChunk, bool withData) {
    // The four dots hold the place of the RIFF size, which is never filled in, so a reader under
    // test must not depend on it.
    std::string b = "RIFF....WAVEfmt ";
    auto u32 = [&b](uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    };
    auto u16 = [&b](uint16_t v) {
        b.push_back(static_cast<char>(v & 0xff));
        b.push_back(static_cast<char>(v >> 8));
    };
    // The format chunk: 16 bytes long, PCM, one channel, 16000 samples and 32000 bytes per second,
    // 2 bytes per sample frame, 16 bits. With the tag and size of "data" the header comes to 44
    // bytes when no extra chunk is added.
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    if (extraChunk > 0) {
        b += "LIST";
        u32(static_cast<uint32_t>(extraChunk));
        b.append(static_cast<size_t>(extraChunk), 'x');
    }
    // "junk" is as long as "data", so the layout and the samples stay the same and just the tag is
    // missing.
    b += withData ? "data" : "junk";
    u32(static_cast<uint32_t>(2 * samples.size()));
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
    return b;
}

TEST(SignalArithmetic, GainAndAttenuationFollowTheirTables) {
    // Doubling saturates: 16384 would give 32768 and stops at 32767, while -16384 gives -32768,
    // which still fits. Halving truncates toward zero, so -3 becomes -1, where an arithmetic shift
    // would give -2.
    const struct {
        int16_t in, x2, half;
    } cases[] = {{16383, 32766, 8191},
                 {16384, 32767, 8192},
                 {-16383, -32766, -8191},
                 {-16384, -32768, -8192},
                 {-3, -6, -1},
                 {3, 6, 1},
                 {32767, 32767, 16383},
                 {-32768, -32768, -16384},
                 {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        int16_t x = c.in;
        GainX2(&x, 1);
        EXPECT_EQ(x, c.x2);
        x = c.in;
        AttenuateHalf(&x, 1);
        EXPECT_EQ(x, c.half);
    }
}

TEST(SignalArithmetic, DerivativeOfFiveSamplesChangesOnlyTheMiddle) {
    std::vector<int16_t> x = {100, -7, 3000, 12, -25};
    // d(2) = (-200 + 7 + 12 - 50) / 10 = -23.1 -> -23; y = 23.
    NegatedDerivative(x.data(), 5);
    // The formula reaches two samples to each side, so of five samples index 2 alone has a
    // derivative; the two at each end are set to 0.
    EXPECT_EQ(x, (std::vector<int16_t>{0, 0, 23, 0, 0}));
}

TEST(SignalArithmetic, DerivativeInPlaceMatchesTheFormulaOnTheUnchangedInput) {
    std::vector<int16_t> x(400);
    sys::Srand15(11);
    for (int16_t& v : x) v = static_cast<int16_t>(sys::Rand15() * 2 - 32768);
    x[100] = -32768;  // the extremes do not wrap
    x[101] = 32767;
    // The function overwrites its input, so the expected values need the old samples. An
    // implementation that read x[n - 2] after replacing it would fail here.
    const std::vector<int16_t> in = x;
    NegatedDerivative(x.data(), 400);
    for (int n = 0; n < 400; ++n) {
        SCOPED_TRACE(n);
        if (n < 2 || n > 397) {
            EXPECT_EQ(x[n], 0);
            continue;
        }
        // The weights add up to 6 in magnitude, so the result is at most 6 x 32768 / 10 = 19660.8
        // and fits in 16 bits even at the extremes.
        const double d = (-2.0 * in[n - 2] - in[n - 1] + in[n + 1] + 2.0 * in[n + 2]) / 10.0;
        // Rounds the magnitude and then restores the sign, so -23.1 gives -23; the negation comes
        // after the rounding.
        const double rounded = d >= 0 ? std::floor(d + 0.5) : -std::floor(-d + 0.5);
        EXPECT_EQ(x[n], static_cast<int16_t>(-rounded));
    }
}

TEST(SignalArithmetic, DerivativeHalvesRoundAwayFromZero) {
    // d(2) = 5 / 10 and -5 / 10.
    std::vector<int16_t> up = {0, 0, 0, 5, 0};
    std::vector<int16_t> down = {0, 0, 0, -5, 0};
    NegatedDerivative(up.data(), 5);
    NegatedDerivative(down.data(), 5);
    // 0.5 rounds to 1 and is negated to -1. Truncation would give 0 in both cases.
    EXPECT_EQ(up[2], -1);
    EXPECT_EQ(down[2], 1);
}

TEST(SignalArithmetic, AddedNoiseStartsAtTheGeneratorsValue16001AndStaysInItsRange) {
    std::vector<int16_t> x(5000, 0);
    x[1] = 32767;  // clipped, not wrapped
    x[2] = -32768;
    sys::Srand15(4242);
    AddUniformNoise(x.data(), 5000);

    sys::Srand15(4242);
    // Seeding again and discarding 16000 values leaves the next one as the value the first sample
    // must have received.
    for (int k = 0; k < 16000; ++k) sys::Rand15();
    const int first = sys::Rand15();
    // Integer division truncates toward zero, which makes the range uneven: r = 0 gives -20, but r
    // = 32767 gives 16383 x 20 / 16384 = 19.
    EXPECT_EQ(x[0], (first - 16384) * 20 / 16384);
    // -20 needs r = 0 exactly; 19 is reached from r = 31949 on.
    int lowest = 0, highest = 0;
    // Starts at 3 because samples 1 and 2 hold the extremes for the clipping checks and would
    // swamp the minimum and maximum.
    for (int i = 3; i < 5000; ++i) {
        lowest = std::min<int>(lowest, x[i]);
        highest = std::max<int>(highest, x[i]);
    }
    EXPECT_GE(lowest, -20);
    EXPECT_LE(lowest, -19);
    EXPECT_EQ(highest, 19);
    // The noise may be negative, so the sample can drop by up to 20, but a wrapped sum would land
    // near -32768.
    EXPECT_GE(x[1], 32767 - 20);
    EXPECT_LE(x[2], -32768 + 19);
}

TEST(SignalArithmetic, CoarseNoiseAddsASixteenthOfTheCentredGeneratorValue) {
    std::vector<int16_t> x = {0, 100, 32767};
    sys::Srand15(5);
    AddCoarseNoise(x.data(), 3);
    sys::Srand15(5);
    // One value is drawn per sample from the first one on, with none skipped as in
    // AddUniformNoise. The results lie in -1024 .. 1023.
    const int r0 = sys::Rand15(), r1 = sys::Rand15();
    EXPECT_EQ(x[0], (r0 - 16384) / 16);
    EXPECT_EQ(x[1], 100 + (r1 - 16384) / 16);
    EXPECT_LE(x[2], 32767);
}

TEST(SignalArithmetic, FftBandFromTheSpins) {
    // The centre counts in steps of 100 Hz and the width in steps of 20 Hz: 20 and 30 give 2000 +-
    // 300 Hz. A band that would start below 0 is shifted, not cut: 100 - 300 becomes 0 and the
    // width stays 600. The top is not limited to half the sampling rate, as 8100 shows.
    const struct {
        int a, b;
        float low, high;
    } cases[] = {{20, 30, 1700.0f, 2300.0f}, {1, 30, 0.0f, 600.0f}, {80, 10, 7900.0f, 8100.0f}};
    for (const auto& c : cases) {
        const BandLimits band = FftFilterBand(c.a, c.b);
        EXPECT_EQ(band.lowHz, c.low);
        EXPECT_EQ(band.highHz, c.high);
    }
}

TEST(SignalArithmetic, SegmentRangesAreTruncatedAndKeptInsideTheSignal) {
    // Times are truncated to samples: 0.00006 s is 0.96 and gives 0, 0.00019 s is 3.04 and gives
    // 3. An end before the start gives an empty range at the start. The last value may equal the
    // signal length, so it is an exclusive bound. Huge times must be limited before the conversion
    // to int, which is undefined for values out of range.
    const struct {
        float start, end;
        int first, last;
    } cases[] = {{0.1f, 0.2f, 1600, 3200},   {-1.0f, 0.1f, 0, 1600},
                 {0.5f, 99.0f, 8000, 10000}, {0.2f, -1.0f, 3200, 3200},
                 {0.00006f, 0.00019f, 0, 3}, {1e30f, 2e30f, 10000, 10000}};
    for (const auto& c : cases) {
        const SampleRange r = SegmentSamples(c.start, c.end, kRate, 10000);
        EXPECT_EQ(r.first, c.first) << c.start;
        EXPECT_EQ(r.last, c.last) << c.end;
    }
}

TEST(SignalArithmetic, CepstralMeanOfTheMarkedFramesIsSubtractedEverywhere) {
    std::vector<FloatTrack> tracks(4, FloatTrack(20, 0.0f));
    for (int f = 0; f < 20; ++f) {
        tracks[0][f] = static_cast<float>(f);
        tracks[1][f] = 2.0f * f;
        tracks[3][f] = 100.0f;  // beyond order 2: untouched
    }
    // Frames 4 .. 7 (mark 640 .. 1280 at shift 160): means 5.5 and 11.
    ASSERT_TRUE(SubtractCepstralMean(tracks, 2, 20, 640, 1280, 160));
    // The mean comes from the marked frames but is taken from all of them: 0 - 5.5, 19 - 5.5 and,
    // in track 1, 20 - 11 = 9.
    EXPECT_FLOAT_EQ(tracks[0][0], -5.5f);
    EXPECT_FLOAT_EQ(tracks[0][19], 13.5f);
    EXPECT_FLOAT_EQ(tracks[1][10], 9.0f);
    EXPECT_FLOAT_EQ(tracks[2][5], 0.0f);
    EXPECT_FLOAT_EQ(tracks[3][5], 100.0f);
    // The divisor is the mark's length in frames, not the frames summed: a
    // mark of 799 .. 1121 sums frames 4 .. 6 and divides by 322 / 160 = 2.
    std::vector<FloatTrack> second(1, FloatTrack(20, 0.0f));
    for (int f = 4; f <= 7; ++f) second[0][f] = 2.0f;
    ASSERT_TRUE(SubtractCepstralMean(second, 0, 20, 799, 1121, 160));
    // Three frames of 2 sum to 6, and 6 / 2 = 3 is taken from frame 0 too. Dividing by the three
    // frames summed would give -2.
    EXPECT_FLOAT_EQ(second[0][0], -3.0f);
}

TEST(SignalArithmetic, AddedWaveStartsAfterItsDataTagAndIsRefusedWithoutOne) {
    TempFolder tmp;
    const std::vector<int16_t> s = {1, -2, 3, -4, 5};
    EXPECT_EQ(ReadAddedWave(tmp.Write("plain.wav", WaveBytes(s, 0, true)), 100), s);
    // The extra chunk moves the samples from byte 44 to byte 78, so a reader with a fixed offset
    // would return chunk bytes instead.
    EXPECT_EQ(ReadAddedWave(tmp.Write("list.wav", WaveBytes(s, 26, true)), 100), s);
    // The second argument caps the number of samples returned.
    EXPECT_EQ(ReadAddedWave(tmp.Write("list.wav", WaveBytes(s, 26, true)), 3),
              (std::vector<int16_t>{1, -2, 3}));
    EXPECT_TRUE(ReadAddedWave(tmp.Write("nodata.wav", WaveBytes(s, 26, false)), 100).empty());
    EXPECT_TRUE(ReadAddedWave(tmp / "missing.wav", 100).empty());
    EXPECT_TRUE(ReadAddedWave(tmp.Write("short.wav", "RIFF"), 100).empty());
    // A headerless file starts after the 44 bytes the header would take.
    std::string raw(44, '\0');
    // The explicit length keeps the zero byte, at which a plain literal would end. Low byte first,
    // the two bytes read as 7.
    raw += std::string("\x07\x00", 2);
    EXPECT_EQ(ReadAddedWave(tmp.Write("x.raw", raw), 100), (std::vector<int16_t>{7}));
    // Two samples are read round to fill three places: 3, -4, 3. An empty wave has nothing to
    // rewind to, so its result is 0.
    EXPECT_DOUBLE_EQ(RewoundMeanSquare({3, -4}, 3), (9.0 + 16.0 + 9.0) / 3.0);
    EXPECT_EQ(RewoundMeanSquare({}, 3), 0.0);
}

// Runs the commands on the global records and label tiers. Opened records are reset both before
// and after each test, so neither an earlier suite nor a failed test can leave a signal behind.
// The responder is installed from the start, and tests queue answers just before the command that
// asks.
class SignalEditCommandsTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        testing::ResetOpenedRecords();
        ui::InstallResponder(&responder);
        savedFolder = std::filesystem::current_path();
        nSignal = 1;
        // Equal start and end mean no selection; the dEGG test without a selection relies on this.
        view->selection.start = view->selection.end = 0;
        view->PanelSpin(kSpinBandCentre).SetRange(1, 80);
        view->PanelSpin(kSpinBandWidth).SetRange(10, 400);
    }
    void TearDown() override {
        ui::InstallResponder(nullptr);
        // A file dialog makes the chosen file's folder the current one.
        std::filesystem::current_path(savedFolder);
        for (LabelTier& tier : labelTiers) tier = LabelTier{};
        nLabelTiers = 0;
        curLabelTier = 0;
        // Records 0 and 1 are the ones these tests load.
        for (int k = 0; k < 2; ++k) {
            myFeatExtr[k].meanSpeechPower = 0.0;
            myFeatExtr[k].lpcmcep.clear();
        }
        testing::ResetOpenedRecords();
        ViewTest::TearDown();
    }
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
    // checks.
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)) << id; }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }
    // Searches the whole call log of the test, so an earlier repaint with the same code also
    // counts. A check that nothing was painted has to come before any command that paints with
    // that code.
    bool Painted(int reason) const {
        const std::string call = "panels " + std::to_string(reason);
        return std::find(links->calls.begin(), links->calls.end(), call) != links->calls.end();
    }

    TempFolder tmp;
    ui::ScriptedResponder responder;
    std::filesystem::path savedFolder;
};

TEST_F(SignalEditCommandsTest, GainCommandsCoverTheSignalOrTheMarkedInterval) {
    const std::vector<int16_t> in = {16383, 16384, -16383, -16384, -3, 7};
    const struct {
        int id;
        int reason;
        int mark[2];
        std::vector<int16_t> out;
    } cases[] = {
        {kIdGainX2, kPaintGainX2, {0, 0}, {32766, 32767, -32766, -32768, -6, 14}},
        {kIdAttenuateHalf, kPaintAttenuated, {0, 0}, {8191, 8192, -8191, -8192, -1, 3}},
        {kIdGainSelectionX2, kPaintSelectionGainX2, {1, 3}, {16383, 32767, -32766, -16384, -3, 7}},
        {kIdAttenuateSelectionHalf,
         kPaintSelectionAttenuated,
         {3, 99},  // a mark past the end stops at the last sample
         {16383, 16384, -16383, -8192, -1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Loaded again for each case, since the commands edit the samples in place.
        LoadSignal(0, in);
        // The end mark is exclusive: 1 and 3 change samples 1 and 2. With both marks at 0, the
        // whole-signal commands change all six samples.
        view->selection.markStart = c.mark[0];
        view->selection.markEnd = c.mark[1];
        Command(c.id);
        EXPECT_EQ(Samples(0), c.out);
        EXPECT_TRUE(Painted(c.reason));
        EXPECT_EQ(view->spectrogramDirty, 1);
    }
}

TEST_F(SignalEditCommandsTest, CommandsEditTheDisplayedSignal) {
    LoadSignal(0, {10, 20, 30, 40, 50});
    LoadSignal(1, {100, 200, 300, 400, 500});
    // The displayed record is nSignal - 1, here record 1.
    nSignal = 2;
    Command(kIdGainX2);
    EXPECT_EQ(Samples(0), (std::vector<int16_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(Samples(1), (std::vector<int16_t>{200, 400, 600, 800, 1000}));
    // "BPF1 and BPF3" always edits signal 1.
    Command(kIdBpf1AndBpf3);
    EXPECT_NE(Samples(0), (std::vector<int16_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(Status(), "time domain fixed BPF finished");
    EXPECT_TRUE(Painted(kPaintBandPassed));
}

TEST_F(SignalEditCommandsTest, PreEmphasisTruncatesAndClips) {
    // Each output is x(n) - 0.96 x(n-1), taken from the old input: the second sample is 100 - 96 =
    // 4, though the first has already become 0. The third, -32768 - 96, is clipped.
    LoadSignal(0, {100, 100, -32768, 32767, 5});
    Command(kIdPreEmphasis);
    // 32767 + 0.96 x 32768 = 64224 is clipped; 5 - 0.96 x 32767 truncates to -31451.
    EXPECT_EQ(Samples(0), (std::vector<int16_t>{0, 4, -32768, 32767, -31451}));
    EXPECT_EQ(Status(), "pre-emphasis");
    EXPECT_TRUE(Painted(kPaintDcCut));
}

TEST_F(SignalEditCommandsTest, FiltersRefuseAnUnloadedSignal) {
    const struct {
        int id;
        const char* status;
    } cases[] = {{kIdPreEmphasis, "No waveform opened!"},
                 {kIdCutDcAndLowFreq, "No waveform opened for saving high-pass filtered signal!"},
                 {kIdFftFiltering, "No waveform opened for saving high-pass filtered signal!"}};
    for (const auto& c : cases) {
        // Cleared for each case, so an empty log shows that this very command painted nothing.
        links->calls.clear();
        Command(c.id);
        EXPECT_EQ(Status(), c.status);
        EXPECT_TRUE(links->calls.empty());
    }
}

TEST_F(SignalEditCommandsTest, WithArraysDcCutFiltersEveryChannelIntoItsRecordAndPreEmphasisWaits) {
    // The array must be constructed before myMicArray[0] is used, and it is destroyed at the end
    // of the test.
    myMicArray.Construct();
    numArrays = 1;
    curArray = 0;
    MicArray& array = myMicArray[0];
    array.N_arraysignals = 2;
    array.nstotal = 2000;
    array.signals.assign(2, std::vector<int16_t>(2000, 1000));  // DC only
    LoadSignal(0, std::vector<int16_t>(2000, 1000));
    LoadSignal(1, std::vector<int16_t>(2000, 1000));
    // With an array open, pre-emphasis leaves the samples alone yet still repaints.
    Command(kIdPreEmphasis);
    EXPECT_EQ(Samples(0), std::vector<int16_t>(2000, 1000));
    EXPECT_TRUE(Painted(kPaintDcCut));

    Command(kIdCutDcAndLowFreq);
    EXPECT_EQ(Status(), "cutting DC and LF components.");
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        // Away from the ends the DC is mostly gone (the filter has no window).
        EXPECT_LT(std::abs(array.signals[c][1000]), 100);
        // The filtered channel must reach the record as well as the array, or the two would
        // differ.
        EXPECT_EQ(Samples(c), array.signals[c]);
    }
    myMicArray.Destroy();
    // Left at 1, this would send later tests down the array path, where pre-emphasis changes
    // nothing.
    numArrays = 0;
}

TEST_F(SignalEditCommandsTest, DerivativeCommandRepaintsWithItsCode) {
    LoadSignal(0, {100, -7, 3000, 12, -25});
    Command(kIdDerivative);
    EXPECT_EQ(Samples(0), (std::vector<int16_t>{0, 0, 23, 0, 0}));
    EXPECT_TRUE(Painted(kPaintSignalChanged));
}

TEST_F(SignalEditCommandsTest, ChangeEndianSwapsEveryByteAndTwiceGivesTheSamplesBack) {
    // -2 is 0xfffe, which swaps to 0xfeff = -257.
    const std::vector<int16_t> in = {0x0102, -2, 0x7f00, 0};
    LoadSignal(0, in);
    // The buffer extends at least 100 samples past the signal, so this index is valid though it
    // lies beyond nstotal.
    myFeatExtr[0].samples[in.size() + 99] = 0x00ff;  // the margin is swapped too
    Command(kIdChangeEndian);
    EXPECT_EQ(Samples(0), (std::vector<int16_t>{0x0201, -257, 0x007f, 0}));
    EXPECT_EQ(myFeatExtr[0].samples[in.size() + 99], -256);
    EXPECT_TRUE(Painted(kPaintSignalChanged));
    EXPECT_EQ(view->spectrogramDirty, 1);
    Command(kIdChangeEndian);
    EXPECT_EQ(Samples(0), in);
    EXPECT_EQ(myFeatExtr[0].samples[in.size() + 99], 0x00ff);
}

TEST_F(SignalEditCommandsTest, ChangeEndianWithoutASignalOnlyRepaints) {
    LoadSignal(0, {0x0102});
    // Zero channels alone marks the record as not loaded; its sample and length are still there,
    // so a swap would show.
    myFeatExtr[0].nChannels = 0;
    Command(kIdChangeEndian);
    EXPECT_EQ(Samples(0), (std::vector<int16_t>{0x0102}));
    EXPECT_TRUE(Painted(kPaintSignalChanged));
}

TEST_F(SignalEditCommandsTest, NormalizeSegmentPowerScalesEachSegmentOnItsOwn) {
    std::vector<int16_t> s(1000, 0);
    for (int i = 100; i < 200; ++i)
        s[i] = static_cast<int16_t>(-1000 + 40 * (i - 100));  // -1000..2960
    // Raises the peak above the ramp's 2960, so the segment spans -1000 .. 3000 and half its range
    // is 2000.
    s[150] = 3000;
    for (int i = 900; i < 1000; ++i) s[i] = 500;  // reached only by a segment past the end
    LoadSignal(0, s);
    LabelTier& tier = labelTiers[0];
    tier.Allocate(10);
    const float fs = kRate;
    tier.InsertLabel(100 / fs, 200 / fs, 0, "a");
    tier.InsertLabel(300 / fs, 400 / fs, 1, "a");   // silence
    tier.InsertLabel(900 / fs, 5000 / fs, 2, "a");  // ends past the signal
    tier.InsertLabel(-1.0f, 50 / fs, 3, "a");       // a missing start
    nLabelTiers = 1;
    curLabelTier = 0;
    // Cleared first, so the last check shows that this command does not set it, unlike the gain
    // commands.
    view->spectrogramDirty = 0;
    Command(kIdNormalizeSegmentPower);
    const std::vector<int16_t> out = Samples(0);
    // The factor is 4.096, which takes 3000 to 12288 and -200 to -819.2, truncated to -819.
    const double factor = 8192.0 / 2000.0;
    EXPECT_EQ(out[100], static_cast<int16_t>(-1000 * factor));
    EXPECT_EQ(out[150], 12288);
    EXPECT_EQ(out[120], static_cast<int16_t>(-200 * factor));
    // A silent segment has a range of 0 and must stay silent without being divided by it.
    for (int i = 300; i < 400; ++i) ASSERT_EQ(out[i], 0);
    // The segment is constant, yet its range is 500 because the extremes are measured from 0; half
    // of that is the 250.
    EXPECT_EQ(out[950], 16384);  // 500 x 8192 / 250
    EXPECT_TRUE(Painted(kPaintSegmentPowerNormalized));
    EXPECT_EQ(view->spectrogramDirty, 0);
}

TEST_F(SignalEditCommandsTest, NormalizePowerBringsHalfThePeakToPeakRangeTo8192) {
    // The range -1000 .. 3000 gives the factor 8192 / 2000 = 4.096 for the whole signal.
    LoadSignal(0, {-1000, 0, 3000, 1000});
    Command(kIdNormalizePower);
    EXPECT_EQ(Samples(0), (std::vector<int16_t>{-4096, 0, 12288, 4096}));
    EXPECT_TRUE(Painted(kPaintPowerNormalized));
}

TEST_F(SignalEditCommandsTest, AdjustGainWaitsForTheMeanSpeechPower) {
    LoadSignal(0, {1000, -2000, 3});
    Command(kIdAdjustGain);
    EXPECT_EQ(Samples(0), (std::vector<int16_t>{1000, -2000, 3}));
    EXPECT_EQ(Status(), "Mean speech power unknown.");
    // Checked before the second run, whose repaint stays in the log.
    EXPECT_FALSE(Painted(kPaintGainAdjusted));

    // A power of 2048 halves the signal here, and 3 x 0.5 = 1.5 is truncated to 1.
    myFeatExtr[0].meanSpeechPower = 2048.0;
    Command(kIdAdjustGain);
    EXPECT_EQ(Samples(0), (std::vector<int16_t>{500, -1000, 1}));
    EXPECT_TRUE(Painted(kPaintGainAdjusted));
}

TEST_F(SignalEditCommandsTest, AddWaveSignalEndsAtOnceWithoutData) {
    LoadSignal(0, std::vector<int16_t>(200, 100));
    // Set so that the missing data, and not an unknown speech power, is what ends the command.
    myFeatExtr[0].meanSpeechPower = 1.0e6;
    responder.AnswerFile(tmp.Write("nodata.wav", WaveBytes({5, 5, 5}, 10, false)));
    Command(kIdAddWaveSignal);
    EXPECT_EQ(Samples(0), std::vector<int16_t>(200, 100));
    // The old samples are not copied to the second channel either, so a refused file leaves both
    // channels as they were.
    EXPECT_EQ(SecondChannel(0), std::vector<int16_t>(200, 0));
    EXPECT_NE(Status().find("Can't read"), std::string::npos);
    // The file dialog is the single question; the read failure is reported in the status pane, not
    // in a message box.
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].filter,
              "wave file (*.wav,*.raw)|*.wav;*.raw|All files(*,*)|*.*||");
}

TEST_F(SignalEditCommandsTest, AddWaveSignalAddsTheScaledWaveAndKeepsTheOldSamples) {
    const std::vector<int16_t> original = {100, -100, 32767, 0, 7, 7};
    LoadSignal(0, original);
    const std::string wave = tmp.Write("w.wav", WaveBytes({100, -100, 100}, 14, true));
    // Without the mean speech power nothing is added.
    responder.AnswerFile(wave);
    Command(kIdAddWaveSignal);
    EXPECT_EQ(Samples(0), original);
    EXPECT_EQ(Status(), "Mean speech power unknown.");

    // m = 10000, gain = sqrt(0.1 x 4e6 / 1e4) = sqrt(40) = 6.32...; the file goes on
    // at sample 16000 % 3 = 1 and rewinds.
    myFeatExtr[0].meanSpeechPower = 4.0e6;
    responder.AnswerFile(wave);
    Command(kIdAddWaveSignal);
    // From index 1 the wave yields -100, 100, 100, -100, 100, 100, and 100 x 6.32 truncates to
    // 632. The third sum would pass 32767 and is clipped.
    EXPECT_EQ(Samples(0),
              (std::vector<int16_t>{100 - 632, -100 + 632, 32767, -632, 7 + 632, 7 + 632}));
    EXPECT_EQ(SecondChannel(0), original);
}

TEST_F(SignalEditCommandsTest, CmsOfAMarkShorterThanOneFrameChangesNothing) {
    FeatExtr& rec = myFeatExtr[0];
    LoadSignal(0, std::vector<int16_t>(3200, 0));
    // Coefficients 0 .. lpcorder plus one more track, which shows where the subtraction stops.
    rec.lpcmcep.assign(rec.lpcorder + 2, FloatTrack(30, 3.0f));
    view->selection.markStart = 1000;
    // 100 samples at a shift of 160 make 100 / 160 = 0 frames, which would be the divisor of the
    // mean, so the command refuses.
    view->selection.markEnd = 1100;
    Command(kIdCms);
    EXPECT_EQ(Status(), "Selection shorter than one frame.");
    EXPECT_FLOAT_EQ(rec.lpcmcep[0][0], 3.0f);
    EXPECT_FALSE(Painted(kPaintCepstralMeanSubtracted));

    // Now the mark is 160 samples, exactly one frame. All frames hold 3, so the mean is 3 and the
    // coefficients become 0.
    view->selection.markEnd = 1160;
    Command(kIdCms);
    EXPECT_FLOAT_EQ(rec.lpcmcep[0][0], 0.0f);
    EXPECT_FLOAT_EQ(rec.lpcmcep[rec.lpcorder][19], 0.0f);
    EXPECT_FLOAT_EQ(rec.lpcmcep[rec.lpcorder + 1][19], 3.0f);  // not a coefficient
    EXPECT_EQ(view->showMcepSpectrogram, 1);
    EXPECT_TRUE(Painted(kPaintCepstralMeanSubtracted));
}

TEST_F(SignalEditCommandsTest, FftFilteringKeepsTheSpinBandInTheSecondChannel) {
    FeatExtr& rec = myFeatExtr[0];
    // The filter needs the FFT tables; they are built here if no earlier test has done so.
    if (rec.analysis.fft.Table(9) == nullptr) rec.analysis.fft.FFTof1Dim();
    const std::vector<int16_t> mix = Tones(32000, {1000.0, 2000.0});
    LoadSignal(0, mix);
    // 20 and 30 select 1700 .. 2300 Hz, which holds the 2000 Hz tone and leaves out the 1000 Hz
    // one.
    view->PanelSpin(kSpinBandCentre).SetPos(20);
    view->PanelSpin(kSpinBandWidth).SetPos(30);
    Command(kIdFftFiltering);
    EXPECT_EQ(Status(), "fft-domain BPF finished");
    // The result goes to the second channel, and the signal itself stays as it was.
    EXPECT_EQ(Samples(0), mix);
    const std::vector<int16_t> out = SecondChannel(0);
    // Measured away from both ends, where the filter's edge effects would disturb the amplitude.
    const double kept = ToneAmplitude(out, 2000.0, 4000, 28000);
    const double removed = ToneAmplitude(out, 1000.0, 4000, 28000);
    EXPECT_NEAR(20.0 * std::log10(kept / 8000.0), 0.0, 1.0);
    // -40 dB is a hundredth of the amplitude, 80 out of 8000.
    EXPECT_LT(20.0 * std::log10(removed / 8000.0), -40.0);

    // Spins 1 and 30: 0 .. 600 Hz, so both tones go.
    view->PanelSpin(kSpinBandCentre).SetPos(1);
    Command(kIdFftFiltering);
    const std::vector<int16_t> low = SecondChannel(0);
    EXPECT_LT(20.0 * std::log10(ToneAmplitude(low, 2000.0, 4000, 28000) / 8000.0), -40.0);
    EXPECT_LT(20.0 * std::log10(ToneAmplitude(low, 1000.0, 4000, 28000) / 8000.0), -40.0);
}

TEST_F(SignalEditCommandsTest, DeggWithoutASelectionChangesNothing) {
    LoadSignal(0, Tones(8000, {150.0}));
    const std::vector<int16_t> before = Samples(0);
    // Answers the message box that asks for a noise region.
    responder.AnswerButton(ui::kIdOk);
    Command(kIdComputeDegg);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Select a noise region.");
    EXPECT_EQ(Samples(0), before);
    EXPECT_EQ(nLabelTiers, 0);
}

TEST_F(SignalEditCommandsTest, DeggMarksThePeaksAndValleysOfTheDerivativeInANewTier) {
    // Quiet noise for the Wiener filter's estimate, then a 150 Hz tone.
    std::vector<int16_t> s = Tones(16000, {150.0});
    sys::Srand15(3);
    // Replaces the first 0.2 s of the tone with values in -20 .. 20; the fixed seed makes them the
    // same on each run.
    for (int i = 0; i < 3200; ++i) s[i] = static_cast<int16_t>(sys::Rand15() % 41 - 20);
    LoadSignal(0, s);
    myFeatExtr[0].wavBase = "egg";
    view->selection.start = 0;
    view->selection.end = 3200;
    // The mark covers the same 3200 noise samples as the selection.
    view->selection.markStart = 0;
    view->selection.markEnd = 3200;
    // Occupies slot 0, so the new tier must go to slot 1 and become the current one.
    testing::MakeModifiedTier(0, "other", tmp.Path());
    nLabelTiers = 1;
    curLabelTier = 0;
    Command(kIdComputeDegg);
    ASSERT_EQ(nLabelTiers, 2);
    EXPECT_EQ(curLabelTier, 1);
    const LabelTier& tier = labelTiers[1];
    EXPECT_EQ(tier.baseName, "egg-new");
    EXPECT_EQ(tier.capacity, kDeggTierCapacity);
    EXPECT_EQ(view->showEditPanels, 1);
    // Fatal on purpose: the checks below index nLabels - 1, which would be -1 for an empty tier.
    ASSERT_GT(tier.nLabels, 10);
    // The segments cover the whole signal, split at the marks.
    EXPECT_FLOAT_EQ(tier.ti[0], 0.0f);
    EXPECT_FLOAT_EQ(tier.tf[tier.nLabels - 1], 15999 / kRate);
    // Counts the marks by their third label column, "o" for valleys and "c" for peaks. The tone
    // lasts 0.8 s, or 150 x 0.8 = 120 periods, so a limit of 100 leaves room for marks lost at the
    // edges.
    int valleys = 0, peaks = 0;
    for (int j = 0; j < tier.nLabels; ++j) {
        valleys += tier.labelColumns[j][2] == "o";
        peaks += tier.labelColumns[j][2] == "c";
    }
    // Close to one of each per period of the tone's 1 s - 0.2 s.
    EXPECT_GT(valleys, 100);
    EXPECT_GT(peaks, 100);
    EXPECT_EQ(labelTiers[0].nLabels, 1);  // the tier open before is untouched
}

}  // namespace
}  // namespace kelvora
