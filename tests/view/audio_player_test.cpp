/*
 * Checks the exact samples the audio player sends out, using a recording device in place of real
 * sound output. A test sets the global delay, gain and start values, makes a play request, and
 * lets Played advance the device's clock and return what one stream received. Each range or stereo
 * request opens a mono and a stereo stream, so later requests are found at higher indices until
 * audio::recording::Clear empties the list. Expected values are worked out independently,
 * including the truncation toward zero of scaled samples.
 */
#include "view/commands/audio_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "paint/state/view_globals.h"
#include "platform/audio/recording_device.h"
#include "platform/recording_fixture.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

// Each sample's value gives its position, so a shifted or cut range shows up in the comparison.
// Values above 32767 would not fit, which limits from + n to 32768.
std::vector<int16_t> Ramp(int n, int from = 0) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(from + i);
    return v;
}

// The bytes are read in the machine's own order, and an odd last byte would be dropped.
std::vector<int16_t> SamplesOf(const std::string& bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

// One channel of interleaved stereo samples.
std::vector<int16_t> Channel(const std::vector<int16_t>& stereo, int c) {
    std::vector<int16_t> v;
    for (size_t i = static_cast<size_t>(c); i < stereo.size(); i += 2) v.push_back(stereo[i]);
    return v;
}

// Widening to int before abs lets -32768 count as 32768, which int16_t cannot hold.
int PeakOf(const std::vector<int16_t>& v) {
    int p = 0;
    for (int16_t x : v) p = std::max(p, std::abs(static_cast<int>(x)));
    return p;
}

class AudioPlayerTest : public testing::RecordingAudioTest {
  protected:
    // Delay, gain and start are globals that outlive a test, so they are set here and reset in the
    // destructor. At rate 16000 one millisecond is 16 samples.
    AudioPlayerTest() {
        audioPlayerDelay = 0;
        playerAutoGain = 0;
        audioPlayerDevice = -1;
        playStart = 0;
        player.rate = 16000;
    }
    ~AudioPlayerTest() override {
        player.StopPlayback();
        audioPlayerDelay = 0;
        playerAutoGain = 0;
        playStart = 0;
    }

    // Lets every queued block play to its end; then what stream `i` (in
    // order of opening: each request opens a mono and a stereo stream)
    // played. Missing streams give an empty list.
    std::vector<int16_t> Played(size_t i) {
        // The step must outlast the longest request, which is 70000 samples or 4.375 s; anything
        // still queued would be missing from the result.
        Step(10000);
        auto kept = audio::recording::KeptOutputs();
        return i < kept.size() ? SamplesOf(kept[i].bytes) : std::vector<int16_t>{};
    }
    size_t StreamCount() { return audio::recording::KeptOutputs().size(); }

    AudioPlayer player;
};

// Offsets within the pair of streams of one request. Without a Clear in between, the second
// request's streams are at 2 + kMono and 2 + kStereo.
constexpr size_t kMono = 0;
constexpr size_t kStereo = 1;

// 500 ms at 16 samples per millisecond gives 8000 zeros before the signal, and a negative delay
// adds none. With balance 0 the samples go to the mono stream, while the stereo one is opened but
// stays empty.
TEST_F(AudioPlayerTest, LeadInOfTheDelayComesBeforeTheSamples) {
    const std::vector<int16_t> signal = Ramp(400, 1);
    struct Case {
        int delayMs;
        size_t zeros;
    };
    for (const Case& c : {Case{0, 0}, Case{500, 8000}, Case{-20, 0}}) {
        SCOPED_TRACE(c.delayMs);
        audio::recording::Clear();
        audioPlayerDelay = c.delayMs;
        player.PlayRange(signal, 0, 400, 1.0f, 0);
        std::vector<int16_t> expected(c.zeros, 0);
        expected.insert(expected.end(), signal.begin(), signal.end());
        EXPECT_EQ(Played(kMono), expected);
        auto kept = audio::recording::KeptOutputs();
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[kMono].channels, 1);
        EXPECT_EQ(kept[kMono].rate, 16000);
        EXPECT_EQ(kept[kStereo].channels, 2);
        EXPECT_TRUE(kept[kStereo].bytes.empty());
        player.StopPlayback();
    }
}

TEST_F(AudioPlayerTest, AutomaticGainFollowsThePeak) {
    struct Case {
        int peak;
        int factor;  // 0: scaled down to 16300 (mono)
    };
    // The cases sit on both sides of each limit. Peaks below 2048 are multiplied by 8, below 4096
    // by 4 and below 8192 by 2; up to 16384 they stay as they are. So 2047 becomes 16376, while
    // 16385 is already scaled down to 16300.
    const Case cases[] = {{1500, 8},  {2047, 8},  {2048, 4}, {3000, 4}, {4095, 4},
                          {4096, 2},  {5000, 2},  {8191, 2}, {8192, 1}, {10000, 1},
                          {16384, 1}, {16385, 0}, {20000, 0}};
    playerAutoGain = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        audio::recording::Clear();
        const std::vector<int16_t> signal = {static_cast<int16_t>(-c.peak / 2), 7,
                                             static_cast<int16_t>(c.peak), -1};
        player.PlayRange(signal, 0, 4, 1.0f, 0);
        std::vector<int16_t> expected;
        for (int16_t x : signal) {
            expected.push_back(
                c.factor > 0 ? static_cast<int16_t>(x * c.factor)
                             : static_cast<int16_t>(static_cast<float>(x) / c.peak * 16300.0f));
        }
        EXPECT_EQ(Played(kMono), expected);
        if (c.factor == 0) {
            EXPECT_EQ(PeakOf(expected), 16300);
        }
        player.StopPlayback();
    }
}

TEST_F(AudioPlayerTest, LoudSignalsReachTheirTargetOnEachPath) {
    playerAutoGain = 1;
    const std::vector<int16_t> signal = {20000, -10000, 3};
    player.PlayRange(signal, 0, 3, 1.0f, 0);
    EXPECT_EQ(PeakOf(Played(kMono)), 16300);
    // The balanced path scales to 16384; balance 1 leaves the right channel whole.
    player.PlayRange(signal, 0, 3, 1.0f, 1);
    // Left at 99 percent, the 16384 peak becomes 16220.16 and is cut to 16220. The sample 3 scales
    // to 2.4576 and ends as 2 on both sides.
    const std::vector<int16_t> stereo = Played(2 + kStereo);
    EXPECT_EQ(Channel(stereo, 1), (std::vector<int16_t>{16384, -8192, 2}));
    EXPECT_EQ(Channel(stereo, 0), (std::vector<int16_t>{16220, -8110, 2}));
}

TEST_F(AudioPlayerTest, LongRequestsScaleEverySampleAsShortOnesDo) {
    // Longer than the 65536 values of a sample: the player maps them by table.
    playerAutoGain = 1;
    // The formula takes every value from -20000 to 20000 at least once, as 37 and 40001 share no
    // factor and 70000 exceeds 40001. The peak is therefore exactly 20000, the divisor used below.
    std::vector<int16_t> signal(70000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 40001) - 20000);
    player.PlayRange(signal, 0, 70000, 1.0f, 0);
    player.PlayRange(signal, 0, 70000, 1.0f, -30);
    std::vector<int16_t> mono, left, right;
    for (int16_t x : signal) {
        mono.push_back(static_cast<int16_t>(static_cast<float>(x) / 20000.0f * 16300.0f));
        // The balanced path is computed in double and the mono path in float. The right side takes
        // 70 percent of the unrounded value, so it is truncated once and not twice.
        const double scaled = x / 20000.0 * 16384.0;
        left.push_back(static_cast<int16_t>(scaled));
        right.push_back(static_cast<int16_t>(scaled * 70 / 100.0));
    }
    EXPECT_EQ(Played(kMono), mono);
    const std::vector<int16_t> stereo = Played(2 + kStereo);
    EXPECT_EQ(Channel(stereo, 0), left);
    EXPECT_EQ(Channel(stereo, 1), right);
}

TEST_F(AudioPlayerTest, TheLowestSampleIsScaledDownNotMultiplied) {
    playerAutoGain = 1;
    // The peak is 32768, one more than the largest positive sample, so the negative side must
    // count when the gain is chosen. The second sample becomes 16000 / 32768 * 16300 = 7958.98,
    // cut to 7958.
    const std::vector<int16_t> signal = {-32768, 16000, 100};
    player.PlayRange(signal, 0, 3, 1.0f, 0);
    const std::vector<int16_t> played = Played(kMono);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0], -16300);
    EXPECT_EQ(played[1], static_cast<int16_t>(16000.0f / 32768.0f * 16300.0f));
}

TEST_F(AudioPlayerTest, RangeIsCutToTheSignal) {
    const std::vector<int16_t> signal = Ramp(2000);
    struct Case {
        int start, count;
        int first, last;  // expected samples first..last-1; first == last: nothing queued
    };
    // A start before the signal shortens the request and does not shift it: -100 with 1000 samples
    // leaves 0 to 899. The request at -50 with 40 samples ends before the signal begins and queues
    // nothing.
    const Case cases[] = {
        {-100, 1000, 0, 900}, {1500, 1000, 1500, 2000}, {2000, 10, 0, 0}, {2500, 10, 0, 0},
        {10, 0, 0, 0},        {-50, 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.count));
        audio::recording::Clear();
        player.PlayRange(signal, c.start, c.count, 1.0f, 0);
        EXPECT_EQ(Played(kMono),
                  std::vector<int16_t>(signal.begin() + c.first, signal.begin() + c.last));
        player.StopPlayback();
    }
}

TEST_F(AudioPlayerTest, BalanceAttenuatesOneSide) {
    const std::vector<int16_t> signal = {1000, -999, 12345, -32768};
    struct Case {
        int balance;
        std::vector<int16_t> left, right;
    };
    // A positive balance b leaves the left side 100 - b percent, a negative one leaves the right
    // side 100 + b percent, and the other side is untouched. At -40 the sample -999 becomes -599.4
    // and is cut to -599.
    const Case cases[] = {
        {100, {0, 0, 0, 0}, signal},
        {50, {500, -499, 6172, -16384}, signal},
        {-40, signal, {600, -599, 7407, -19660}},
        {-100, signal, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        audio::recording::Clear();
        player.PlayRange(signal, 0, 4, 1.0f, c.balance);
        const std::vector<int16_t> stereo = Played(kStereo);
        EXPECT_EQ(Channel(stereo, 0), c.left);
        EXPECT_EQ(Channel(stereo, 1), c.right);
        EXPECT_TRUE(Played(kMono).empty());
        player.StopPlayback();
    }
}

TEST_F(AudioPlayerTest, DoubleSpeedKeeps1601SamplesAndSkips1600) {
    const std::vector<int16_t> signal = Ramp(10000);
    player.PlayRange(signal, 0, 10000, 2.0f, 0);
    const std::vector<int16_t> played = Played(kMono);
    ASSERT_EQ(played.size(), 5000u);
    // Runs of 1601 kept samples start at 0, 3201, 6402 and 9603.
    std::vector<int16_t> expected;
    // Three full runs give 4803 samples and the last, from 9603 to the end, adds 397. That makes
    // 5200, which the resize cuts to the 5000 that 10000 samples at double speed should fill.
    for (int run = 0; expected.size() < 5000; ++run) {
        for (int i = run * 3201; i < run * 3201 + 1601 && i < 10000; ++i)
            expected.push_back(static_cast<int16_t>(i));
    }
    expected.resize(5000);
    EXPECT_EQ(played, expected);
    EXPECT_EQ(played[1600], 1600);
    EXPECT_EQ(played[1601], 3201);
}

TEST_F(AudioPlayerTest, StereoUsesOneCommonPeakAndSilenceBeyondTheRightSignal) {
    playerAutoGain = 1;
    // Frame 0, holding the two 9s, is skipped. The larger peak of the two sides, 3000, sets a gain
    // of 4 for both, although 1500 alone would have given 8; this keeps their relative loudness.
    // The right signal ends after two frames and is filled up with zeros.
    playStart = 1;
    const std::vector<int16_t> left = {9, 1500, 2, -3, 4};
    const std::vector<int16_t> right = {9, 3000, -6};
    player.PlayStereo(left, right, 10);  // cut to the four frames of `left` after playStart
    const std::vector<int16_t> stereo = Played(kStereo);
    EXPECT_EQ(Channel(stereo, 0), (std::vector<int16_t>{6000, 8, -12, 16}));
    EXPECT_EQ(Channel(stereo, 1), (std::vector<int16_t>{12000, -24, 0, 0}));

    // playStart is still 1, so the leading 0 is skipped and both loud frames are played.
    audio::recording::Clear();
    const std::vector<int16_t> loud = {0, 20000, -20000};
    player.PlayStereo(loud, loud, 2);
    const std::vector<int16_t> scaled = Played(kStereo);
    EXPECT_EQ(Channel(scaled, 0), (std::vector<int16_t>{16384, -16384}));
}

TEST_F(AudioPlayerTest, ThreeChannelsMixHalfTheThirdIntoBothSides) {
    struct Case {
        const char* name;
        int autoGain;
        std::vector<int16_t> a, c, b;
        std::vector<int16_t> left, right;
    };
    // Left is a + c / 2 and right is b + c / 2, with c halved as an integer: -3 gives -1, hence 99
    // and 199. In the second case 32000 + 1000 exceeds the sample range and stops at 32767. In the
    // third 1000 + 500 = 1500 is multiplied by 8 to 12000.
    const Case cases[] = {
        {"half truncated toward zero", 0, {100, -5}, {-3, 3}, {200, 5}, {99, -4}, {199, 6}},
        {"clipped",
         0,
         {32000, -32000},
         {2000, -2000},
         {30000, -30000},
         {32767, -32768},
         {31000, -31000}},
        {"quiet signals gain", 1, {1000, 0}, {1000, 0}, {-1000, 0}, {12000, 0}, {-4000, 0}},
        {"a shorter channel reads silence", 0, {10, 20}, {4}, {30, 40}, {12, 20}, {32, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio::recording::Clear();
        playerAutoGain = c.autoGain;
        // The channel mixed into both sides is passed second, between left and right.
        player.PlayThreeChannels(c.a, c.c, c.b, 2);
        const std::vector<int16_t> stereo = Played(kStereo);
        EXPECT_EQ(Channel(stereo, 0), c.left);
        EXPECT_EQ(Channel(stereo, 1), c.right);
        player.StopPlayback();
    }
}

TEST_F(AudioPlayerTest, StopPlaybackCutsTheBlockAndLaterRequestsPlayAgain) {
    const std::vector<int16_t> signal = Ramp(16000);
    player.PlayRange(signal, 0, 16000, 1.0f, 0);
    Step(100);
    player.StopPlayback();
    const std::vector<int16_t> cut = Played(kMono);
    // The exact cut depends on the device's block handling, so only its limits and the matching
    // start are checked.
    EXPECT_GT(cut.size(), 0u);
    EXPECT_LT(cut.size(), 16000u);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), signal.begin()));

    player.PlayRange(signal, 10, 5, 1.0f, 0);
    // The streams of the stopped request are still in the list, so the new ones start at index 2.
    // Samples 10 to 14 are expected.
    EXPECT_EQ(Played(2 + kMono), Ramp(5, 10));
}

TEST_F(AudioPlayerTest, AnEarlierBlockPlaysToItsEndUnderALaterRequest) {
    // Two requests without a stop between them, as a sequence makes: the
    // first block's tail still sounds while the second one's lead-in runs.
    audioPlayerDelay = 500;
    const std::vector<int16_t> signal = Ramp(3200, 1);
    player.PlayRange(signal, 0, 1600, 1.0f, 0);
    Step(200);
    player.PlayRange(signal, 1600, 1600, 1.0f, 0);
    // Each request plays on streams of its own and gets its own 8000 zeros of lead-in. If the
    // second replaced the first, stream 0 would be short of its 1600 samples.
    std::vector<int16_t> first(8000, 0), second(8000, 0);
    first.insert(first.end(), signal.begin(), signal.begin() + 1600);
    second.insert(second.end(), signal.begin() + 1600, signal.end());
    EXPECT_EQ(Played(kMono), first);
    EXPECT_EQ(Played(2 + kMono), second);
}

TEST_F(AudioPlayerTest, AFailedOpenPlaysNothing) {
    audio::recording::FailNextOpen();
    player.PlayRange(Ramp(100), 0, 100, 1.0f, 0);
    EXPECT_EQ(StreamCount(), 0u);  // the stereo stream is not tried after the mono one failed
    // The failure applies to one open only, so this request works and its mono stream is the first
    // in the list. The signal is a temporary that is gone before Played runs, so the player must
    // not depend on it after the call.
    player.PlayRange(Ramp(100), 0, 100, 1.0f, 0);
    EXPECT_EQ(Played(kMono), Ramp(100));
}

TEST_F(AudioPlayerTest, WaveFilePlaysItsStretchAndASecondEndsTheFirst) {
    TempFolder tmp;
    const std::vector<int16_t> samples = Ramp(16000, -8000);
    const std::string path =
        tmp.Write("take ä.wav", testing::Riff(1, 16000, 32000, testing::SampleBytes(samples)));
    // The limits are in milliseconds: 250 to 750 covers samples 4000 to 11999. A wave file opens a
    // single stream, so the indices here are plain 0 and 1, not mono and stereo pairs.
    ASSERT_EQ(player.PlayWaveFileMci(path, 250, 750), 0);
    EXPECT_EQ(Played(0), std::vector<int16_t>(samples.begin() + 4000, samples.begin() + 12000));

    audio::recording::Clear();
    ASSERT_EQ(player.PlayWaveFileMci(path, 0, 1000), 0);
    Step(100);
    // The second file request ends the first one early, which therefore keeps only a leading part
    // of its samples. Its own 10 ms are samples 8000 to 8159.
    ASSERT_EQ(player.PlayWaveFileMci(path, 500, 510), 0);
    const std::vector<int16_t> first = Played(0);
    EXPECT_LT(first.size(), 16000u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), samples.begin()));
    EXPECT_EQ(Played(1), std::vector<int16_t>(samples.begin() + 8000, samples.begin() + 8160));

    EXPECT_NE(player.PlayWaveFileMci(tmp / "missing.wav", 0, 100), 0);
}

}  // namespace
}  // namespace kelvora
