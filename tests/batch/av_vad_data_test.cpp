/*
 * Checks how OpenAvVadData fills analysis record 0 with the signal, the audio frames and the face
 * tables of one recording, and the first label tier with its voice activity labels. AvRecording
 * writes a complete set of side files, and the tests then remove or replace single ones. The face
 * files are read in a fixed order and a missing one ends the loading, so the tables left empty
 * show where it stopped. The base path is passed by reference and becomes the label file's path
 * only when the loading gets that far. Records and tiers are global, so values set before a call
 * can show what it resets or keeps.
 */
#include "batch/av_vad_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/label_fixtures.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::ReadSegments;
using testing::Segment;
using testing::TempFolder;
using testing::WriteLabelFile;

// The side files of one recording "<folder>rec", made line by line; the audio
// is a 2 s tone from sox, 32000 samples.
class AvRecording : public TempFolder {
  public:
    AvRecording() {
        const std::string sox = "sox -n -r 16000 -b 16 -e signed -L '" + base + "-audio.raw" +
                                "' synth 2 sine 300 2>/dev/null";
        // EXPECT and not ASSERT, because the fatal form contains a return that a constructor does
        // not allow. The test needs the sox program on the machine.
        EXPECT_EQ(std::system(sox.c_str()), 0);
        Side("-vad.txt", "frame\tvad\n0 1\n1 1\n2 0\n");
        // The first number of a line is loaded as the value and the second as the time: "7 120"
        // gives audioValue 7 and audioTime 120.
        Side("-audio.txt", "5 100\n6 110\n7 120\n");
        // Line 1: three pairs; line 2: all 38 pairs.
        std::string full = "130\t2.5";
        // Point p gets x = p and y = -p, so a pair stored at the wrong point or with its halves
        // swapped shows up.
        for (int p = 0; p < 38; ++p) full += "\t" + std::to_string(p) + "\t" + std::to_string(-p);
        Side("-face.txt", "100\t1.25\t10\t11\t20\t21\t30\t31\n" + full + "\n");
        std::string many;
        for (int i = 0; i < 20; ++i) many += std::to_string(i) + ".5 x\n";
        Side("-delta.txt", many);  // more lines than faceCount + 10
        Side("-smooth.txt", "0.25 x\n0.75 x\n");
        // The 3 is there to show that the flag is stored as 1 and not as the number read.
        Side("-vadraw.txt", "0 a\n3 b\n");
        Side("-vadvideo.txt", "1\n0\n");
        WriteLabelFile(base + "-vad.ctr", {{0.5f, 1.0f, "v"}, {1.2f, 1.8f, "w"}, {1.9f, 0.0f, ""}});
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
        myFeatExtr[0].wavDir = Path();
    }

    void Side(const std::string& suffix, const std::string& text) { Write("rec" + suffix, text); }
    void Remove(const std::string& suffix) { std::filesystem::remove(base + suffix); }

    // The file's samples, as little-endian 16-bit values.
    std::vector<int16_t> FileSamples() const {
        const std::string bytes = Read(base + "-audio.raw");
        std::vector<int16_t> v(bytes.size() / 2);
        // The low byte comes first, so the bytes 0x34 0x12 give 0x1234. Going through unsigned
        // char keeps a low byte of 0x80 or more from spreading its sign over the high byte.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        return v;
    }

    // Path() can be used here because the TempFolder base is built before the members, and the
    // members before the constructor's body.
    const std::string base = Path() + "rec";
    testing::SharedRecordsGuard guard;
};

// The first line counts whatever it holds, so "1 2\n3 4\n" gives 1 just like a file with one
// header line. The 0 is left for an empty or missing file.
TEST(AvFrameFactor, CountsTheLinesBeforeTheDataLines) {
    TempFolder tmp;
    const struct {
        const char* text;
        int k;
    } cases[] = {
        {"header\n1 2\n3 4\n", 1},
        {"h1\nh2\n1 2\n", 2},
        {"1 2\n3 4\n", 1},
        {"only a header\n", 1},
        {"", 0},
        {"1 2\n", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(AvFrameFactor(tmp.Write("v.txt", c.text)), c.k) << c.text;
    EXPECT_EQ(AvFrameFactor(tmp / "missing.txt"), 0);
}

TEST(OpenAvVadData, LoadsTheSignalSideFilesAndVoiceActivityTier) {
    AvRecording rec;
    // A wrong count left from before; the 1 expected below shows that the loader replaces the
    // tiers and does not add to them.
    nLabelTiers = 3;
    // A copy, since the call changes its argument.
    std::string base = rec.base;
    OpenAvVadData(base);
    const FeatExtr& r = myFeatExtr[0];
    const AudioVisualBlock& av = r.options.avBlock;

    // k = 1: 160 samples skipped, the whole remainder read.
    const std::vector<int16_t> file = rec.FileSamples();
    ASSERT_EQ(file.size(), 32000u);
    EXPECT_EQ(r.nstotal, 32000);
    EXPECT_EQ(r.nChannels, 1);
    ASSERT_GE(r.samples.size(), 32000u);
    // Sample 160 of the file becomes sample 0 of the record, so the last one lands at 32000 - 160
    // - 1 = 31839. The total still counts the whole file, 32000, and so do the 201 frames.
    EXPECT_TRUE(std::equal(file.begin() + 160, file.end(), r.samples.begin()));
    EXPECT_EQ(r.samples[32000 - 160 - 1], file.back());
    EXPECT_EQ(r.nframes, 32000 / 160 + 1);

    // One entry for each of the 32000 / 160 = 200 frames, and ten spare ones.
    EXPECT_EQ(av.audioTime.size(), 200u + 10u);
    EXPECT_EQ(av.audioValue[2], 7);
    EXPECT_EQ(av.audioTime[2], 120);
    EXPECT_EQ(av.faceCount, 2);
    EXPECT_EQ(av.faceTime[0], 100);
    EXPECT_FLOAT_EQ(av.lipHeight[0], 1.25f);
    // The face file has two lines, so entry 2 keeps the fill value -1.
    EXPECT_FLOAT_EQ(av.lipHeight[2], -1.0f);
    // The first index is the point and the second the line of the face file.
    EXPECT_EQ(av.facePointX[2][0], 30);
    EXPECT_EQ(av.facePointY[2][0], 31);
    for (int p = 3; p < kAvFacePoints; ++p) {
        EXPECT_EQ(av.facePointX[p][0], -1) << p;
        EXPECT_EQ(av.facePointY[p][0], -1) << p;
    }
    EXPECT_EQ(av.facePointX[37][1], 37);
    EXPECT_EQ(av.facePointY[37][1], -37);
    // "-delta.txt" is read up to its array's size only.
    ASSERT_EQ(av.lipDelta.size(), 12u);
    EXPECT_FLOAT_EQ(av.lipDelta[11], 11.5f);
    EXPECT_FLOAT_EQ(av.lipDeltaSmooth[1], 0.75f);
    EXPECT_EQ(av.rawVadFlag, (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(av.videoVadFlag[0], 1);
    EXPECT_EQ(av.videoVadFlag[1], 0);

    // The closing row that ends at 0 is dropped.
    EXPECT_EQ(nLabelTiers, 1);
    EXPECT_EQ(curLabelTier, 0);
    EXPECT_EQ(labelTiers[0].nLabels, 2);
    EXPECT_FLOAT_EQ(labelTiers[0].tf[1], 1.8f);
    EXPECT_EQ(labelTiers[0].labelFolder, rec.Path());
    EXPECT_EQ(base, rec.base + "-vad.ctr");
}

// The factor is 0 for a missing or empty file, yet the skip and the table sizes are those of
// factor 1.
TEST(OpenAvVadData, WithoutAFrameFactorFileTheFramesAre160Samples) {
    AvRecording rec;
    rec.Remove("-vad.txt");
    std::string base = rec.base;
    OpenAvVadData(base);
    const std::vector<int16_t> file = rec.FileSamples();
    EXPECT_TRUE(std::equal(file.begin() + 160, file.end(), myFeatExtr[0].samples.begin()));
    EXPECT_EQ(myFeatExtr[0].options.avBlock.audioTime.size(), 200u + 10u);

    rec.Side("-vad.txt", "");  // an empty one likewise
    // Set back, because the first call turned it into the label file's path.
    base = rec.base;
    OpenAvVadData(base);
    EXPECT_EQ(myFeatExtr[0].options.avBlock.audioTime.size(), 200u + 10u);
}

TEST(OpenAvVadData, AMissingFaceFileEndsTheLoadingAfterTheAudioFrames) {
    AvRecording rec;
    std::string first = rec.base;
    OpenAvVadData(first);  // a block and a tier from before
    rec.Remove("-face.txt");
    std::string base = rec.base;
    OpenAvVadData(base);
    const AudioVisualBlock& av = myFeatExtr[0].options.avBlock;
    EXPECT_EQ(av.audioTime[1], 110);
    // The face tables and the tier of the first load must be gone, not left beside the new audio
    // frames.
    EXPECT_EQ(av.faceCount, 0);
    EXPECT_TRUE(av.lipDelta.empty());
    EXPECT_EQ(nLabelTiers, 0);
    // Unchanged, since the label file was not reached.
    EXPECT_EQ(base, rec.base);
    // A complete load ends at 201 frames; one that stops here leaves 200.
    EXPECT_EQ(myFeatExtr[0].nframes, 200);  // the audio frames' count
}

// The order is delta, smooth, vadraw, vadvideo, then the labels. A table is filled only if its own
// file and those before it exist, so the tier is not opened in any of these cases.
TEST(OpenAvVadData, EachMissingFaceFileStopsTheFilesAfterIt) {
    const struct {
        const char* missing;
        bool delta, smooth, raw, video;
    } cases[] = {
        {"-delta.txt", false, false, false, false},
        {"-smooth.txt", true, false, false, false},
        {"-vadraw.txt", true, true, false, false},
        {"-vadvideo.txt", true, true, true, false},
    };
    for (const auto& c : cases) {
        // Made anew for each case, as the file removed in the last one must be back.
        AvRecording rec;
        rec.Remove(c.missing);
        std::string base = rec.base;
        OpenAvVadData(base);
        const AudioVisualBlock& av = myFeatExtr[0].options.avBlock;
        EXPECT_EQ(av.faceCount, 2) << c.missing;
        EXPECT_EQ(!av.lipDelta.empty(), c.delta) << c.missing;
        EXPECT_EQ(!av.lipDeltaSmooth.empty(), c.smooth) << c.missing;
        EXPECT_EQ(!av.rawVadFlag.empty(), c.raw) << c.missing;
        EXPECT_EQ(!av.videoVadFlag.empty(), c.video) << c.missing;
        EXPECT_EQ(nLabelTiers, 0) << c.missing;
    }
}

TEST(OpenAvVadData, WithoutAudioTheRecordKeepsItsSignal) {
    AvRecording rec;
    rec.Remove("-audio.raw");
    // The recording has 32000 samples in one channel, so 1234 and 2 can only be what was there
    // before.
    myFeatExtr[0].nstotal = 1234;
    myFeatExtr[0].nChannels = 2;
    std::string base = rec.base;
    OpenAvVadData(base);
    EXPECT_EQ(myFeatExtr[0].nstotal, 1234);
    EXPECT_EQ(myFeatExtr[0].nChannels, 2);
    EXPECT_EQ(myFeatExtr[0].options.avBlock.faceCount, 2);
    // By now base names the label file: three rows on disk, but two labels in the tier.
    EXPECT_EQ(ReadSegments(base).size(), 3u);  // the file keeps its closing row
    EXPECT_EQ(labelTiers[0].nLabels, 2);
}

TEST(OpenAvVadData, LongFaceFieldsAreCutAndNothingIsReadPastTheArrays) {
    AvRecording rec;
    // A 65-character time stamp is cut to 63 characters; an x without its y
    // is no pair. Audio lines beyond the frames are not read.
    rec.Side("-face.txt", std::string(60, '0') + "12345\t1.5\t" + std::string(70, '7') + "\n");
    std::string audio;
    for (int i = 0; i < 300; ++i) audio += "1 " + std::to_string(i) + "\n";
    rec.Side("-audio.txt", audio);
    std::string base = rec.base;
    OpenAvVadData(base);
    const AudioVisualBlock& av = myFeatExtr[0].options.avBlock;
    EXPECT_EQ(av.faceCount, 1);
    EXPECT_EQ(av.faceTime[0], 123);
    EXPECT_EQ(av.facePointX[0][0], -1);
    EXPECT_EQ(av.audioTime.size(), 210u);
    EXPECT_EQ(av.audioTime[209], 209);
}

}  // namespace
}  // namespace kelvora
