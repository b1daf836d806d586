/*
 * Checks how a tab-separated list of utterances becomes a parameter table beside it, from the list
 * text through ExtractUtteranceParams to the columns read back from disk. One fixture makes small
 * waves once and runs short lists that lead to refused, empty or unmeasured rows. The other joins
 * synthetic phrases into one recording, saves its frame parameters, and compares the table
 * computed from the wave with the one made in load mode. Input folders are shared by a whole suite
 * and built in its set-up, while lists and tables go to a folder of the single test. Sox and
 * espeak-ng must be runnable.
 */
#include "analysis/files/utterance_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extraction_fixtures.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/feat_extr.h"
#include "analysis/track/post_process.h"
#include "platform/sys/process.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

using testing::Sox;
using testing::TempFolder;

constexpr int kColumns = 71;

// A path that cannot be opened gives an empty vector, not an error, so callers have to check the
// number of lines. Binary mode leaves any carriage return at the end of its line, where exact
// comparisons show it.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> f;
    std::string cell;
    std::istringstream in(row);
    while (std::getline(in, cell, '\t')) f.push_back(cell);
    // std::getline yields no cell after a final tab, so a row of two cells and a closing tab would
    // count as two. The added empty cell makes it three and keeps the column count true.
    if (!row.empty() && row.back() == '\t') f.push_back("");
    return f;
}

// Field k (1-based column number) of a row.
const std::string& Col(const std::vector<std::string>& f, int k) {
    return f.at(k - 1);
}

// The text -100 stands for a value that was not measured. Both ends of the range are included, and
// EXPECT lets the loop go on, so one run reports each wrong column.
void ExpectMissing(const std::vector<std::string>& f, int first, int last,
                   const std::string& what) {
    for (int k = first; k <= last; ++k) EXPECT_EQ(Col(f, k), "-100") << what << " column " << k;
}

std::string HeaderLine() {
    return "filebase\tti\ttf\ttext1\torig_filebase\torig_ti\torig_tf\tlsti\tlstf\ttext2\tdur\tls_"
           "dur\tlabel1\t"
           "label2\tlabel3\tlabel4\tlabel5\tprev_dur\tnext_dur\tcleantext1\tcleantext2\tf0mean\tf0_"
           "median\t"
           "f0_max\tf0_min\tf0_std\tpower_max\tf0avg1\tf0med1\tf0tgt1\tf0slp1\tf0prev\tf0slp_"
           "begin\tf0avg2a\t"
           "f0med2a\tf0tgt2a\tf0slp2a\tf0avg2b\tf0med2b\tf0tgt2b\tf0slp2b\tf0tgt3c\tf0reset\tf0move"
           "1\tf0move2\t"
           "a1a3_mean\ta1a3_std\tf1f3syn_mean\tbreathpow_mean\th1a1r_mean\th1a1r_stdev\tcnt_"
           "aspfrm\tcnt_vffrm\t"
           "cnt_aperfrm\tcnt_pressedfrm\tcnt_perfrm\tpred_sa\tpred_dur\tpred_vq\tpred_tone\ttone_"
           "text\tf1median\t"
           "f2median\tf3median\tf4median\tpower_mean\tf0_peakpos\tf0_peakfall\tf1f4syn_mean\th1a3r_"
           "mean\t"
           "h1a3r_stdev";
}

// A list line in ".ctr" column order: file base, times, text1, then the
// remaining 17 fields.
std::string ListLine(const std::string& base, const std::string& ti, const std::string& tf,
                     const std::string& text) {
    // Columns 8, 9, 11 and 12 are left empty, so a value that the table shows there was filled in
    // by the run. The labels l1 to l5 land in columns 13 to 17, and c2 in column 21 ends the line
    // without a tab.
    return base + "\t" + ti + "\t" + tf + "\t" + text +
           "\tob\t1.0\t2.0\t\t\tt2\t\t\tl1\tl2\tl3\tl4\tl5\t0.3\t0.4\tc1\tc2\n";
}

// The waves the lists name, made once: a 16 kHz mono tone, the same at
// 44.1 kHz and in stereo, noise then a sawtooth with a LIST chunk before its
// samples.
class UtteranceParamsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new TempFolder;
        std::string wav = Wav();
        std::filesystem::create_directories(wav);
        // One second of tone, and the source of the next two files, so it must be made first. Each
        // of those changes one property, the rate or the channel count, so that a row without
        // measurements can be put down to that property.
        ASSERT_EQ(Sox({"-n", "-r", "16000", "-b", "16", wav + "tone.wav", "synth", "1", "sine",
                       "200", "vol", "0.3"}),
                  0);
        ASSERT_EQ(Sox({wav + "tone.wav", "-r", "44100", wav + "tone44.wav"}), 0);
        ASSERT_EQ(Sox({wav + "tone.wav", "-c", "2", wav + "tonest.wav"}), 0);
        std::string qs = testing::MakeNoiseThenSawtooth(folder->Path());
        ASSERT_FALSE(qs.empty());
        InsertListChunk(qs, wav + "listchunk.wav");
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    static std::string Wav() { return folder->Path() + "wav/"; }

    // Copies a plain 44-byte-header wave with a LIST chunk between "fmt " and "data".
    static void InsertListChunk(const std::string& from, const std::string& to) {
        std::ifstream in(from, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // In a 44-byte header the tag of the sample chunk starts at byte 36. With another layout
        // the insertion could split a chunk, so the copy is given up here.
        ASSERT_EQ(bytes.substr(36, 4), "data");
        // The size 14 counts what follows it: INFO 4, ISFT 4, the inner size field 4 and 2 bytes
        // of text. The explicit length 2 keeps the zero byte, which a plain C string would lose.
        std::string list =
            "LIST" + testing::Le32(14) + "INFO" + "ISFT" + testing::Le32(2) + std::string("k\0", 2);
        bytes.insert(36, list);
        std::ofstream(to, std::ios::binary) << bytes;
    }

    // Writes the list and runs it; returns the lines of the table.
    std::vector<std::string> Run(const std::string& listText, int mode, int expectedRc = 0) {
        // The cases of one test share this list name and so one table path. Each run has to
        // replace the table, or the row counts of the next case would be wrong.
        std::string list = out.Write("utts.txt", listText);
        auto rec = std::make_unique<FeatExtr>();
        InitFeatExtr(*rec);
        EXPECT_EQ(ExtractUtteranceParams(*rec, list, mode), expectedRc);
        channelsAfter = rec->nChannels;
        return ReadLines(out.Path() + "utts-param.txt");
    }

    static TempFolder* folder;
    TempFolder out;
    // Holds -1 until Run copies the count out of its record, which ends with the call. A test that
    // expects 0 therefore cannot pass without a run.
    int channelsAfter = -1;
};

TempFolder* UtteranceParamsTest::folder = nullptr;

// One list and what it should give. The check sees no folder or header line, so an empty vector
// means that no row was written, which differs from a row full of missing values.
struct ListCase {
    std::string name;
    int mode;
    std::string lines;                                                // after the header line
    std::function<void(const std::vector<std::string>& rows)> check;  // rows after the header
};

TEST_F(UtteranceParamsTest, ListsGiveTheRowsTheTableSays) {
    // The row is complete, but its measured columns hold -100. Columns 57 to 61, pred_sa to
    // tone_text, are not looked at.
    auto measuredMissing = [](const std::vector<std::string>& rows) {
        ASSERT_EQ(rows.size(), 1u);
        auto f = Fields(rows[0]);
        ASSERT_EQ(f.size(), static_cast<size_t>(kColumns));
        ExpectMissing(f, 22, 56, rows[0]);
        ExpectMissing(f, 62, 71, rows[0]);
    };
    // The compute cases that expect missing values use a 44.1 kHz wave, a stereo wave, no wave at
    // all, and a start at 5 s in a tone of one second. Run still expects the return code 0 for
    // them, so an unusable wave costs its row the measurements and does not fail the list.
    const std::vector<ListCase> cases = {
        {"only_comments_and_header", kUttParamsLoad, "",
         [](const auto& rows) { EXPECT_TRUE(rows.empty()); }},
        {"negative_start_gives_no_row", kUttParamsLoad, ListLine("tone", "-1", "0.5", "x"),
         [](const auto& rows) { EXPECT_TRUE(rows.empty()); }},
        {"end_before_start_gives_error_line", kUttParamsLoad,
         ListLine("tone", "2.0", "1.5", "hello"),
         [](const auto& rows) {
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0], "tone\t2.000\t1.500\thello\terror!");
         }},
        {"load_past_the_signal_end", kUttParamsLoad, ListLine("tone", "0.5", "3.0", "x"),
         [](const auto& rows) {
             ASSERT_EQ(rows.size(), 1u);
             auto f = Fields(rows[0]);
             ASSERT_EQ(f.size(), static_cast<size_t>(kColumns));
             EXPECT_EQ(Col(f, 2), "0.500");
             EXPECT_EQ(Col(f, 3), "3.000");
             // With no loud part found, both of its times read -0.01 and its length in column 12
             // is 0.00. Column 11 is still the length asked for, 3.000 - 0.500 = 2.500, although
             // the tone lasts one second.
             EXPECT_EQ(Col(f, 8), "-0.01");
             EXPECT_EQ(Col(f, 9), "-0.01");
             EXPECT_EQ(Col(f, 11), "2.500");
             EXPECT_EQ(Col(f, 12), "0.00");
             EXPECT_EQ(Col(f, 13), "l1");
             EXPECT_EQ(Col(f, 18), "0.3");
             EXPECT_EQ(Col(f, 21), "c2");
             ExpectMissing(f, 28, 45, "past end");
         }},
        {"compute_44k_wave_not_analysed", kUttParamsCompute, ListLine("tone44", "0.1", "0.9", "x"),
         measuredMissing},
        {"compute_stereo_wave_not_analysed", kUttParamsCompute,
         ListLine("tonest", "0.1", "0.9", "x"), measuredMissing},
        {"compute_missing_wave_not_analysed", kUttParamsCompute,
         ListLine("nothing", "0.1", "0.9", "x"), measuredMissing},
        {"compute_start_past_the_wave_not_analysed", kUttParamsCompute,
         ListLine("tone", "5.0", "1000000", "x"), measuredMissing},
        {"compute_reads_data_after_a_list_chunk", kUttParamsCompute,
         ListLine("listchunk", "0.2", "3.4", "x"),
         [](const auto& rows) {
             ASSERT_EQ(rows.size(), 1u);
             auto f = Fields(rows[0]);
             ASSERT_EQ(f.size(), static_cast<size_t>(kColumns));
             EXPECT_NE(Col(f, 22), "-100");
             EXPECT_NE(Col(f, 27), "-100");
         }},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Comment lines come before the folder and extra words follow it on its line. The table
        // must open with the folder alone, so neither may reach it.
        std::string text = "# a comment\n#another\n" + Wav() + " more words\n" + c.lines;
        auto lines = Run(text, c.mode);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], Wav());
        EXPECT_EQ(lines[1], HeaderLine());
        for (size_t i = 2; i < lines.size(); ++i) EXPECT_NE(lines[i].back(), '\t');
        c.check(std::vector<std::string>(lines.begin() + 2, lines.end()));
    }
}

TEST_F(UtteranceParamsTest, ComputeModeLeavesTheRecordWithoutASignal) {
    Run(Wav() + "\n" + ListLine("listchunk", "0.2", "3.4", "x"), kUttParamsCompute);
    // The wave was read during the run, yet no channel is left in the record, so a caller cannot
    // count on finding the signal there afterwards.
    EXPECT_EQ(channelsAfter, 0);
}

TEST_F(UtteranceParamsTest, UnopenableListAndUncreatableTableAreRefused) {
    auto rec = std::make_unique<FeatExtr>();
    InitFeatExtr(*rec);
    EXPECT_EQ(ExtractUtteranceParams(*rec, out.Path() + "none.txt", kUttParamsLoad), -1);
    std::string list = out.Write("blocked.txt", Wav() + "\n");
    // A directory that already has the table's name keeps a file from being created there. The
    // list itself opens, which is why the result is -2 and not the -1 of an unopenable list.
    std::filesystem::create_directories(out.Path() + "blocked-param.txt");
    EXPECT_EQ(ExtractUtteranceParams(*rec, list, kUttParamsLoad), -2);
}

TEST(UtteranceParamPath, ReplacesTheFileNameExtensionOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\a\\list.txt", "C:\\a\\list-param.txt"},
        {"/data/a/list.txt", "/data/a/list-param.txt"},
        {"/data/a.b/list", "/data/a.b/list-param.txt"},
        {"list.old.txt", "list.old-param.txt"},
        {"list", "list-param.txt"},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(UtteranceParamPath(in), expected) << in;
}

// ---------------------------------------------------------------------------
// Real speech: three phrases of espeak-ng with pauses, cut into three
// utterances, in both modes.

class UtteranceParamsSpeech : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new TempFolder;
        const std::string root = folder->Path();
        std::string wav = root + "wav/", param = root + "param/";
        std::filesystem::create_directories(wav);
        std::filesystem::create_directories(param);
        const char* phrases[] = {"Yes.", "Oh really?", "Well, I think so."};
        std::vector<std::string> parts;
        std::string quiet = root + "q.wav";
        ASSERT_EQ(Sox({"-n", "-r", "16000", "-b", "16", quiet, "synth", "1.2", "whitenoise", "vol",
                       "0.001"}),
                  0);
        // The time reached in the joined recording, in seconds. The first phrase begins at 1.2 and
        // its utterance at 0.2; each later utterance begins 0.2 s after the end of the phrase
        // before it, still inside the pause.
        double t = 0.0;
        for (int i = 0; i < 3; ++i) {
            std::string e = root + "e" + std::to_string(i) + ".wav";
            std::string e16 = root + "e16-" + std::to_string(i) + ".wav";
            ASSERT_EQ(sys::RunAndWait({"espeak-ng", "-w", e, phrases[i]}), 0);
            ASSERT_EQ(Sox({e, "-r", "16000", "-b", "16", e16}), 0);
            auto probe = std::make_unique<FeatExtr>();
            InitFeatExtr(*probe);
            ASSERT_EQ(probe->ReadWaveFile(e16, false, 0), 0);
            t += 1.2;
            // Each utterance starts 1 s before its phrase, so that its first
            // frames are background.
            starts[i] = t - 1.0;
            ends[i] = t + probe->nstotal / 16000.0;
            t = ends[i];
            parts.push_back(quiet);
            parts.push_back(e16);
        }
        parts.push_back(quiet);
        parts.push_back(wav + "s16.wav");
        // Sox joins its inputs in order and takes the last name as the output. The inputs are
        // three pairs of pause and phrase and a closing pause, which is the layout that starts and
        // ends assume.
        ASSERT_EQ(Sox(parts), 0);

        // Parameter files of the whole recording for load mode.
        auto rec = std::make_unique<FeatExtr>();
        testing::LoadForExtraction(*rec, wav + "s16.wav", 0);
        ExtractFrameFeatures(*rec, rec->samples, rec->nstotal);
        FeatExtrOptions& o = rec->options;
        // The order matters: extraction has filled the tracks, these states are set before
        // post-processing, and the save flags before the files are written. The base name s16 is
        // the one used in the list rows.
        o.f0candState = o.rmsState = o.parcorState = 1;
        PostProcessFeatures(*rec);
        o.saveF0Candidates = o.saveRms = o.saveSubBandRms = o.saveParcor = o.saveNormAcf =
            o.saveFormant = 1;
        SaveFrameParameters(*rec, param + "s16", rec->nstotal / rec->frameshift);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    std::vector<std::vector<std::string>> Rows(int mode) {
        std::string text = folder->Path() + "wav/\n";
        char buf[64];
        for (int i = 0; i < 3; ++i) {
            std::snprintf(buf, sizeof buf, "%.3f", starts[i]);
            std::string ti = buf;
            std::snprintf(buf, sizeof buf, "%.3f", ends[i]);
            text += ListLine("s16", ti, buf, "u" + std::to_string(i));
        }
        std::string list = out.Write("speech.txt", text);
        auto rec = std::make_unique<FeatExtr>();
        InitFeatExtr(*rec);
        EXPECT_EQ(ExtractUtteranceParams(*rec, list, mode), 0);
        auto lines = ReadLines(out.Path() + "speech-param.txt");
        std::vector<std::vector<std::string>> rows;
        for (size_t i = 2; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].back(), '\t');
            rows.push_back(Fields(lines[i]));
        }
        return rows;
    }

    static TempFolder* folder;
    static double starts[3], ends[3];
    TempFolder out;
};

TempFolder* UtteranceParamsSpeech::folder = nullptr;
double UtteranceParamsSpeech::starts[3];
double UtteranceParamsSpeech::ends[3];

// The limits are in frames and exclusive: 16 gives S, 17 gives L, 34 gives VL and 60 gives EL.
std::string DurationClass(int n) {
    if (n < 17) return "S";
    if (n < 34) return "L";
    if (n < 60) return "VL";
    return "EL";
}

TEST_F(UtteranceParamsSpeech, BothModesMeasureEveryUtterance) {
    auto computed = Rows(kUttParamsCompute);
    auto loaded = Rows(kUttParamsLoad);
    ASSERT_EQ(computed.size(), 3u);
    ASSERT_EQ(loaded.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        for (const auto* rows : {&computed, &loaded}) {
            const auto& f = (*rows)[i];
            SCOPED_TRACE((rows == &computed ? "compute, utterance " : "load, utterance ") +
                         std::to_string(i));
            ASSERT_EQ(f.size(), static_cast<size_t>(kColumns));
            EXPECT_EQ(Col(f, 4), "u" + std::to_string(i));
            for (int k = 22; k <= 26; ++k) EXPECT_NE(Col(f, k), "-100") << k;
            // Column 12 is in seconds and a frame lasts 10 ms; the first and last frames both
            // count, hence the + 1. So 0.15 gives 16 and class S, 0.16 gives 17 and class L.
            // Rounding is needed because 0.29 * 100 falls just below 29 in floating point, and a
            // cast alone would make it 28.
            int n = static_cast<int>(std::lround(std::stod(Col(f, 12)) * 100)) + 1;
            EXPECT_EQ(Col(f, 58), DurationClass(n));
            EXPECT_GT(std::stod(Col(f, 9)), std::stod(Col(f, 8)));
        }
        // Start, end and length follow from the list and not from the signal, so the two modes
        // must agree to the last character.
        for (int k : {2, 3, 11}) EXPECT_EQ(computed[i][k - 1], loaded[i][k - 1]) << k;
        // Both modes find the same loud part of the utterance in the whole file.
        for (int k : {8, 9})
            EXPECT_NEAR(std::stod(computed[i][k - 1]), std::stod(loaded[i][k - 1]), 0.1) << k;
    }
}

}  // namespace
}  // namespace kelvora
