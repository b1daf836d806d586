// Reading recordings into an analysis record and writing them back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "platform/sys/process.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

using kelvora::testing::FmtChunk;
using kelvora::testing::Le16;
using kelvora::testing::Le32;
using kelvora::testing::Riff;
using kelvora::testing::SampleBytes;

// Gives a test a record of its own. ReadChannelSegment, ReadWaveRange and WriteStereoWaveFile take
// no record, so the tests that call them work on the shared myFeatExtr[0] instead.
std::unique_ptr<FeatExtr> NewWaveRecord() {
    auto rec = std::make_unique<FeatExtr>();
    InitFeatExtr(*rec);
    return rec;
}

// Runs sox and waits, so the file is complete on return. ASSERT_EQ leaves only this helper when
// sox fails: the calling test goes on and then fails at its own read as well.
void AssertSox(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sox"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(sys::RunAndWait(argv), 0);
}

TEST(WaveIo, HeaderlessFileIsReadBigEndianAt16k) {
    TempFolder tmp;
    auto rec = NewWaveRecord();
    // The length is passed because the bytes contain zeros, which would end a plain C string. Read
    // big-endian, the pairs are 1 and 255; little-endian they would be 256 and -256.
    std::string path = tmp.Write("take.raw", std::string("\x00\x01\x00\xff", 4));
    ASSERT_EQ(rec->ReadWaveFile(path, false, 0), 0);
    EXPECT_EQ(rec->nstotal, 2);
    EXPECT_EQ(rec->samples[0], 1);
    EXPECT_EQ(rec->samples[1], 255);
    // The buffer is 100 samples longer than the signal: 2 + 100.
    EXPECT_EQ(rec->samples.size(), 102u);
    EXPECT_EQ(rec->nChannels, 1);
    EXPECT_EQ(rec->sampfreq, 16000.0f);
    EXPECT_EQ(rec->wavDir, tmp.Path());
    EXPECT_EQ(rec->wavBase, "take");
    EXPECT_EQ(rec->wavExt, "raw");
}

TEST(WaveIo, GeometryFollowsTheSamplingRate) {
    // The expected shift is a hundredth of the rate, 10 ms. The order is the rate in whole kHz
    // plus 3, so 44100 Hz gives 44 + 3 = 47, with 64 as its upper limit.
    struct Case {
        int rate;
        int lpcorder, frameshift, framelength;
    };
    // 96 kHz would give order 99; the frame analysis holds 64.
    const Case cases[] = {
        {8000, 11, 80, 512}, {16000, 19, 160, 512}, {44100, 47, 441, 1024}, {96000, 64, 960, 2048}};
    TempFolder tmp;
    for (const Case& c : cases) {
        std::string path = tmp / ("r" + std::to_string(c.rate) + ".wav");
        AssertSox({"-n", "-r", std::to_string(c.rate), "-b", "16", "-c", "1", path, "synth", "0.05",
                   "sine", "440"});
        auto rec = NewWaveRecord();
        ASSERT_EQ(rec->ReadWaveFile(path, false, 0), 0) << c.rate;
        EXPECT_EQ(rec->sampfreq, static_cast<float>(c.rate));
        // The tone lasts 0.05 s, a twentieth of the rate: 2205 samples at 44.1 kHz.
        EXPECT_EQ(rec->nstotal, c.rate / 20);
        EXPECT_EQ(rec->lpcorder, c.lpcorder) << c.rate;
        EXPECT_EQ(rec->frameshift, c.frameshift) << c.rate;
        EXPECT_EQ(rec->framelength, c.framelength) << c.rate;
        EXPECT_EQ(rec->halfframelength, c.framelength / 2);
        EXPECT_EQ(rec->options.f0WindowSetting, c.framelength);
        const FrameAnalysis& a = rec->analysis;
        EXPECT_EQ(a.geometry, rec.get());  // the work area reads the record's geometry
        EXPECT_EQ(a.geometry->lpcorder, c.lpcorder);
        EXPECT_EQ(a.f0Window, c.framelength);
        EXPECT_EQ(a.specWindow, c.framelength);
        EXPECT_EQ(a.fftSize, c.framelength);
        // Integer division drops the half when the shift is odd: (1024 - 441) / 2 is 291 at 44.1
        // kHz.
        EXPECT_EQ(a.halfWindow, (c.framelength - c.frameshift) / 2);
    }
}

TEST(WaveIo, SampleCountFromTheHeaderOrTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        int count;
        std::vector<int16_t> first;
    };
    std::string four = SampleBytes({5, -6, 7, -8});
    // A chunk of 14 bytes in all, its tag, its size and 6 bytes of content. The reader has to step
    // over it by its size to find the format chunk behind it.
    std::string list = "LIST" + Le32(6) + "INFOab";
    // The third argument of Riff is the data size written to the header, which may disagree with
    // the 8 bytes that follow. With size 0 the count is 52 / 2 = 26, though only 4 samples lie
    // behind the header, so the fifth must read as 0. In the last case the RIFF size is 0 too, and
    // the file must still be accepted.
    const Case cases[] = {
        {"plain", Riff(1, 16000, 8, four), 4, {5, -6, 7, -8}},
        // A data size of 0 counts the whole file, header included, as samples.
        {"data size 0", Riff(1, 16000, 0, four), (44 + 8) / 2, {5, -6, 7, -8, 0}},
        {"data size beyond the file", Riff(1, 16000, 4000000, four), 4, {5, -6, 7, -8}},
        {"list chunk first",
         "RIFF" + Le32(0) + "WAVE" + list + FmtChunk(1, 16000) + "data" + Le32(8) + four,
         4,
         {5, -6, 7, -8}},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        auto rec = NewWaveRecord();
        ASSERT_EQ(rec->ReadWaveFile(tmp.Write("c.wav", c.bytes), false, 0), 0) << c.name;
        EXPECT_EQ(rec->nstotal, c.count) << c.name;
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(rec->samples[i], c.first[i]) << c.name << " " << i;
    }
}

TEST(WaveIo, MinimumRaisesTheCountAndPadsWithZeros) {
    TempFolder tmp;
    auto rec = NewWaveRecord();
    ASSERT_EQ(
        rec->ReadWaveFile(tmp.Write("m.wav", Riff(1, 16000, 4, SampleBytes({3, 4}))), false, 10),
        0);
    // The file holds 4 bytes, so 2 samples; the last argument asks for at least 10, and the count
    // reports the raised length, not the length of the file.
    EXPECT_EQ(rec->nstotal, 10);
    EXPECT_EQ(rec->samples[1], 4);
    EXPECT_EQ(rec->samples[2], 0);
}

TEST(WaveIo, StereoMainSignalSplitsChannelsAndCopiesTheName) {
    TempFolder tmp;
    std::string path = tmp / "duo.wav";
    AssertSox({"-n", "-r", "16000", "-b", "16", "-c", "2", path, "synth", "0.1", "sine", "300",
               "sine", "1000"});
    auto rec = NewWaveRecord();
    ASSERT_EQ(rec->ReadWaveFile(path, false, 0), 0);
    EXPECT_EQ(rec->nChannels, 2);
    EXPECT_EQ(rec->nstotal, 1600);
    // One file supplies both channels, so the second signal gets the same base name and extension
    // as the first.
    EXPECT_EQ(rec->wavBase2, "duo");
    EXPECT_EQ(rec->wavExt2, "wav");
    // The 1000 Hz tone (right) changes sign far more often than the 300 Hz one (left).
    auto crossings = [&](const FrameTrack& t) {
        // A sine changes sign twice a period, so 0.1 s gives about 2 * 300 * 0.1 = 60 changes on
        // the left and 200 on the right. Zero counts as positive, so a sample of exactly 0 adds no
        // second change. The tolerance of 3 allows for the ends.
        int n = 0;
        for (int i = 1; i < 1600; ++i) n += (t[i - 1] < 0) != (t[i] < 0);
        return n;
    };
    EXPECT_NEAR(crossings(rec->samples), 60, 3);
    EXPECT_NEAR(crossings(rec->samples2), 200, 3);
}

TEST(WaveIo, SecondSignalFillsTheSecondChannelWithoutResizing) {
    TempFolder tmp;
    auto rec = NewWaveRecord();
    ASSERT_EQ(
        rec->ReadWaveFile(tmp.Write("a.wav", Riff(1, 16000, 6, SampleBytes({1, 2, 3}))), false, 0),
        0);
    // A mono second signal longer than the first: the record's count of samples is read.
    ASSERT_EQ(rec->ReadWaveFile(
                  tmp.Write("b.wav", Riff(1, 16000, 10, SampleBytes({9, 8, 7, 6, 5}))), true, 0),
              0);
    // Of the five samples only three are taken, as many as the record already has, and the 0 at
    // index 3 shows that reading stopped there. The size stays 3 + 100.
    EXPECT_EQ(rec->nstotal, 3);
    EXPECT_EQ(rec->samples.size(), 103u);
    EXPECT_EQ(rec->samples[0], 1);
    EXPECT_EQ(rec->samples2[0], 9);
    EXPECT_EQ(rec->samples2[2], 7);
    EXPECT_EQ(rec->samples2[3], 0);
    EXPECT_EQ(rec->nChannels, 2);
    EXPECT_EQ(rec->wavBase, "a");
    EXPECT_EQ(rec->wavBase2, "b");
    // A stereo file as second signal: the first channel stays, the file's left
    // channel goes into the second.
    ASSERT_EQ(rec->ReadWaveFile(
                  tmp.Write("c.wav", Riff(2, 16000, 12, SampleBytes({40, -40, 41, -41, 42, -42}))),
                  true, 0),
              0);
    // The data interleaves left and right, so the left channel is 40, 41, 42. A reader that did
    // not skip the right samples would leave 41 at index 2.
    EXPECT_EQ(rec->samples[0], 1);
    EXPECT_EQ(rec->samples2[0], 40);
    EXPECT_EQ(rec->samples2[2], 42);
    EXPECT_EQ(rec->wavBase2, "c");
}

TEST(WaveIo, WrittenWavesReadBackEqual) {
    TempFolder tmp;
    // WriteStereoWaveFile below takes no record and no rate. Its file carries the rate set in this
    // shared record, so a local record would not do here.
    auto& rec = myFeatExtr[0];
    InitFeatExtr(rec);
    FrameTrack v(30, 0);
    for (int i = 0; i < 30; ++i) v[i] = static_cast<int16_t>(i * 100 - 1000);
    // Both bounds are inclusive: samples 10 .. 19 are 10 samples or 20 bytes, which with the 44
    // bytes of header make the 64 checked next.
    ASSERT_EQ(rec.WriteWaveFile(tmp / "m.wav", v, 10, 19), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "m.wav").size(), 64u);
    auto back = NewWaveRecord();
    ASSERT_EQ(back->ReadWaveFile(tmp / "m.wav", false, 0), 0);
    ASSERT_EQ(back->nstotal, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(back->samples[i], v[10 + i]);

    FrameTrack right(30);
    for (int i = 0; i < 30; ++i) right[i] = static_cast<int16_t>(-7 * i);
    // Has to be set before the stereo file is written, as the header takes its rate from here. The
    // value differs from the 16 kHz of headerless files, so the check below cannot pass by a
    // default.
    rec.sampfreq = 22050;
    ASSERT_EQ(WriteStereoWaveFile(tmp / "s.wav", v, right, 0, 29), 0);
    ASSERT_EQ(back->ReadWaveFile(tmp / "s.wav", false, 0), 0);
    EXPECT_EQ(back->sampfreq, 22050.0f);
    EXPECT_EQ(back->nChannels, 2);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(back->samples[i], v[i]);
        EXPECT_EQ(back->samples2[i], right[i]);
    }

    // The test keeps no pointer to the stream and cannot close it, so the next read relies on the
    // data having reached the file when this call returns. The bounds are inclusive again: 5 .. 24
    // gives 20 samples.
    ASSERT_EQ(WriteRawBigEndian(v, 5, 24, std::fopen((tmp / "r.raw").c_str(), "wb")), 0);
    ASSERT_EQ(back->ReadWaveFile(tmp / "r.raw", false, 0), 0);
    ASSERT_EQ(back->nstotal, 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(back->samples[i], v[5 + i]);
}

TEST(WaveIo, PathRulesForNamesAndExtensions) {
    TempFolder tmp;
    auto rec = NewWaveRecord();
    // No dot anywhere in the path (the temporary folder may hold one, so these
    // paths are relative; nothing is opened without an extension).
    EXPECT_EQ(rec->ReadWaveFile("noext", false, 0), 1);
    EXPECT_EQ(rec->ReadWaveFile("take/noext", false, 0), 1);
    // The path starts with its dot, so no base name is left, and the result is the same as for a
    // missing extension.
    EXPECT_EQ(rec->ReadWaveFile(".wav", false, 0), 1);
    // A dot in a folder name: the file itself is opened by its full path, and
    // the names are cut at that dot.
    std::string path = tmp.Write("take.d/file", std::string("\x00\x05", 2));
    ASSERT_EQ(rec->ReadWaveFile(path, false, 0), 0);
    // The extension is not wav, so the bytes are read without a header and big-endian: 00 05 is 5,
    // where little-endian would give 1280.
    EXPECT_EQ(rec->samples[0], 5);
    EXPECT_EQ(rec->wavBase, "take");
    EXPECT_EQ(rec->wavExt, "d/file");
    EXPECT_EQ(rec->wavDir, tmp.Path());
}

TEST(WaveIo, RefusedFilesLeaveTheRecordAsItWas) {
    struct Case {
        const char* name;
        // The text "-" is a mark as well: no file is written for it, and the path leads nowhere.
        std::string bytes;  // empty: a folder
        int rc;
    };
    // Two mono samples in a well-formed chunk, shared by the cases whose fault lies in the format
    // chunk, so that the data cannot be the cause of the refusal.
    std::string data = "data" + Le32(4) + SampleBytes({1, 2});
    const Case cases[] = {
        {"truncated header", "RIFF" + Le32(36) + "WAVEfmt " + Le32(16), -1},
        {"channels 0", "RIFF" + Le32(40) + "WAVE" + FmtChunk(0, 16000) + data, -3},
        {"channels 3", "RIFF" + Le32(40) + "WAVE" + FmtChunk(3, 16000) + data, -3},
        {"rate 50 Hz", "RIFF" + Le32(40) + "WAVE" + FmtChunk(1, 50) + data, -1},
        {"no data", "RIFF" + Le32(36) + "WAVE" + FmtChunk(1, 16000) + "abcd" + Le32(0), -1},
        {"a folder", "", -1},
        {"missing file", "-", -1},
    };
    TempFolder tmp;
    std::string sox24 = tmp / "deep.wav";
    AssertSox({"-n", "-r", "16000", "-b", "24", "-c", "1", sox24, "synth", "0.01", "sine", "440"});
    auto rec = NewWaveRecord();
    // Sets the state that the loop below compares against: 3 samples, the last 13, base name
    // "good". All bad files go through this one record, so a change left by one of them shows up
    // in the later passes too.
    ASSERT_EQ(rec->ReadWaveFile(tmp.Write("good.wav", Riff(1, 16000, 6, SampleBytes({11, 12, 13}))),
                                false, 0),
              0);
    std::vector<std::pair<std::string, int>> paths;
    for (const Case& c : cases) {
        std::string path;
        if (c.bytes.empty()) {
            path = tmp.Path() + "folder.wav";
            std::filesystem::create_directories(path);
        } else if (c.bytes == "-") {
            path = tmp / "missing.wav";
        } else {
            // The files are all written before the first is read, so each needs a name of its own;
            // the number of paths so far supplies it.
            path = tmp.Write(std::string("bad-") + std::to_string(paths.size()) + ".wav", c.bytes);
        }
        paths.emplace_back(path, c.rc);
    }
    paths.emplace_back(sox24, -1);
    for (const auto& [path, rc] : paths) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(rec->ReadWaveFile(path, false, 0), rc) << path;
        // Ends the capture within the same pass, because gtest allows only one capture of stdout
        // at a time. For -1 the text must match exactly, with no line end; for -3 the output is
        // not compared.
        std::string out = ::testing::internal::GetCapturedStdout();
        if (rc == -1) {
            EXPECT_EQ(out, "Can't open wavefile!") << path;
        }
        EXPECT_EQ(rec->nstotal, 3) << path;
        EXPECT_EQ(rec->samples[2], 13) << path;
        EXPECT_EQ(rec->wavBase, "good") << path;
        EXPECT_EQ(rec->nChannels, 1) << path;
    }
}

TEST(WaveIo, ChannelSegmentFromTheEndOfAChannelFile) {
    TempFolder tmp;
    FeatExtr& rec = myFeatExtr[0];
    InitFeatExtr(rec);
    // The segment reader writes into the vectors at the given positions and does not enlarge them,
    // so they need their size beforehand: 20000 + 100 elements.
    ResizeSignalBuffers(rec, 20000);
    // Channel 1 of a set: 2 s at 16 kHz, sample k = k mod 20000 - 10000.
    std::vector<int16_t> s(32000);
    // The modulus keeps the values within -10000 .. 9999, which fits 16 bits. The values repeat
    // after 20000 samples, but the stretches compared below differ from each other.
    for (int k = 0; k < 32000; ++k) s[k] = static_cast<int16_t>(k % 20000 - 10000);
    tmp.Write("set-c01.wav", Riff(1, 16000, 64000, SampleBytes(s)));
    ASSERT_EQ(ReadChannelSegment(tmp.Path(), "set", 1, ".wav", 100, 110, false, -1.0), 0);
    // 16000 frames before the end is sample 16000.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rec.samples[100 + i], s[16000 + i]) << i;
    // The neighbours on both sides stay 0: the segment runs from 100 up to but not including 110.
    EXPECT_EQ(rec.samples[99], 0);
    EXPECT_EQ(rec.samples[110], 0);
    // A start time that is not negative counts from the beginning of the file: 0.5 s at 16 kHz is
    // sample 8000.
    ASSERT_EQ(ReadChannelSegment(tmp.Path(), "set", 1, ".wav", 0, 5, false, 0.5), 0);
    EXPECT_EQ(rec.samples[0], s[8000]);
    // An end beyond the vectors is cut at their size.
    ASSERT_EQ(ReadChannelSegment(tmp.Path(), "set", 1, ".wav", 20090, 30000, false, 0.0), 0);
    // Index 20099 is the last element, so from 20090 only 10 samples fit, s[0] to s[9].
    EXPECT_EQ(rec.samples[20099], s[9]);
    // Channel 2 would be the file set-c02.wav, which was never written.
    EXPECT_EQ(ReadChannelSegment(tmp.Path(), "set", 2, ".wav", 0, 5, false, 0.0), -1);
}

TEST(WaveIo, ChannelSegmentMixesTheOtherChannelsAtHalfLevel) {
    TempFolder tmp;
    FeatExtr& rec = myFeatExtr[0];
    InitFeatExtr(rec);
    ResizeSignalBuffers(rec, 100);
    tmp.Write("m-c01.wav", Riff(1, 16000, 8, SampleBytes({100, 200, 300, 400})));
    tmp.Write("m-c02.wav", Riff(1, 16000, 8, SampleBytes({10, 21, -31, 40})));
    tmp.Write("m-c03.wav", Riff(1, 16000, 8, SampleBytes({1000, 1000, 1000, 1000})));
    // With the mix turned on, channel 2 itself goes unscaled into the first signal, and the other
    // channel files of the set are added up in the second, each at half its value.
    ASSERT_EQ(ReadChannelSegment(tmp.Path(), "m", 2, ".wav", 0, 4, true, 0.0), 0);
    EXPECT_EQ(rec.samples[0], 10);  // the own channel
    EXPECT_EQ(rec.samples[2], -31);
    // 50 + 500 = 550. The own channel is left out: with half of its 10 the sum would be 555.
    EXPECT_EQ(rec.samples2[0], 100 / 2 + 1000 / 2);  // channels 1 and 3, halved
    EXPECT_EQ(rec.samples2[3], 400 / 2 + 1000 / 2);

    // A stereo file: channel 2 takes the right channel as its first.
    tmp.Write("s.wav", Riff(2, 16000, 8, SampleBytes({1, -1, 2, -2})));
    // Channel 0 stands for the plain name without a "-c" number, here s.wav. Left goes to the
    // first signal and right to the second.
    ASSERT_EQ(ReadChannelSegment(tmp.Path(), "s", 0, ".wav", 10, 12, false, 0.0), 0);
    EXPECT_EQ(rec.samples[11], 2);
    EXPECT_EQ(rec.samples2[11], -2);
    tmp.Write("s-c02.wav", Riff(2, 16000, 8, SampleBytes({1, -1, 2, -2})));
    // The same samples as before under a channel number of 2: index 11 is the second frame, and
    // its -2 from the right now comes first, with the left 2 in the second signal.
    ASSERT_EQ(ReadChannelSegment(tmp.Path(), "s", 2, ".wav", 10, 12, false, 0.0), 0);
    EXPECT_EQ(rec.samples[11], -2);
    EXPECT_EQ(rec.samples2[11], 2);
}

TEST(WaveIo, SecondSignalAt16kAveragesHigherRates) {
    struct Case {
        int rate;
        int rc;
        int nstotal;
        std::vector<int16_t> second;
    };
    // Whole multiples of 16 kHz are reduced by averaging groups. At 48 kHz three samples make one,
    // (3 + 6 + 9) / 3 = 6; at 32 kHz two do, and (3 + 6) / 2 = 4.5 is cut to 4. 22050 Hz is no
    // multiple, so it is refused and the count stays 6.
    const Case cases[] = {
        {16000, 0, 6, {3, 6, 9, 12, 15, 18}},
        {48000, 0, 2, {6, 15}},
        {32000, 0, 3, {4, 10, 16}},
        {22050, -2, 6, {}},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        auto rec = NewWaveRecord();
        ResizeSignalBuffers(*rec, 6);
        // Stands in for a first signal of 6 samples. A shorter second signal lowers this count, to
        // 2 at 48 kHz; a refused one must not touch it.
        rec->nstotal = 6;
        std::string path =
            tmp.Write("x.wav", Riff(1, c.rate, 12, SampleBytes({3, 6, 9, 12, 15, 18})));
        EXPECT_EQ(rec->ReadSecondSignal16k(path), c.rc) << c.rate;
        EXPECT_EQ(rec->nstotal, c.nstotal) << c.rate;
        for (size_t i = 0; i < c.second.size(); ++i)
            EXPECT_EQ(rec->samples2[i], c.second[i]) << c.rate;
        if (c.rc == 0) {
            EXPECT_EQ(rec->nChannels, 2);
        }
    }
    auto rec = NewWaveRecord();
    // Two channels are refused even at 16 kHz. The three calls here tell the failures apart by
    // code: -3 for the channels, -1 for a file that cannot be opened, 1 for a path without an
    // extension.
    EXPECT_EQ(rec->ReadSecondSignal16k(tmp.Write("st.wav", Riff(2, 16000, 4, SampleBytes({1, 2})))),
              -3);
    EXPECT_EQ(rec->ReadSecondSignal16k(tmp / "missing.wav"), -1);
    EXPECT_EQ(rec->ReadSecondSignal16k("take/noext"), 1);
}

TEST(WaveIo, RangeOfA16kMonoFile) {
    TempFolder tmp;
    FeatExtr& rec = myFeatExtr[0];
    InitFeatExtr(rec);
    std::string path = tmp.Write("r.wav", Riff(1, 16000, 12, SampleBytes({3, 6, 9, 12, 15, 18})));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // Both bounds are inclusive sample numbers, so 2 .. 4 gives the 3 samples 9, 12 and 15, stored
    // from index 0. The stream stays with the caller, who closes it.
    ASSERT_EQ(ReadWaveRange(2, 4, f), 0);
    std::fclose(f);
    EXPECT_EQ(rec.nstotal, 3);
    EXPECT_EQ(rec.samples.size(), 103u);
    EXPECT_EQ(rec.samples[0], 9);
    EXPECT_EQ(rec.samples[2], 15);
    struct Case {
        std::string bytes;
        int rc;
    };
    // The codes are positive here: 2 for a rate other than 16 kHz, 3 for a second channel.
    const Case refused[] = {{Riff(1, 8000, 4, SampleBytes({1, 2})), 2},
                            {Riff(2, 16000, 4, SampleBytes({1, 2})), 3}};
    for (const Case& c : refused) {
        std::FILE* g = std::fopen(tmp.Write("b.wav", c.bytes).c_str(), "rb");
        EXPECT_EQ(ReadWaveRange(0, 1, g), c.rc);
        // The caller closes the stream after a refusal too, and does so before the next pass
        // writes b.wav again.
        std::fclose(g);
    }
}

}  // namespace
}  // namespace kelvora
