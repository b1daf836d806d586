/*
 * Checks the files that hold a record's frame tracks: what SaveFrameParameters writes as binary or
 * text, and what LoadFrameParameters restores from them. The round-trip tests fill a record from a
 * fixed seed, or extract one from synthesised speech, save it to a temporary folder, load it into
 * a second record and compare the tracks. The load states tell which encoding was read: 1 for
 * binary, 2 for text and 0 for no file. Other loader tests write small files by hand, some of them
 * damaged or cut short. The rest cover the search for the parameter folder, the export of selected
 * samples and the rewriting of a wave header's rate.
 */
#include "analysis/files/parameter_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extraction_fixtures.h"
#include "analysis/record/analysis_threads.h"
#include "analysis/record/feat_extr.h"
#include "analysis/track/post_process.h"
#include "analysis/track/vocal_fry.h"
#include "platform/sys/process.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

// A multiple of five, so that the frames divide evenly into the rows of the ".dat" file.
constexpr int kParameterFrames = 50;
constexpr int kOrder = 19;

// At 16000 Hz a shift of 160 samples makes one frame 10 ms, so 50 frames stand for 8000 samples.
// The arrays are sized here, before a test writes to a track.
std::unique_ptr<FeatExtr> EmptyRecord(int n = kParameterFrames) {
    auto r = std::make_unique<FeatExtr>();
    r->sampfreq = 16000.0f;
    r->frameshift = 160;
    r->lpcorder = kOrder;
    r->nstotal = n * 160;
    r->nframes = n;
    r->wavBase = "rec";
    ResizeFrameArrays(*r, n);
    return r;
}

// A record whose carried tracks hold values of their real ranges, from a
// fixed seed; a few frames hold the missing cases the formats treat apart.
std::unique_ptr<FeatExtr> FilledRecord(int n = kParameterFrames) {
    auto r = EmptyRecord(n);
    std::mt19937 rng(7);
    // The draws share one generator, so adding, removing or reordering a call changes the values
    // that come after it.
    auto uni = [&](int lo, int hi) {
        return static_cast<int16_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    for (int i = 0; i < n; ++i) {
        // The 16 rows are eight pairs of a lag and its periodicity. The lag starts at 20, so a
        // drawn value never looks like the zero that means no F0.
        for (int k = 0; k < 16; k += 2) {
            r->f0cand[k][i] = uni(20, 400);
            r->f0cand[k + 1][i] = uni(-500, 1200);
        }
        for (FrameTrack* t :
             {&r->power, &r->sonorantPower, &r->highPower, &r->midPower, &r->lowPower, &r->a1a3,
              &r->h1a1, &r->h1a3, &r->breathpow, &r->deltaF0})
            (*t)[i] = uni(-9000, 9000);
        r->f1f3syn[i] = uni(-1000, 1000);
        r->ips[i] = uni(-100, 100);
        for (int k = 0; k < 6; ++k) r->hnr[k][i] = uni(-3000, 3000);
        for (int k = 0; k < 4; ++k) r->formant[k][i] = uni(0, 200);
        r->motionAux1[i] = uni(0, 1);
        r->motionAux2[i] = uni(0, 1000);
        r->motionAux3[i] = uni(0, 1000);
        r->bestPeakValue[i] = uni(0, 1000);
        r->bestLag[i] = uni(20, 400);
        r->bestLobeWidth[i] = uni(1, 100);
        r->peakRatio[i] = uni(0, 2000);
        r->halfLagDeviation[i] = uni(0, 30);
        r->lobeWidthRatio[i] = uni(0, 2000);
        r->tilt[i] = uni(0, 1000);
        r->f0semitone[i] = uni(3000, 6000);
        r->f0reliability[i] = uni(0, 13);
        // Row 0 is left out because the files don't carry it; a loaded record has 32767 there.
        for (int j = 1; j <= kOrder; ++j) r->parcor[j][i] = uni(-29000, 29000);
        // A frame owns five consecutive subframe entries, from 5 * i to 5 * i + 4.
        for (int j = 0; j < 5; ++j) {
            r->subframePowerLow[5 * i + j] = uni(-9000, 9000);
            r->subframePowerMid[5 * i + j] = uni(-9000, 9000);
        }
    }
    r->f0cand[0][3] = 0;  // no F0: both columns missing in "-rms"
    r->ips[4] = 0;        // written as missing
    r->lowPower[5] = -10000;
    r->halfLagDeviation[6] = -10000;  // six missing shape values
    r->bestLag[7] = -10000;           // the last three missing
    r->formant[1][8] = 0;             // below 1: missing in the text file
    // Thresholds are held in hundredths of a dB: 1234 appears as 12.34 in the config file.
    r->options.powerThreshold = 1234;
    r->options.powerAfThreshold = -567;
    r->options.powerHfThreshold = 2000;
    r->options.f0Method = 3;
    // The PARCOR header stores this in tens of Hz, so 520 is written as 52. A value that isn't a
    // multiple of ten would not survive the round trip.
    r->options.lipsync.centerF1 = 520.0f;
    return r;
}

// A format of 0 selects the binary files and 1 the text files. The config and aspnoise files are
// written as text under both.
void SwitchAllOn(FeatExtr& r, short format) {
    FeatExtrOptions& o = r.options;
    o.paramFormat = format;
    o.saveParcor = o.saveLpc = o.saveLpcCepstrum = o.saveLpcMelCepstrum = o.saveLsp =
        o.saveFormant = 1;
    o.saveDat = o.saveNormAcf = o.saveF0Candidates = o.saveRms = o.saveSubBandRms = o.saveFry = 1;
}

// A final newline adds no empty line at the end, so the line counts in the tests are counts of
// written rows. A carriage return would stay in the line.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Counts tabs and adds one, so a row that ends in a tab counts one column more than it has values.
int Columns(const std::string& line) {
    return static_cast<int>(std::count(line.begin(), line.end(), '\t')) + 1;
}

// Saves n frames of `r` under tmp/rec and loads the files into a fresh record.
std::unique_ptr<FeatExtr> RoundTrip(FeatExtr& r, const TempFolder& tmp, int n = kParameterFrames) {
    // The fry file goes to paramOutDir and not to the prefix given to the save, so the folder has
    // to be set first.
    r.paramOutDir = tmp.Path();
    SaveFrameParameters(r, tmp / "rec", n);
    auto back = EmptyRecord(n);
    // This folder doesn't exist and has no "param" folder beside or above it, so the search falls
    // back to paramOutDir, where the files were just saved.
    back->wavDir = tmp / "nowhere/rec/";
    back->paramOutDir = tmp.Path();
    // The last argument is the index of the last frame, not a count.
    LoadFrameParameters(*back, "rec", n - 1);
    return back;
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> FilesIn(const TempFolder& tmp) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.Path()))
        files[entry.path().filename().string()] = TempFolder::Read(entry.path().string());
    return files;
}

// More frames than a round of stretches of the writer holds, the last
// stretch cut short.
constexpr int kLongFrames = 13'503;

TEST(SaveFrameParameters, NoFramesWritesNoFile) {
    TempFolder tmp;
    auto r = FilledRecord();
    SwitchAllOn(*r, 1);
    r->paramOutDir = tmp.Path();
    // With all switches on, a count of zero must still leave the folder empty, without even a
    // header or the config file.
    SaveFrameParameters(*r, tmp / "rec", 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
}

TEST(SaveFrameParameters, TextFilesHaveTheirHeadersAndColumns) {
    TempFolder tmp;
    auto r = FilledRecord();
    SwitchAllOn(*r, 1);
    r->paramOutDir = tmp.Path();
    SaveFrameParameters(*r, tmp / "rec", kParameterFrames);
    std::vector<std::string> rms = TextLines(TempFolder::Read(tmp / "rec-rms.txt"));
    // One header line precedes the frames, so the row of frame i is rms[i + 1].
    ASSERT_EQ(rms.size(), kParameterFrames + 1u);
    EXPECT_EQ(rms[0] + "\n",
              "#f0 [Hz]\tperiodicity (0~1)\tpower [dB]\tsonorant power [dB]\thigh freq. power "
              "[dB]\t mid freq. "
              "power [dB]\tlow freq power [dB]\tf0 after post-proc. [Hz]\tf0 reliability code (0 ~ "
              "13)\ta1-a3 "
              "[dB]\tf1f3syn (-1.0~1.0)\th1-a1 [dB]\tbreathpow [dB]\tips (-1.0~1.0)\th1-a3 "
              "[dB]\tf0 after "
              "post-proc [semitone]\tdelta f0 "
              "[semitone]\thnr[0]\thnr[1]\thnr[2]\thnr[3]\thnr[4]\thnr[5]\tvocal "
              "fry detection\n");
    EXPECT_EQ(Columns(rms[0]), 24);
    for (size_t i = 1; i < rms.size(); ++i) EXPECT_EQ(Columns(rms[i]), 24) << i;
    // Row 4 is frame 3, whose first candidate lag was set to 0; both the F0 and the periodicity
    // column are then written as missing.
    EXPECT_EQ(rms[4].substr(0, 14), "-10000\t-10000\t");
    std::vector<std::string> formant = TextLines(TempFolder::Read(tmp / "rec-formant.txt"));
    ASSERT_EQ(formant.size(), static_cast<size_t>(kParameterFrames));
    for (const std::string& line : formant)
        EXPECT_EQ(Columns(line), 8);  // seven values, each with its tab
    // The sub-band file has no header and one line per subframe, 250 lines for 50 frames.
    EXPECT_EQ(TextLines(TempFolder::Read(tmp / "rec-sbrms.txt")).size(), 5u * kParameterFrames);
    std::vector<std::string> parcor = TextLines(TempFolder::Read(tmp / "rec-parcor.txt"));
    // The header holds the order and the F1 centre in tens of Hz: 19, and 520 / 10 = 52.
    EXPECT_EQ(parcor[0], "19\t52");
    std::vector<std::string> aspnoise = TextLines(TempFolder::Read(tmp / "rec-aspnoise.txt"));
    EXPECT_EQ(aspnoise[0], "f1f3syn(-1 ~ 1)\ta1-a3[dB]\tbreathpow[dB]");
    EXPECT_EQ(aspnoise.size(), kParameterFrames + 1u);
    EXPECT_EQ(TempFolder::Read(tmp / "rec-config.txt"),
              "# power threshold [dB] (sonorant frequency band)\n[power threshold]\n12.34\n"
              "# power threshold [dB] (whole frequency band)\n[power af threshold]\n-5.67\n"
              "# power threshold [dB] (high frequency band)\n[power hf threshold]\n20.00\n"
              "# F0 estimation method: [0] LPC residual ACF; [1] F1 band ACF; [3] F3 band ACF; [6] "
              "SACF.\n"
              "[f0 estimation]\n3\n");
}

TEST(SaveFrameParameters, BinaryFilesHoldFixedSizesPerFrame) {
    TempFolder tmp;
    auto r = FilledRecord();
    SwitchAllOn(*r, 0);
    r->paramOutDir = tmp.Path();
    SaveFrameParameters(*r, tmp / "rec", kParameterFrames);
    // The sizes follow from two bytes for a ".sht" value and four for a ".flt" value. PARCOR adds
    // a header of two 16-bit values, 4 + 2 * 19 * 50 = 1904 bytes. The two cepstrum files have one
    // value more than the order because they include coefficient 0, 4 * 20 * 50 = 4000 bytes.
    struct Case {
        const char* file;
        long long bytes;
    };
    for (Case c : {Case{"rec-rms.sht", 20LL * kParameterFrames},
                   Case{"rec-formant.sht", 12LL * kParameterFrames},
                   Case{"rec-nacf.sht", 14LL * kParameterFrames},
                   Case{"rec-f0cand.sht", 32LL * kParameterFrames},
                   Case{"rec-sbrms.sht", 20LL * kParameterFrames},
                   Case{"rec-parcor.sht", 4 + 2LL * kOrder * kParameterFrames},
                   Case{"rec-lsp.sht", 2LL * kOrder * kParameterFrames},
                   Case{"rec-lpc.flt", 4LL * kOrder * kParameterFrames},
                   Case{"rec-lpccep.flt", 4LL * (kOrder + 1) * kParameterFrames},
                   Case{"rec-lpcmcep.flt", 4LL * (kOrder + 1) * kParameterFrames}}) {
        EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(tmp / c.file)), c.bytes)
            << c.file;
    }
    EXPECT_TRUE(std::filesystem::exists(tmp / "rec-config.txt"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "rec-aspnoise.txt"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "rec-rms.txt"));
}

TEST(SaveFrameParameters, NacfCasesOfMissingValues) {
    TempFolder tmp;
    auto r = FilledRecord();
    SwitchAllOn(*r, 1);
    r->paramOutDir = tmp.Path();
    SaveFrameParameters(*r, tmp / "rec", kParameterFrames);
    std::vector<std::string> nacf = TextLines(TempFolder::Read(tmp / "rec-nacf.txt"));
    // The file has no header line, so the index is the frame number.
    auto fields = [&](int i) {
        std::vector<std::string> out;
        std::istringstream in(nacf[i]);
        std::string f;
        while (std::getline(in, f, '\t')) out.push_back(f);
        return out;
    };
    // Frame 6 has no half-lag deviation, which blanks the first six columns and leaves the
    // seventh, the tilt. Frame 7 has no best lag, which blanks that column and the last three
    // shape values, columns 3 to 5.
    std::vector<std::string> six = fields(6), three = fields(7);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(six[k], "-10000") << k;
    EXPECT_NE(six[6], "-10000");
    EXPECT_NE(three[0], "-10000");
    EXPECT_EQ(three[1], "-10000");
    for (int k = 3; k < 6; ++k) EXPECT_EQ(three[k], "-10000") << k;
    // Without a label tier both label cells are question marks.
    EXPECT_EQ(nacf[10].substr(nacf[10].size() - 3), "?\t?");
}

TEST(SaveFrameParameters, NacfLabelCellsComeFromTheGivenTier) {
    TempFolder tmp;
    auto r = FilledRecord();
    SwitchAllOn(*r, 1);
    r->paramOutDir = tmp.Path();
    LabelTier tier;
    tier.Allocate(4);
    // Frames are 10 ms apart, so this label covers frames 10 to 30: 0.10 s lies after its start at
    // 0.095, and 0.31 s lies beyond its end at 0.305.
    tier.InsertLabel(0.095f, 0.305f, 0, "x");
    // The cells take their text from text1; the "x" passed to InsertLabel doesn't appear in them.
    tier.text1[0] = "a";
    tier.InsertLabel(0.345f, 0.405f, 1, "x");  // no text
    SaveFrameParameters(*r, tmp / "rec", kParameterFrames, &tier);
    std::vector<std::string> nacf = TextLines(TempFolder::Read(tmp / "rec-nacf.txt"));
    auto cell = [&](int i) {
        const std::string& l = nacf[i];
        size_t pos = 0;
        // Skips eleven tabs, which leaves the two label cells at the end of the row.
        for (int k = 0; k < 11; ++k) pos = l.find('\t', pos) + 1;
        return l.substr(pos);
    };
    // The first two and last two frames of a label get "tr" in the first cell, while the second
    // cell keeps the label's text: 10, 11, 29 and 30 are marked, and 12 to 28 are plain. Frame 36
    // lies within the second label, but without text it looks the same as a frame outside any
    // label.
    EXPECT_EQ(cell(9), "?\t?");
    EXPECT_EQ(cell(10), "tr\ta\t");
    EXPECT_EQ(cell(11), "tr\ta\t");
    EXPECT_EQ(cell(12), "a\ta\t");
    EXPECT_EQ(cell(28), "a\ta\t");
    EXPECT_EQ(cell(29), "tr\ta\t");
    EXPECT_EQ(cell(30), "tr\ta\t");
    EXPECT_EQ(cell(31), "?\t?");
    EXPECT_EQ(cell(36), "?\t?");
}

TEST(SaveFrameParameters, FryRunsBecomeCtrRows) {
    TempFolder tmp;
    auto r = EmptyRecord();
    r->options.saveFry = 1;
    r->paramOutDir = tmp.Path();
    for (int k = 1; k <= 5; ++k) r->vfflags[k] = kFryRegion;  // entries 1..5
    for (int k = 100; k <= 109; ++k) r->vfflags[k] = kFrySimilarPulse;
    // Both flag values count as fry, and the single empty entry at 110 doesn't end the run.
    r->vfflags[111] = kFryRegion;  // one entry apart: the same run
    // The prefix differs from the record's base name on purpose: the fry file is named after
    // wavBase and placed in paramOutDir.
    SaveFrameParameters(*r, tmp / "other-prefix", kParameterFrames);
    // Entries are 2 ms apart. A run starts two entries before its first index and ends one before
    // its last: entries 1 to 5 give (1 - 2) * 0.002 = -0.002 and (5 - 1) * 0.002 = 0.008, and
    // entries 100 to 111 give 0.196 and 0.220. The lines end in CR LF.
    EXPECT_EQ(TempFolder::Read(tmp / "rec-fry.ctr"),
              "rec\t-0.0020\t0.0080\tfr\r\nrec\t0.1960\t0.2200\tfr\r\n");
}

TEST(SaveFrameParameters, DatLinesDoNotDependOnTheLspSwitch) {
    std::string dat[2];
    for (short lsp : {0, 1}) {
        TempFolder tmp;
        auto r = FilledRecord();
        r->options.saveDat = 1;
        r->options.saveLsp = lsp;
        r->options.paramFormat = 1;
        for (int i = 0; i < kParameterFrames; ++i) r->f0reliability[i] = 13;
        r->paramOutDir = tmp.Path();
        SaveFrameParameters(*r, tmp / "rec", kParameterFrames);
        std::string text = TempFolder::Read(tmp / "rec.dat");
        // Cuts the first two lines, which differ between the runs because each run has a temporary
        // folder of its own.
        dat[lsp] = text.substr(text.find('\n', text.find('\n') + 1));  // without the name lines
        std::vector<std::string> lines = TextLines(text);
        // Four lines come first, then one row for every five frames, then two closing lines: 4 +
        // 10 + 2 = 16.
        ASSERT_EQ(lines.size(), 4u + kParameterFrames / 5 + 2);
        // The second number is the count of rows, 50 / 5 = 10, and the third the count of values
        // in a row; a row has one more tab-separated column than that.
        EXPECT_EQ(lines[3], "50\t10\t46");
        EXPECT_EQ(Columns(lines[4]), 47);
        EXPECT_EQ(lines.back(), "0\trec.wav");
        // Saving also fills the motion values in the record itself, and the first of them is the
        // number found at this place in the first row.
        EXPECT_EQ(r->motion.androidMotion[0][0], std::stoi(TextLines(text)[4].substr(15)));
    }
    EXPECT_EQ(dat[0], dat[1]);
}

// The six track families are expected to agree, which holds when their files were all written in
// the same format or are all absent.
void ExpectStates(const FeatExtr& b, int state) {
    const FeatExtrOptions& o = b.options;
    for (int v :
         {o.f0candState, o.rmsState, o.sbrmsState, o.parcorState, o.formantState, o.nacfState})
        EXPECT_EQ(v, state);
}

// The tracks both encodings carry exactly: F0 candidates, powers and voice
// quality, motion values, PARCOR and the mel-cepstrum computed from it.
void ExpectCommonTracksEqual(const FeatExtr& b, const FeatExtr& r, int n = kParameterFrames) {
    // An ASSERT in a helper ends the helper and not the calling test, so the caller goes on after
    // a mismatch here.
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 16; ++k) ASSERT_EQ(b.f0cand[k][i], r.f0cand[k][i]);
        for (auto t :
             {&FeatExtr::power, &FeatExtr::sonorantPower, &FeatExtr::highPower, &FeatExtr::midPower,
              &FeatExtr::lowPower, &FeatExtr::a1a3, &FeatExtr::f1f3syn, &FeatExtr::h1a1,
              &FeatExtr::breathpow, &FeatExtr::motionAux2, &FeatExtr::motionAux3})
            ASSERT_EQ((b.*t)[i], (r.*t)[i]) << i;
        for (int j = 1; j <= kOrder; ++j) ASSERT_EQ(b.parcor[j][i], r.parcor[j][i]);
        // FilledRecord doesn't set the mel-cepstrum, so r has to be saved before this comparison;
        // RoundTrip does that.
        for (int j = 0; j <= kOrder; ++j) ASSERT_EQ(b.lpcmcep[j][i], r.lpcmcep[j][i]);
    }
    EXPECT_EQ(b.parcor[0][10], 32767);
    EXPECT_EQ(b.options.powerThreshold, 1234);
    EXPECT_EQ(b.options.powerAfThreshold, -567);
    EXPECT_EQ(b.options.f0Method, 3);
    EXPECT_FLOAT_EQ(b.options.lipsync.centerF1, 520.0f);
}

TEST(ParameterFiles, BinaryRoundTripIsExact) {
    TempFolder tmp;
    auto r = FilledRecord();
    SwitchAllOn(*r, 0);
    auto b = RoundTrip(*r, tmp);
    ExpectStates(*b, 1);
    ExpectCommonTracksEqual(*b, *r);
    for (int i = 0; i < kParameterFrames; ++i) {
        // The binary file keeps a zero ips as zero, while the text file turns it into a missing
        // value.
        ASSERT_EQ(b->ips[i], r->ips[i]);
        ASSERT_EQ(b->tilt[i], r->tilt[i]);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(b->formant[k][i], r->formant[k][i]);
        for (int j = 0; j < 5; ++j) {
            ASSERT_EQ(b->subframePowerLow[5 * i + j], r->subframePowerLow[5 * i + j]);
            ASSERT_EQ(b->subframePowerMid[5 * i + j], r->subframePowerMid[5 * i + j]);
        }
    }
    EXPECT_EQ(b->options.powerHfThreshold, 2000);
    // Frames 6 and 7 come back as the writer put them: the shape values it treats as missing are
    // -10000, even where the source record held a number.
    EXPECT_EQ(b->bestLag[20], r->bestLag[20]);
    EXPECT_EQ(b->bestLag[6], -10000);
    EXPECT_EQ(b->peakRatio[7], -10000);
    EXPECT_EQ(b->bestPeakValue[7], r->bestPeakValue[7]);
    // No file carries deltaPower; it is derived on loading as the sonorant power two frames ahead
    // minus that two frames behind. Frames without both neighbours, such as 1 and 49, get 0.
    EXPECT_EQ(b->deltaPower[10], r->sonorantPower[12] - r->sonorantPower[8]);
    EXPECT_EQ(b->deltaPower[1], 0);
    EXPECT_EQ(b->deltaPower[kParameterFrames - 1], 0);
}

TEST(ParameterFiles, LongBinaryRoundTripPutsEveryFrameInItsPlace) {
    TempFolder tmp;
    auto r = FilledRecord(kLongFrames);
    SwitchAllOn(*r, 0);
    // The thread count isn't part of a record, so it is put back to 0 after the round trip to keep
    // it from reaching later tests.
    SetFrameLoopThreads(3);
    auto b = RoundTrip(*r, tmp, kLongFrames);
    SetFrameLoopThreads(0);
    ExpectStates(*b, 1);
    ExpectCommonTracksEqual(*b, *r, kLongFrames);
}

TEST(SaveFrameParameters, LongRecordsGiveTheSameFilesOnAnyThreadCount) {
    for (short format : {0, 1}) {
        std::map<std::string, std::string> files[2];
        const int threads[2] = {1, 3};
        TempFolder tmp;  // the same folder for both runs: the ".dat" file names itself
        for (int run = 0; run < 2; ++run) {
            auto r = FilledRecord(kLongFrames);
            SwitchAllOn(*r, format);
            r->paramOutDir = tmp.Path();
            SetFrameLoopThreads(threads[run]);
            SaveFrameParameters(*r, tmp / "rec", kLongFrames);
            SetFrameLoopThreads(0);
            files[run] = FilesIn(tmp);
            // The second run starts in an empty folder, so a file left by the first run can't
            // stand in for one that the second failed to write.
            for (const auto& [name, bytes] : files[run]) std::filesystem::remove(tmp / name);
        }
        // Ten files of frame data, the config and aspnoise files, the ".dat" file and the fry file
        // make 14.
        EXPECT_EQ(files[0].size(), 14u) << format;  // every switch on, the fry and config files
        for (const auto& [name, bytes] : files[0])  // not EXPECT_EQ: megabytes of text
            EXPECT_TRUE(bytes == files[1][name]) << name;
    }
}

TEST(ParameterFiles, TextRoundTripKeepsTheFormatsPrecision) {
    TempFolder tmp;
    auto r = FilledRecord();
    SwitchAllOn(*r, 1);
    auto b = RoundTrip(*r, tmp);
    ExpectStates(*b, 2);
    ExpectCommonTracksEqual(*b, *r);
    for (int i = 0; i < kParameterFrames; ++i) {
        ASSERT_EQ(b->h1a3[i], r->h1a3[i]);
        // The F0 columns come from candidate pair 0.
        if (r->f0cand[0][i] >= 1) {
            // The F0 column is in Hz, so this also covers the conversion from lag to frequency and
            // back without a change of one sample.
            ASSERT_EQ(b->f0Lag[i], r->f0cand[0][i]) << i;
            ASSERT_EQ(b->periodicity[i], r->f0cand[1][i]) << i;
        }
        // A zero ips comes back as missing. The seed may draw zeros besides the one set for frame
        // 4, hence the test on the value and not on the frame.
        ASSERT_EQ(b->ips[i], r->ips[i] == 0 ? -10000 : r->ips[i]);
        // The noise ratios are checked here and not in the binary test because just the text file
        // has columns for them.
        for (int k = 0; k < 6; ++k) ASSERT_EQ(b->hnr[k][i], r->hnr[k][i]);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(b->formant[k][i], r->formant[k][i] < 1 ? -10000 : r->formant[k][i]);
        for (int j = 0; j < 5; ++j) {
            // The sub-band text keeps fewer digits than the track, so the values may move by up to
            // 5 units.
            ASSERT_NEAR(b->subframePowerLow[5 * i + j], r->subframePowerLow[5 * i + j], 5);
            ASSERT_NEAR(b->subframePowerMid[5 * i + j], r->subframePowerMid[5 * i + j], 5);
        }
        // Frames 6 and 7 are left out here because part of their shape values is written as
        // missing; the checks after the loop cover them.
        if (r->halfLagDeviation[i] != -10000 && r->bestLag[i] != -10000) {
            for (auto t : {&FeatExtr::bestPeakValue, &FeatExtr::bestLag, &FeatExtr::bestLobeWidth,
                           &FeatExtr::peakRatio, &FeatExtr::halfLagDeviation,
                           &FeatExtr::lobeWidthRatio, &FeatExtr::tilt})
                ASSERT_EQ(((*b).*t)[i], ((*r).*t)[i]) << i;
        }
    }
    EXPECT_EQ(b->f0Lag[3], -10000);
    EXPECT_EQ(b->periodicity[3], -10000);
    EXPECT_EQ(b->lowPower[5], -10000);
    for (auto t : {&FeatExtr::bestPeakValue, &FeatExtr::bestLag, &FeatExtr::bestLobeWidth,
                   &FeatExtr::peakRatio, &FeatExtr::halfLagDeviation, &FeatExtr::lobeWidthRatio})
        EXPECT_EQ(((*b).*t)[6], -10000);
    EXPECT_EQ(b->tilt[6], r->tilt[6]);
    EXPECT_EQ(b->bestPeakValue[7], r->bestPeakValue[7]);
    EXPECT_EQ(b->peakRatio[7], -10000);
}

// A recording extracted from speech: espeak-ng resampled to 16 kHz after a
// quiet lead-in, so that the thresholds are estimated from background frames.
class SpeechRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string e = tmp / "e.wav", e16 = tmp / "e16.wav", q = tmp / "q.wav";
        wave = tmp / "qe.wav";
        // The fixture runs espeak-ng and SoX as external programs. A failed ASSERT in SetUp keeps
        // the test body from running on a missing recording.
        ASSERT_EQ(sys::RunAndWait({"espeak-ng", "-w", e,
                                   "The features of a recording are kept in parameter files."}),
                  0);
        // Both parts need the same rate and sample size before SoX can join them below.
        ASSERT_EQ(testing::Sox({e, "-r", "16000", "-b", "16", e16}), 0);
        ASSERT_EQ(testing::Sox({"-n", "-r", "16000", "-b", "16", q, "synth", "1.2", "whitenoise",
                                "vol", "0.001"}),
                  0);
        // The order of the inputs puts the noise first, which gives the recording 1.2 s of quiet
        // background before the speech.
        ASSERT_EQ(testing::Sox({q, e16, wave}), 0);
        original = std::make_unique<FeatExtr>();
        testing::LoadForExtraction(*original, wave, 0);
        ExtractFrameFeatures(*original, original->samples, original->nstotal);
        FeatExtrOptions& o = original->options;
        // Marks the F0 candidates, powers and PARCOR as present, with the value a binary load
        // gives, before the post-processing sees the record.
        o.f0candState = o.rmsState = o.parcorState = 1;
        PostProcessFeatures(*original);
        // Integer division drops a last frame that isn't complete.
        frames = original->nstotal / original->frameshift;
    }

    // Saves the original into a folder of its own and loads it into a fresh record.
    std::unique_ptr<FeatExtr> SaveAndLoad(short format) {
        // The formats need separate folders because a binary file is preferred over a text file of
        // the same name. The path ends in a separator since the base name is appended directly.
        std::string dir = tmp / (format == 1 ? "text/" : "binary/");
        std::filesystem::create_directories(dir);
        SwitchAllOn(*original, format);
        SaveFrameParameters(*original, dir + "qe", frames);
        auto back = std::make_unique<FeatExtr>();
        // The second record gets its wave and sizes from the same recording, so the loaded tracks
        // fit into arrays of the right length.
        testing::LoadForExtraction(*back, wave, 0);
        back->paramOutDir = dir;
        LoadFrameParameters(*back, "qe", frames - 1);
        return back;
    }

    TempFolder tmp;
    std::string wave;
    std::unique_ptr<FeatExtr> original;
    int frames = 0;
};

TEST_F(SpeechRoundTrip, BinaryFilesReproduceEveryTrackTheyCarry) {
    auto b = SaveAndLoad(0);
    FeatExtr& r = *original;
    ExpectStates(*b, 1);
    int voiced = 0;
    for (int i = 0; i < frames; ++i) {
        for (int k = 0; k < 16; ++k) ASSERT_EQ(b->f0cand[k][i], r.f0cand[k][i]) << i;
        for (auto t : {&FeatExtr::power, &FeatExtr::sonorantPower, &FeatExtr::highPower,
                       &FeatExtr::midPower, &FeatExtr::lowPower, &FeatExtr::a1a3,
                       &FeatExtr::f1f3syn, &FeatExtr::h1a1, &FeatExtr::breathpow, &FeatExtr::ips,
                       &FeatExtr::motionAux2, &FeatExtr::motionAux3, &FeatExtr::tilt})
            ASSERT_EQ((b.get()->*t)[i], (r.*t)[i]) << i;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(b->formant[k][i], r.formant[k][i]);
        for (int j = 1; j <= r.lpcorder; ++j) ASSERT_EQ(b->parcor[j][i], r.parcor[j][i]);
        for (int j = 0; j <= r.lpcorder; ++j) ASSERT_EQ(b->lpcmcep[j][i], r.lpcmcep[j][i]);
        for (int j = 0; j < 5; ++j)
            ASSERT_EQ(b->subframePowerLow[5 * i + j], r.subframePowerLow[5 * i + j]);
        // The shape values: six missing without a half-lag deviation, three without a best lag.
        if (r.halfLagDeviation[i] == -10000) {
            ASSERT_EQ(b->bestPeakValue[i], -10000);
        } else {
            ASSERT_EQ(b->bestPeakValue[i], r.bestPeakValue[i]);
            ASSERT_EQ(b->peakRatio[i], r.bestLag[i] == -10000 ? -10000 : r.peakRatio[i]);
        }
        // Counts frames with a high F0 reliability. The check after the loop keeps the test from
        // passing on a recording in which hardly any voice was found.
        voiced += r.f0reliability[i] > 10;
    }
    EXPECT_GT(voiced, 20);
    EXPECT_EQ(b->options.powerThreshold, r.options.powerThreshold);
    EXPECT_EQ(b->options.powerAfThreshold, r.options.powerAfThreshold);
    // The order comes back through the header of the PARCOR file.
    EXPECT_EQ(b->lpcorder, r.lpcorder);
}

TEST_F(SpeechRoundTrip, TextFilesReproduceTheTracksWithinTheirRounding) {
    auto b = SaveAndLoad(1);
    FeatExtr& r = *original;
    ExpectStates(*b, 2);
    for (int i = 0; i < frames; ++i) {
        for (int k = 0; k < 16; ++k) ASSERT_EQ(b->f0cand[k][i], r.f0cand[k][i]) << i;
        for (auto t : {&FeatExtr::power, &FeatExtr::sonorantPower, &FeatExtr::highPower,
                       &FeatExtr::midPower, &FeatExtr::lowPower, &FeatExtr::a1a3,
                       &FeatExtr::f1f3syn, &FeatExtr::h1a1, &FeatExtr::breathpow, &FeatExtr::h1a3})
            ASSERT_EQ((b.get()->*t)[i], (r.*t)[i]) << i;
        ASSERT_EQ(b->ips[i], r.ips[i] == 0 ? -10000 : r.ips[i]) << i;
        for (int k = 0; k < 6; ++k) ASSERT_EQ(b->hnr[k][i], r.hnr[k][i]) << i;
        // A lag below 1 means no F0 and blanks both the F0 and the periodicity column.
        int lag = r.f0cand[0][i];
        ASSERT_EQ(b->f0Lag[i], lag < 1 ? -10000 : lag) << i;
        ASSERT_EQ(b->periodicity[i], lag < 1 ? -10000 : r.f0cand[1][i]) << i;
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(b->formant[k][i], r.formant[k][i] < 1 ? -10000 : r.formant[k][i]);
        for (int j = 1; j <= r.lpcorder; ++j) ASSERT_EQ(b->parcor[j][i], r.parcor[j][i]);
        for (int j = 0; j <= r.lpcorder; ++j) ASSERT_EQ(b->lpcmcep[j][i], r.lpcmcep[j][i]);
        for (int j = 0; j < 5; ++j)
            ASSERT_NEAR(b->subframePowerLow[5 * i + j], r.subframePowerLow[5 * i + j], 5);
        // A missing half-lag deviation blanks all six shape values. The tilt isn't one of them and
        // is compared for all frames below.
        if (r.halfLagDeviation[i] == -10000) {
            ASSERT_EQ(b->bestPeakValue[i], -10000);
            ASSERT_EQ(b->lobeWidthRatio[i], -10000);
        } else {
            ASSERT_EQ(b->bestPeakValue[i], r.bestPeakValue[i]);
            ASSERT_EQ(b->bestLobeWidth[i], r.bestLobeWidth[i]);
        }
        ASSERT_EQ(b->tilt[i], r.tilt[i]);
    }
    EXPECT_EQ(b->options.powerThreshold, r.options.powerThreshold);
    EXPECT_EQ(b->options.powerAfThreshold, r.options.powerAfThreshold);
    EXPECT_EQ(b->options.powerHfThreshold, r.options.powerHfThreshold);
    EXPECT_EQ(b->options.f0Method, r.options.f0Method);
}

class LoadFrameParametersTest : public ::testing::Test {
  protected:
    // Loads the files of tmp as parameters of a wave in tmp/nowhere/rec/.
    std::unique_ptr<FeatExtr> Load(int frames = kParameterFrames) {
        auto r = EmptyRecord();
        // The value 77 marks entries that a load didn't touch, so a test can see where the data of
        // a file ended.
        for (int i = 0; i < kParameterFrames; ++i)
            r->f0cand[0][i] = r->power[i] = r->formant[0][i] = 77;
        r->wavDir = tmp / "nowhere/rec/";
        r->paramOutDir = tmp.Path();
        // The record always has 50 frames; the argument limits how many of them are read.
        LoadFrameParameters(*r, "rec", frames - 1);
        return r;
    }
    TempFolder tmp;
};

TEST_F(LoadFrameParametersTest, ParcorHeaderIsClamped) {
    struct Case {
        int order, f1;
        int wantOrder;
        float wantF1;
    };
    // Orders from 1 to 64 are taken, and others give 19. The F1 centre is taken from 35 to 90 in
    // tens of Hz, and others give 490 Hz: 34 and 91 fall back, 35 gives 350 Hz and 90 gives 900
    // Hz.
    for (Case c : {Case{0, 34, 19, 490.0f}, Case{65, 91, 19, 490.0f}, Case{64, 35, 64, 350.0f},
                   Case{1, 90, 1, 900.0f}, Case{32767, 50, 19, 500.0f}}) {
        tmp.Write("rec-parcor.txt",
                  std::to_string(c.order) + "\t" + std::to_string(c.f1) + "\n0.5\t0.25\n");
        auto r = Load();
        EXPECT_EQ(r->lpcorder, c.wantOrder) << c.order;
        EXPECT_FLOAT_EQ(r->options.lipsync.centerF1, c.wantF1) << c.f1;
        // A coefficient of 0.5 becomes 16384, half of the 16-bit scale. A row with fewer values
        // than the order is still read.
        EXPECT_EQ(r->parcor[1][0], 16384);
        EXPECT_EQ(r->options.parcorState, 2);
    }
}

TEST_F(LoadFrameParametersTest, ConfigValuesAreChecked) {
    tmp.Write("rec-config.txt",
              "[power threshold]\n95.00\n[power af threshold]\n12.34\n[f0 estimation]\n2\n");
    auto r = Load();
    // 95.00 is refused and the threshold stays 0, while the valid section after it is still read.
    EXPECT_EQ(r->options.powerThreshold, 0);
    EXPECT_EQ(r->options.powerHfThreshold, 0);
    EXPECT_EQ(r->options.powerAfThreshold, 1234);  // rounded, not truncated to 1233
    // The methods 2 and 4 are refused and leave 0; 5 is accepted.
    EXPECT_EQ(r->options.f0Method, 0);
    // Also covers CR LF line ends and sections in a different order from the one the writer uses.
    tmp.Write("rec-config.txt", "[f0 estimation]\r\n4\r\n[power hf threshold]\r\n-3.5\r\n");
    r = Load();
    EXPECT_EQ(r->options.f0Method, 0);
    EXPECT_EQ(r->options.powerHfThreshold, -350);
    tmp.Write("rec-config.txt", "[f0 estimation]\n5\n");
    EXPECT_EQ(Load()->options.f0Method, 5);
}

TEST_F(LoadFrameParametersTest, BinaryFileWinsOverText) {
    tmp.Write("rec-f0cand.txt",
              std::string("1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t\n"));
    // 32 bytes are one frame of 16 values of two bytes. The low byte comes first, so setting
    // bin[0] makes the first value 42, where the text file has 1.
    std::string bin(32, '\0');
    bin[0] = 42;
    tmp.Write("rec-f0cand.sht", bin);
    auto r = Load();
    EXPECT_EQ(r->options.f0candState, 1);
    EXPECT_EQ(r->f0cand[0][0], 42);
    EXPECT_EQ(r->f0cand[0][1], 77);  // the file holds one frame
}

TEST_F(LoadFrameParametersTest, ZeroF0InRmsTextIsMissing) {
    tmp.Write("rec-rms.txt", "#header\n0\t0.5\t10\t20\t30\t40\n125.00\t0.9\t1\t2\t3\t4\n");
    auto r = Load();
    // An F0 of 0 blanks the lag alone; the periodicity beside it is kept, 0.5 as 500 thousandths.
    EXPECT_EQ(r->f0Lag[0], -10000);
    EXPECT_EQ(r->periodicity[0], 500);
    EXPECT_EQ(r->power[0], 1000);
    // The lag is the rate divided by the F0: 16000 / 125 = 128 samples. The rows stop after the
    // sixth column, mid-frequency power, and are read all the same.
    EXPECT_EQ(r->f0Lag[1], 128);
    EXPECT_EQ(r->midPower[1], 400);
    EXPECT_EQ(r->power[2], 77);
}

TEST_F(LoadFrameParametersTest, NoFilesLeaveEverythingAndClearTheStates) {
    auto r = EmptyRecord();
    // A state left from an earlier load has to be cleared when no file is found, or the record
    // would claim tracks that weren't loaded. The tracks and thresholds themselves stay.
    r->options.f0candState = 1;
    r->options.powerThreshold = 321;
    r->wavDir = tmp / "nowhere/rec/";
    r->paramOutDir = tmp.Path();
    r->power[3] = 55;
    LoadFrameParameters(*r, "rec", kParameterFrames - 1);
    EXPECT_EQ(r->options.f0candState, 0);
    EXPECT_EQ(r->options.parcorState, 0);
    EXPECT_EQ(r->options.powerThreshold, 321);
    EXPECT_EQ(r->power[3], 55);
    EXPECT_EQ(r->nframes, kParameterFrames);
}

TEST_F(LoadFrameParametersTest, GarbageAndTruncatedFilesLoadSafely) {
    const char* families[] = {"-nacf",  "-f0cand", "-formant", "-rms",
                              "-sbrms", "-parcor", "-config"};
    // The fixed seed makes the junk the same on repeated runs, so a failure can be reproduced. A
    // size of 0 may be drawn and gives empty files.
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round) {
        for (const char* f : families) {
            std::string junk;
            size_t size = std::uniform_int_distribution<size_t>(0, 3000)(rng);
            for (size_t k = 0; k < size; ++k) junk.push_back(static_cast<char>(rng()));
            // One run of 5000 digits reads as a number far too large for any integer type.
            if (round == 1) junk = std::string(5000, '9');
            if (round == 2) junk = "\xff\x7f\xff\x7f" + junk;  // header 32767
            tmp.Write(std::string("rec") + f + ".sht", junk);
            tmp.Write(std::string("rec") + f + ".txt", junk);
            if (std::string(f) == "-config") tmp.Write("rec-config.txt", junk);
        }
        // As long as a binary file exists it is read instead of the text file, so the last round
        // removes the binaries to get the junk text parsed.
        if (round == 3) {
            for (const char* f : families)
                std::filesystem::remove(tmp / (std::string("rec") + f + ".sht"));
        }
        auto r = Load();
        // The order indexes the coefficient rows, so it must stay between 1 and 64 whatever the
        // header said; apart from that the loads just have to finish.
        EXPECT_GE(r->lpcorder, 1);
        EXPECT_LE(r->lpcorder, 64);
    }
}

TEST_F(LoadFrameParametersTest, TruncatedBinaryKeepsTheFramesNotReached) {
    // 103 bytes are three whole frames of 32 bytes and 7 bytes of a fourth. The incomplete frame
    // is not stored in part, so frame 3 keeps its 77.
    std::string bin(32 * 3 + 7, '\x01');
    tmp.Write("rec-f0cand.sht", bin);
    auto r = Load();
    EXPECT_EQ(r->f0cand[0][2], 0x0101);
    EXPECT_EQ(r->f0cand[0][3], 77);
}

TEST_F(LoadFrameParametersTest, StopsAtTheFramesAsked) {
    tmp.Write("rec-formant.txt", "1\t2\t3\t4\t5\t6\t7\t\n1\t2\t3\t4\t5\t6\t7\t\nx\n");
    // Loading up to frame 0 sets nframes to 1 and leaves the second row of the file unused.
    auto r = Load(1);
    EXPECT_EQ(r->nframes, 1);
    EXPECT_EQ(r->formant[0][0], 1);
    EXPECT_EQ(r->formant[0][1], 77);
}

TEST(ParameterFolder, ParentIsTheTextBeforeTheLastInnerSeparator) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A separator at the very end is passed over: "/data/rec/" is cut at the one before "rec".
    // Without an inner separator the text comes back unchanged, as for "rec/" and "/", while
    // "/data" has one at its start and gives an empty text.
    for (Case c : {Case{"/data/rec/", "/data"}, Case{"/data", ""}, Case{"rec/", "rec/"},
                   Case{"rec", "rec"}, Case{"C:\\data\\rec\\", "C:\\data"}, Case{"a/b/c", "a/b"},
                   Case{"", ""}, Case{"/", "/"}}) {
        EXPECT_EQ(ParentFolderText(c.in), c.out) << c.in;
    }
}

TEST(ParameterFolder, SearchesBesideThenAboveThenTheOutputFolder) {
    TempFolder tmp;
    std::string wavDir = tmp / "data/rec/";
    std::filesystem::create_directories(wavDir);
    // The fallback is returned as given, without a check that it exists.
    EXPECT_EQ(FindParameterFolder(wavDir, "out/"), "out/");
    // The folders are created from the least to the most preferred, so each step shows the new one
    // winning over those found before.
    std::filesystem::create_directories(tmp / "param");
    EXPECT_EQ(FindParameterFolder(wavDir, "out/"), tmp / "param/");
    std::filesystem::create_directories(tmp / "data/param");
    EXPECT_EQ(FindParameterFolder(wavDir, "out/"), tmp / "data/param/");
}

TEST(ParameterFolder, LoadingReadsFromTheFolderFound) {
    TempFolder tmp;
    auto r = FilledRecord();
    SwitchAllOn(*r, 0);
    std::filesystem::create_directories(tmp / "data/param");
    std::filesystem::create_directories(tmp / "data/rec");
    r->paramOutDir = tmp / "data/param/";  // the fry file goes there, not into the current folder
    SaveFrameParameters(*r, tmp / "data/param/rec", kParameterFrames);
    auto b = EmptyRecord();
    b->wavDir = tmp / "data/rec/";
    // This folder holds no files, so the values below can come just from the "param" folder beside
    // the wave folder.
    b->paramOutDir = tmp / "elsewhere/";
    LoadFrameParameters(*b, "rec", kParameterFrames - 1);
    EXPECT_EQ(b->options.f0candState, 1);
    EXPECT_EQ(b->f0cand[0][9], r->f0cand[0][9]);
}

TEST(WriteSelectionSamples, WritesTimeAndValueLines) {
    TempFolder tmp;
    auto r = EmptyRecord();
    // The default record stands for 8000 samples, too few for the indices below, so the length is
    // raised and the buffers resized first.
    r->nstotal = 20000;
    ResizeSignalBuffers(*r, r->nstotal);
    r->samples[16000] = -5;
    r->samples[16001] = 7;
    // The end is exclusive, so two samples are written. Their times are the index over the rate,
    // rounded to four places: 16001 / 16000 = 1.0000625 gives 1.0001. The file name carries both
    // ends with three places, and so both read 1.000.
    WriteSelectionSamples(*r, tmp / "sel", 16000, 16002);
    EXPECT_EQ(TempFolder::Read(tmp / "sel-1.000-1.000.txt"), "1.0000\t-5\n1.0001\t7\n");
    auto empty = EmptyRecord();
    empty->nstotal = 0;
    WriteSelectionSamples(*empty, tmp / "none", 0, 10);
    // Still one file in the folder: a recording without samples writes none.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SetWaveRateOrReadSecondChannel, RewritesTheRateOfAWave) {
    TempFolder tmp;
    // A mono 16-bit header with four data bytes. The rate at byte 24 is 0x3e80, 16000, and the
    // bytes per second at byte 28 are 0x7d00, 32000.
    uint8_t header[44] = {'R', 'I', 'F', 'F', 40, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm', 't',
                          ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x80, 0x3e, 0,   0,   0,   0x7d,
                          0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  4,    0,   0,   0};
    std::string path = tmp.Write("a.wav", std::string(reinterpret_cast<char*>(header), 44) +
                                              std::string("\x01\x02\x03\x04", 4));
    // Opened for update, since the rate is changed in place and the rest of the file has to stay.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SetWaveRateOrReadSecondChannel(f, 8000), 0);
    // Closing flushes the change, so it has to come before the file is read again.
    std::fclose(f);
    std::string bytes = TempFolder::Read(path);
    // Both fields have to change together: the rate becomes 0x1f40, 8000, and the bytes per second
    // 0x3e80, 16000. The length is passed because the expected bytes contain zeros.
    EXPECT_EQ(bytes.substr(24, 8), std::string("\x40\x1f\0\0\x80\x3e\0\0", 8));
    EXPECT_EQ(bytes.size(), 48u);
}

}  // namespace
}  // namespace kelvora
