/*
 * Checks reading and writing of 16-bit sample files, both RIFF waves and headerless big-endian
 * ones. InspectWave turns an open file into a WaveLayout, and the sample readers then rely on its
 * data offset, frame count and byte order, so most tests build a file, inspect it and read through
 * that layout. Further tests cover chunk order, padding, wrong sizes, the refusal codes, the
 * notices for odd files and the splitting of paths. Many files are built byte by byte, so that
 * header fields can be wrong on purpose.
 */
#include "speechfiles/wave_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

using kelvora::testing::FmtChunk;
using kelvora::testing::Le16;
using kelvora::testing::Le32;

// Gives the little-endian bytes of a wave's data chunk; the cast keeps the bit pattern of negative
// values, so -7 becomes F9 FF.
std::string Samples(std::initializer_list<int16_t> v) {
    std::string s;
    for (int16_t x : v) s += Le16(static_cast<uint16_t>(x));
    return s;
}

// Keeps the file open next to its layout, since the tests go on reading samples through in. A
// refused file still opens; the refusal shows in rc.
struct Opened {
    InputFile in;
    WaveLayout w;
    int rc = 0;
    explicit Opened(const std::string& path) {
        EXPECT_TRUE(in.Open(path));
        rc = InspectWave(in.get(), in.Length(), w);
    }
};

TEST(WaveFile, WriterMakesTheFortyFourByteHeader) {
    TempFolder tmp;
    std::vector<int16_t> v;
    for (int i = 10; i <= 19; ++i) v.push_back(static_cast<int16_t>(i));
    ASSERT_EQ(WriteMonoWave(tmp / "a.wav", v.data(), v.size(), 16000), 0);
    std::string bytes = TempFolder::Read(tmp / "a.wav");
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own 8 bytes: 44 + 10 * 2 = 64 bytes in the file, 64 - 8 = 56.
    EXPECT_EQ(bytes.substr(4, 4), Le32(56));
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(12, 24), FmtChunk(1, 16000, 16));
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(bytes.substr(40, 4), Le32(20));
    EXPECT_EQ(bytes.substr(44, 2), Le16(10));

    Opened f(tmp / "a.wav");
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.w.dataOffset, 44);
    EXPECT_EQ(f.w.declaredFrames, 10);
    std::vector<int16_t> back(10);
    EXPECT_EQ(ReadSamples(f.in.get(), f.w.dataOffset, back.data(), 10, false), 10u);
    EXPECT_EQ(back, v);
}

TEST(WaveFile, FindsFormatAndDataAfterOtherChunks) {
    TempFolder tmp;
    std::string list = "LIST" + Le32(10) + "INFOabcdef";
    // The RIFF size is 0 here, so the chunks must be found without relying on it.
    std::string file = "RIFF" + Le32(0) + "WAVE" + list + FmtChunk(1, 8000, 16) + "data" + Le32(4) +
                       Samples({7, -7});
    Opened f(tmp.Write("l.wav", file));
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.w.rate, 8000);
    // The two samples are the last 4 bytes of the file, so the offset can be worked out from its
    // size.
    EXPECT_EQ(f.w.dataOffset, static_cast<long long>(file.size()) - 4);
    std::vector<int16_t> s(2);
    ReadSamples(f.in.get(), f.w.dataOffset, s.data(), 2, false);
    EXPECT_EQ(s, (std::vector<int16_t>{7, -7}));
}

// Reads every sample of a mono wave through the layout the header gives.
std::vector<int16_t> MonoSamples(const std::string& path) {
    Opened f(path);
    EXPECT_EQ(f.rc, 0) << path;
    EXPECT_EQ(f.w.channels, 1) << path;
    // With one channel a frame is one sample, so declaredFrames is the buffer size; a wrong count
    // would show up as a short read or a different vector.
    std::vector<int16_t> s(static_cast<size_t>(f.w.declaredFrames));
    EXPECT_EQ(ReadSamples(f.in.get(), f.w.dataOffset, s.data(), s.size(), false), s.size()) << path;
    return s;
}

TEST(WaveFile, MetadataHoldingTheWordDataIsNotTakenForTheSamples) {
    TempFolder tmp;
    std::string plain = tmp / "plain.wav", titled = tmp / "titled.wav";
    ASSERT_EQ(sys::RunAndWait({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=16000:duration=0.5", "-c:a",
                               "pcm_s16le", "-bitexact", plain}),
              0);
    // Copying the stream leaves the samples untouched, so both files must give the same vector
    // even though the second has a title in front of them.
    ASSERT_EQ(sys::RunAndWait({"ffmpeg", "-v", "error", "-nostdin", "-i", plain, "-c", "copy",
                               "-metadata", "title=data chunk test", titled}),
              0);
    // The fixture only tests something when the title's "data" comes before the data chunk.
    std::string bytes = TempFolder::Read(titled);
    ASSERT_LT(bytes.find("data chunk test"), bytes.rfind("data"));

    std::vector<int16_t> expected = MonoSamples(plain);
    // 0.5 s at 16000 Hz; also rules out that two empty reads compare equal.
    ASSERT_EQ(expected.size(), 8000u);
    EXPECT_EQ(MonoSamples(titled), expected);
}

TEST(WaveFile, OddSizedChunkIsPaddedToAnEvenLength) {
    TempFolder tmp;
    // The odd chunk's text holds "data" and is followed by its pad byte.
    std::string odd = "note" + Le32(5) + "xdata" + std::string(1, '\0');
    std::string file = "RIFF" + Le32(0) + "WAVE" + FmtChunk(1, 16000, 16) + odd + "data" + Le32(6) +
                       Samples({3, -4, 5});
    Opened f(tmp.Write("odd.wav", file));
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.w.dataOffset, static_cast<long long>(file.size()) - 6);
    EXPECT_EQ(f.w.declaredFrames, 3);
    EXPECT_EQ(MonoSamples(tmp / "odd.wav"), (std::vector<int16_t>{3, -4, 5}));
}

TEST(WaveFile, ChunkSizesRunningPastTheEndFallBackToTheTagSearch) {
    TempFolder tmp;
    // The first chunk claims more bytes than the file has: the tags are then
    // searched, and the first "data" after the header is taken.
    std::string file = "RIFF" + Le32(0) + "WAVE" + "LIST" + Le32(100000) + "INFO" +
                       FmtChunk(1, 8000, 16) + "data" + Le32(4) + Samples({9, -9});
    Opened f(tmp.Write("long.wav", file));
    // Stepping over the first chunk would lead 100000 bytes on, far past the end, yet the file is
    // still accepted.
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.w.rate, 8000);
    EXPECT_EQ(f.w.dataOffset, static_cast<long long>(file.size()) - 4);
    EXPECT_EQ(MonoSamples(tmp / "long.wav"), (std::vector<int16_t>{9, -9}));
}

// The byte-by-byte search for the samples: after the first "data" tag from a
// position on, only when its size field lies inside the file.
TEST(WaveFile, DataSearchFindsTheFirstTagWithItsSizeField) {
    TempFolder tmp;
    // Offsets below build on these 36 bytes. In the second case the first tag is at 44, so the
    // samples start at 44 + 8 = 52, and the "data" that follows counts as its size field. In the
    // third the tag is at 48, which gives 56. Starting at 37 shows that the search needs no
    // alignment.
    const std::string head = "RIFF" + Le32(0) + "WAVE" + FmtChunk(1, 16000, 16);  // 36 bytes
    struct Case {
        std::string bytes;
        long long from, expected;
    } cases[] = {
        {head + "data" + Le32(2) + Samples({1}), 36, 44},
        {head + "LIST" + Le32(4) + "data" + "data" + Le32(2) + Samples({1}), 37, 52},
        {head + "LIST" + Le32(4) + "xxxx" + "data" + Le32(2) + Samples({1}), 37, 56},
        {head + "data" + "\x02\x00", 36, -1},  // the size field cut off
        {head + "LIST" + Le32(0), 36, -1},     // no tag at all
    };
    for (const Case& c : cases) {
        Opened f(tmp.Write("d.wav", c.bytes));
        EXPECT_EQ(FindDataSamples(f.in.get(), c.from), c.expected) << c.bytes.size();
    }
}

TEST(WaveFile, HeaderlessFileIsBigEndianAt16k) {
    TempFolder tmp;
    // The length is passed because the bytes include zeros, at which a plain C string would end.
    Opened f(tmp.Write("h.raw", std::string("\x00\x01\x00\xff", 4)));
    ASSERT_EQ(f.rc, 0);
    EXPECT_FALSE(f.w.riff);
    EXPECT_EQ(f.w.dataOffset, 0);
    EXPECT_EQ(f.w.fileFrames, 2);
    std::vector<int16_t> s(2);
    ReadSamples(f.in.get(), 0, s.data(), 2, f.w.bigEndian);
    // Read in the wrong byte order the same bytes would give 256 and -256.
    EXPECT_EQ(s, (std::vector<int16_t>{1, 255}));
}

TEST(WaveFile, RefusesFilesThatAreNotOurs) {
    struct Case {
        const char* name;
        std::string bytes;
        int rc;
    };
    // Two 16-bit samples behind a valid data tag, so that in the cases using it the part in front
    // is the reason for the refusal.
    std::string data = "data" + Le32(4) + Samples({1, 2});
    const Case cases[] = {
        {"truncated header", "RIFF" + Le32(36) + "WAVEfmt ", -1},
        {"no data tag", "RIFF" + Le32(36) + "WAVE" + FmtChunk(1, 16000, 16) + "junk" + Le32(0), -1},
        {"no fmt tag", "RIFF" + Le32(36) + "WAVE" + std::string(24, 'x') + data, -1},
        {"channels 0", "RIFF" + Le32(40) + "WAVE" + FmtChunk(0, 16000, 16) + data, -3},
        {"channels 3", "RIFF" + Le32(40) + "WAVE" + FmtChunk(3, 16000, 16) + data, -3},
        {"24-bit samples", "RIFF" + Le32(40) + "WAVE" + FmtChunk(1, 16000, 24) + data, -1},
        {"float samples", "RIFF" + Le32(40) + "WAVE" + FmtChunk(1, 16000, 16, 3) + data, -1},
        {"rate 50 Hz", "RIFF" + Le32(40) + "WAVE" + FmtChunk(1, 50, 16) + data, -1},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        Opened f(tmp.Write("bad.wav", c.bytes));
        // A channel count other than 1 or 2 has its own code, -3; the other refusals here give -1.
        EXPECT_EQ(f.rc, c.rc) << c.name;
    }
}

TEST(WaveFile, NoticeSaysWhatWasMadeOfAFileThatIsNotQuiteAWave) {
    using kelvora::testing::Riff;
    // 16000 bytes are 8000 samples. At 8 kHz the same bytes last 1 s, which matters for the second
    // short file.
    const std::string half(16000, '\x01');  // 0.5 s of 16-bit mono at 16 kHz
    const std::string headerless =
        "no RIFF header: read as headerless 16-bit big-endian samples at 16 kHz";
    struct Case {
        const char* name;
        std::string bytes;
        std::string notice;
    };
    // The missing time is worked out from the declared bytes: (64000 - 16000) / 32000 bytes per
    // second = 1.50 s, and at 8 kHz (20000 - 16000) / 16000 = 0.25 s. Sizes of 0 and 0xffffffff
    // give no notice. The extension decides whether a missing header is worth mentioning, and
    // ".WAV" counts like ".wav".
    const Case cases[] = {
        {"plain.wav", Riff(1, 16000, 16000, half), ""},
        {"picture.wav", "\x89PNG" + half, headerless},
        {"upper.WAV", half, headerless},
        {"corpus.raw", half, ""},  // headerless by its name
        {"corpus.ad", half, ""},
        {"empty.wav", "", ""},  // no samples: a problem, not a notice
        {"short.wav", Riff(1, 16000, 64000, half),
         "the data chunk is longer than the file: 1.50 s of samples are missing"},
        {"short8k.wav", Riff(1, 8000, 20000, half),
         "the data chunk is longer than the file: 0.25 s of samples are missing"},
        {"streamed.wav", Riff(1, 16000, 0xffffffffu, half), ""},
        {"unset.wav", Riff(1, 16000, 0, half), ""},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        EXPECT_EQ(WaveFileNotice(tmp.Write(c.name, c.bytes)), c.notice) << c.name;
    }
    EXPECT_EQ(WaveFileNotice(tmp / "missing.wav"), "");
}

TEST(WaveFile, FoldersAndMissingFilesDoNotOpen) {
    TempFolder tmp;
    InputFile in;
    // On Linux, fopen for reading succeeds on a folder, so a folder has to be told apart in some
    // other way.
    EXPECT_FALSE(in.Open(tmp.Path()));
    EXPECT_FALSE(in.Open(tmp / "missing.wav"));
}

TEST(WaveFile, StereoWriteAndReadSplitChannels) {
    TempFolder tmp;
    std::vector<int16_t> left = {1, 2, 3}, right = {-1, -2, -3}, interleave;
    ASSERT_EQ(WriteStereoWave(tmp / "s.wav", left.data(), right.data(), 3, 22050, interleave), 0);
    // The caller lends this buffer for mixing the channels; it is brought to its fixed size even
    // for 3 frames, and the read below uses it again.
    EXPECT_EQ(interleave.size(), kInterleaveSamples);
    Opened f(tmp / "s.wav");
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.w.channels, 2);
    // Two channels of 2 bytes each.
    EXPECT_EQ(f.w.blockAlign, 4);
    EXPECT_EQ(f.w.declaredFrames, 3);
    std::vector<int16_t> l(3), r(3);
    EXPECT_EQ(ReadStereoFrames(f.in.get(), f.w.dataOffset, l.data(), r.data(), 3, interleave), 3u);
    EXPECT_EQ(l, left);
    EXPECT_EQ(r, right);
}

TEST(WaveFile, RawBigEndianWriterSwapsAndCloses) {
    TempFolder tmp;
    std::vector<int16_t> v = {1, 255, -2};
    std::FILE* f = std::fopen((tmp / "r.raw").c_str(), "wb");
    // Takes over the stream and closes it, so the test must not call fclose. The bytes can be read
    // back right after, because closing has flushed them.
    ASSERT_EQ(WriteRawBigEndian(v.data(), v.size(), f), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "r.raw"), std::string("\x00\x01\x00\xff\xff\xfe", 6));
}

TEST(WaveFile, WriterReportsAFileThatCannotBeCreated) {
    TempFolder tmp;
    int16_t s = 0;
    // The parent folders don't exist and are not created; the failure is returned as 1.
    EXPECT_EQ(WriteMonoWave(tmp / "no/such/folder/a.wav", &s, 1, 16000), 1);
}

TEST(WaveFile, PathIsCutAtTheLastDotOfTheWholePath) {
    struct Case {
        const char* path;
        bool hasExt;
        const char* folder;
        const char* base;
        const char* ext;
    };
    // The dot is looked for in the whole path, so "dir.d/file" splits inside the folder name into
    // "dir" and "d/file". The folder is then what precedes the last slash or backslash before that
    // dot, or "./" if there is none. A path without a dot, or with nothing in front of it as in
    // ".wav", has no extension, and all parts stay empty.
    const Case cases[] = {
        {"data/a/rec.wav", true, "data/a/", "rec", "wav"},
        {"rec.raw", true, "./", "rec", "raw"},
        {"c:\\data\\rec.wav", true, "c:\\data\\", "rec", "wav"},
        {"x.y/rec.take.wav", true, "x.y/", "rec.take", "wav"},
        {"dir.d/file", true, "./", "dir", "d/file"},
        {"top/dir.d/file", true, "top/", "dir", "d/file"},
        {"noext", false, "", "", ""},
        {".wav", false, "", "", ""},
    };
    for (const Case& c : cases) {
        WavePathParts p = SplitWavePath(c.path);
        EXPECT_EQ(p.hasExtension, c.hasExt) << c.path;
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.base, c.base) << c.path;
        EXPECT_EQ(p.ext, c.ext) << c.path;
    }
}

}  // namespace
}  // namespace kelvora
