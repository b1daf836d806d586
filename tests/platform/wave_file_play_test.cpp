/*
 * Plays stretches of WAVE files and compares the bytes the recording device kept with the sample
 * bytes that went into the file. Wave builds a file in memory from the sound that Samples gives,
 * writing its header numbers with Put, and TempFolder puts it on disk for PlayWaveFile. A test
 * starts a play, moves time on with Step and then looks at the kept outputs, so the expected byte
 * counts are exact.
 */
#include "platform/audio/wave_file_play.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio/audio_stream.h"
#include "platform/audio/recording_device.h"
#include "recording_fixture.h"
#include "support/temp_folder.h"

namespace kelvora::audio {
namespace {

using kelvora::testing::TempFolder;

// Appends the low `bytes` bytes of v, lowest first, as RIFF stores its numbers: Put(s, 16000, 4)
// adds 80 3E 00 00.
void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A RIFF WAVE file; `data` is the sample bytes, `bits` and `format` its header.
std::string Wave(const std::string& data, int channels, int rate, int bits = 16, int format = 1) {
    std::string fmt;
    Put(fmt, format, 2);
    Put(fmt, channels, 2);
    Put(fmt, rate, 4);
    Put(fmt, rate * channels * bits / 8, 4);
    Put(fmt, channels * bits / 8, 2);
    Put(fmt, bits, 2);
    std::string file = "RIFF";
    // The size counts what follows it: 4 for WAVE, 8 + 16 for the format chunk, 8 + 4 for LIST and
    // 8 plus the samples for data, so 48 without samples.
    Put(file, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + 4 + 8 + data.size()), 4);
    file += "WAVEfmt ";
    Put(file, static_cast<uint32_t>(fmt.size()), 4);
    file += fmt;
    file += "LIST";  // a chunk the reader skips
    Put(file, 4, 4);
    file += "INFO";
    file += "data";
    Put(file, static_cast<uint32_t>(data.size()), 4);
    return file + data;
}

std::string Samples(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // Steps of 3 give each sample its own value, also after the cast wraps past 32767, so a
        // stretch that starts one sample off cannot compare equal.
        auto v = static_cast<int16_t>(i * 3 - 20000);
        bytes.append(reinterpret_cast<const char*>(&v), 2);
    }
    return bytes;
}

class WaveFilePlay : public kelvora::testing::RecordingAudioTest {
  protected:
    ~WaveFilePlay() override { StopWaveFile(); }
    TempFolder tmp;
};

TEST_F(WaveFilePlay, PlaysTheStretchBetweenTheTwoTimes) {
    struct Case {
        int channels, rate, fromMs, toMs;
        int firstFrame, endFrame;  // frames of the file that play
    };
    // A frame is ms * rate / 1000: 250 ms at 16000 Hz is frame 4000, and 100 ms at 44100 Hz is
    // frame 4410.
    const Case cases[] = {
        {1, 16000, 250, 750, 4000, 12000},
        {2, 44100, 0, 100, 0, 4410},
        {1, 16000, 900, 5000, 14400, 16000},  // past the end: to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels " << c.rate << " Hz");
        kelvora::audio::recording::Clear();
        std::string samples = Samples(16000 * c.channels);
        std::string path = tmp.Write("tone.wav", Wave(samples, c.channels, c.rate));
        ASSERT_EQ(PlayWaveFile(path, c.fromMs, c.toMs), kAudioOk);
        Step(c.toMs - c.fromMs);
        auto kept = recording::KeptOutputs();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].rate, c.rate);
        EXPECT_EQ(kept[0].channels, c.channels);
        size_t frameBytes = 2 * c.channels;
        EXPECT_EQ(kept[0].bytes, samples.substr(c.firstFrame * frameBytes,
                                                (c.endFrame - c.firstFrame) * frameBytes));
    }
}

TEST_F(WaveFilePlay, FilesThatAreNotSixteenBitPcmWaveReturnAnErrorAndPlayNothing) {
    const std::string samples = Samples(1600);
    const std::string good = Wave(samples, 1, 16000);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // 1602 bytes are 267 whole frames of 3 channels, so only the channel count is wrong there. 44
    // bytes end right after the LIST chunk's header; 30 bytes end inside the 16 bytes of the
    // format chunk.
    const Case cases[] = {
        {"text", "[NFFT]\n512\n"},
        {"empty", ""},
        {"8 bit", Wave(samples, 1, 16000, 8)},
        {"float", Wave(samples, 1, 16000, 32, 3)},
        {"3 channels", Wave(samples.substr(0, 1602), 3, 16000)},
        {"no data chunk", good.substr(0, 44)},
        {"cut in the header", good.substr(0, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = tmp.Write("bad.wav", c.bytes);
        EXPECT_EQ(PlayWaveFile(path, 0, 50), kAudioBadFile);
    }
    EXPECT_EQ(PlayWaveFile(tmp / "missing.wav", 0, 50), kAudioBadFile);
    std::string path = tmp.Write("good.wav", good);
    EXPECT_EQ(PlayWaveFile(path, 200, 300), kAudioBadRange);  // the file lasts 100 ms
    EXPECT_EQ(PlayWaveFile(path, 50, 20), kAudioBadRange);
    EXPECT_EQ(PlayWaveFile(path, -10, 20), kAudioBadRange);
    Step(100);
    EXPECT_TRUE(recording::KeptOutputs().empty());
}

TEST_F(WaveFilePlay, ANewPlayOrAStopEndsThePreviousOne) {
    std::string samples = Samples(16000);
    std::string path = tmp.Write("tone.wav", Wave(samples, 1, 16000));
    ASSERT_EQ(PlayWaveFile(path, 0, 1000), kAudioOk);
    Step(10);
    ASSERT_EQ(PlayWaveFile(path, 500, 1000), kAudioOk);
    Step(20);
    StopWaveFile();
    Step(1000);
    auto kept = recording::KeptOutputs();
    ASSERT_EQ(kept.size(), 2u);
    // 10 ms are 160 frames from the start; the second play begins at 500 ms, frame 8000, and its
    // 20 ms are 320 frames. The 1000 ms stepped after the stop add nothing.
    EXPECT_EQ(kept[0].bytes, samples.substr(0, 160 * 2));
    EXPECT_EQ(kept[1].bytes, samples.substr(8000 * 2, 320 * 2));
}

TEST_F(WaveFilePlay, DataChunkLongerThanTheFileKeepsWhatIsThere) {
    std::string samples = Samples(800);
    std::string file = Wave(samples, 1, 16000);
    file.resize(file.size() - 201);  // cut inside a sample
    std::string path = tmp.Write("cut.wav", file);
    ASSERT_EQ(PlayWaveFile(path, 0, 1000), kAudioOk);
    Step(100);
    // Of the 1600 sample bytes 1399 are left: 699 whole samples and one odd byte, which is
    // dropped, so 1398 bytes play.
    EXPECT_EQ(recording::KeptOutputs().at(0).bytes, samples.substr(0, samples.size() - 202));
}

}  // namespace
}  // namespace kelvora::audio
