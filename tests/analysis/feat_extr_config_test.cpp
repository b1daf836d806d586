/*
 * Checks the three readers that copy settings from text files into a record: analysis, vocal fry
 * and breathiness. A file is a series of bracketed section names, each followed by its value, and
 * the tests write such text to a temporary folder, read it into an initialised record and inspect
 * the fields. The tables are run with both kinds of line end, which must give the same result. The
 * readers share some fields, such as the double pre-emphasis switch, so the order in which they
 * are called matters.
 */
#include "analysis/record/feat_extr_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

// The text with "\n" line ends, or with every "\n" turned into "\r\n".
std::string WithLineEnds(const std::string& text, bool crlf) {
    // Each line feed becomes two characters, so a reader that leaves the carriage return on a
    // section name or value would fail the second pass.
    if (!crlf) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Every table case gets a new record, so a setting from one case cannot hide a missing one in the
// next.
std::unique_ptr<FeatExtr> NewRecord() {
    auto rec = std::make_unique<FeatExtr>();
    InitFeatExtr(*rec);
    return rec;
}

// The check is a function because each case looks at different fields of the record.
struct SigprocCase {
    const char* text;
    std::function<void(const FeatExtr&)> check;
};

// The rows cover conversion, limits and unusable values. Out-of-range input is not treated alike
// everywhere: an order of 99 is cut to the limit 64, while a voicing threshold of -0.2, nan or inf
// falls back to 0.4. A nan fails every ordered comparison, so a range test written as "too low or
// too high" would let it through.
TEST(FeatExtrConfig, AnalysisSettingsAreConvertedAndClamped) {
    const SigprocCase cases[] = {
        {"[power threshold]\n-100\n",
         [](const FeatExtr& r) {
             // Values in dB are stored in hundredths, so -100 becomes -10000. The next case gives
             // -10000 directly, which must not be multiplied again: -1000000 does not fit 16 bits.
             EXPECT_EQ(r.options.powerThresholdSetting, -10000);
             EXPECT_EQ(r.options.powerThreshold, -10000);
         }},
        {"[power threshold]\n-10000\n",
         [](const FeatExtr& r) { EXPECT_EQ(r.options.powerThresholdSetting, -10000); }},
        {"[power threshold]\n5\n",
         [](const FeatExtr& r) {
             // One setting fills three working thresholds as well as the stored setting.
             EXPECT_EQ(r.options.powerThresholdSetting, 500);
             EXPECT_EQ(r.options.powerThreshold, 500);
             EXPECT_EQ(r.options.powerHfThreshold, 500);
             EXPECT_EQ(r.options.powerAfThreshold, 500);
         }},
        {"[power threshold]\n95\n",
         [](const FeatExtr& r) {
             // 95 would be 9500 in hundredths, but it is out of range and gives 0, not the nearest
             // limit.
             EXPECT_EQ(r.options.powerThresholdSetting, 0);
             EXPECT_EQ(r.options.powerThreshold, 0);
         }},
        // Taken as 16 bits first: 65541 is 5.
        {"[power threshold]\n65541\n",
         [](const FeatExtr& r) { EXPECT_EQ(r.options.powerThresholdSetting, 500); }},
        {"[f0 estimation]\n2\n", [](const FeatExtr& r) { EXPECT_EQ(r.options.f0Method, 0); }},
        {"[f0 estimation]\n4\n", [](const FeatExtr& r) { EXPECT_EQ(r.options.f0Method, 0); }},
        {"[f0 estimation]\n7\n", [](const FeatExtr& r) { EXPECT_EQ(r.options.f0Method, 0); }},
        {"[f0 estimation]\n-1\n", [](const FeatExtr& r) { EXPECT_EQ(r.options.f0Method, 0); }},
        {"[f0 estimation]\n5\n",
         [](const FeatExtr& r) {
             // The file's value and the method in use are separate fields. They agree for 5,
             // whereas 2, 4, 7 and -1 above all end as method 0.
             EXPECT_EQ(r.options.f0Estimation, 5);
             EXPECT_EQ(r.options.f0Method, 5);
         }},
        {"[lpc dimension]\n0\n",
         [](const FeatExtr& r) {
             // An order of 0 is replaced by 19. The record and its analysis geometry each hold the
             // order, and the two must stay equal.
             EXPECT_EQ(r.lpcorder, 19);
             EXPECT_EQ(r.analysis.geometry->lpcorder, 19);
         }},
        {"[lpc dimension]\n# one\n# two\n12\n",
         [](const FeatExtr& r) {
             // The comment lines between the section name and its value are skipped.
             EXPECT_EQ(r.lpcorder, 12);
             EXPECT_EQ(r.analysis.geometry->lpcorder, 12);
         }},
        {"[lpc dimension]\n99\n", [](const FeatExtr& r) { EXPECT_EQ(r.lpcorder, 64); }},
        {"[pause dur]\n300\n[other]\n1\n[pause dur]\n500\n",
         [](const FeatExtr& r) { EXPECT_EQ(r.options.pauseDur, 500); }},
        {"[pause dur]\n10\n[min utterance dur]\n-5\n[pre roll]\n-1\n[after roll]\n150\n",
         [](const FeatExtr& r) {
             // Durations are raised to at least 30 and the rolls to at least 0, so 10 and -5
             // become 30 and -1 becomes 0, while 150 is kept.
             EXPECT_EQ(r.options.pauseDur, 30);
             EXPECT_EQ(r.options.minUtteranceDur, 30);
             EXPECT_EQ(r.options.preRoll, 0);
             EXPECT_EQ(r.options.afterRoll, 150);
         }},
        {"[estimate vocal fry]\n0.9\n[estimate speech rate]\n2.5\n[estimate last syll]\n1\n",
         [](const FeatExtr& r) {
             // Switches are cut to whole numbers before they are tested: 0.9 becomes 0 and stays
             // off, while 2.5 becomes 2 and is stored as 1.
             EXPECT_EQ(r.options.estimateVocalFry, 0);
             EXPECT_EQ(r.options.estimateSpeechRate, 1);
             EXPECT_EQ(r.options.estimateLastSyll, 1);
         }},
        {"[calc sub-bands]\n3.7\n[parameter format]\n-2\n[double pre-emphasis]\n-4\n",
         [](const FeatExtr& r) {
             // 3.7 is stored as 1 and the negative values as 0, so later code sees no other value
             // from these inputs.
             EXPECT_EQ(r.calcSubBands, 1);
             EXPECT_EQ(r.options.paramFormat, 0);
             EXPECT_EQ(r.analysis.doublePreEmphasis, 0);
         }},
        {"[voicing threshold]\n-0.2\n",
         [](const FeatExtr& r) { EXPECT_FLOAT_EQ(r.options.voicingThreshold, 0.4f); }},
        {"[voicing threshold]\n0.55\n",
         [](const FeatExtr& r) { EXPECT_FLOAT_EQ(r.options.voicingThreshold, 0.55f); }},
        {"[voicing threshold]\nnan\n",
         [](const FeatExtr& r) { EXPECT_FLOAT_EQ(r.options.voicingThreshold, 0.4f); }},
        {"[voicing threshold]\ninf\n",
         [](const FeatExtr& r) { EXPECT_FLOAT_EQ(r.options.voicingThreshold, 0.4f); }},
    };
    TempFolder tmp;
    for (bool crlf : {false, true}) {
        for (const SigprocCase& c : cases) {
            // The trace names the text and the line ends, since a failure inside a check would
            // otherwise not say which pass it came from.
            SCOPED_TRACE(std::string(c.text) + (crlf ? " (CRLF)" : " (LF)"));
            auto rec = NewRecord();
            ASSERT_EQ(ReadSigprocConfig(
                          *rec, tmp.Write("config-sigproc.txt", WithLineEnds(c.text, crlf))),
                      0);
            c.check(*rec);
        }
    }
}

TEST(FeatExtrConfig, MissingAnalysisFileKeepsDefaults) {
    auto rec = NewRecord();
    // These are arbitrary values that show which fields the reader touches when the file is
    // missing. The pause duration goes back to 400 before anything is read, while the method and
    // the power threshold keep what they had.
    rec->options.f0Method = 3;
    rec->options.pauseDur = 999;
    rec->options.powerThreshold = 1234;
    EXPECT_EQ(ReadSigprocConfig(*rec, "/nonexistent/config-sigproc.txt"), -1);
    EXPECT_EQ(rec->options.pauseDur, 400);
    EXPECT_EQ(rec->options.f0Method, 3);
    EXPECT_EQ(rec->options.powerThreshold, 1234);
}

TEST(FeatExtrConfig, VocalFrySettings) {
    struct Case {
        const char* text;
        short range;
        short power;
        short periodicity;
        short peak;
        float similarity;
    };
    // A row's numbers are the whole expected result, and 240, 600, 600, 120 and 0.5 are the
    // defaults, so a row differs from them only where its text holds a usable value. Times are
    // stored at 16 samples per unit (10 gives 160), 12.5 dB as 1250 and 0.75 as 750. Values out of
    // range, such as 31, 1.5 or 201, give the default and not the nearest limit, and 150.7 loses
    // its fraction.
    const Case cases[] = {
        {"[similarity range]\n15\n", 240, 600, 600, 120, 0.5f},
        {"[similarity range]\n40\n", 240, 600, 600, 120, 0.5f},  // 640 samples is beyond 512
        {"[similarity range]\n10\n", 160, 600, 600, 120, 0.5f},
        {"[power threshold]\n# unit dB\n12.5\n[periodicity threshold]\n0.75\n", 240, 1250, 750, 120,
         0.5f},
        {"[power threshold]\n31\n[periodicity threshold]\n1.5\n", 240, 600, 600, 120, 0.5f},
        {"[peak search range]\n150.7\n[similarity threshold]\n0.3\n", 240, 600, 600, 150, 0.3f},
        {"[peak search range]\n201\n[similarity threshold]\n1.3\n", 240, 600, 600, 120, 0.5f},
        {"[similarity threshold]\nnan\n", 240, 600, 600, 120, 0.5f},
    };
    TempFolder tmp;
    for (bool crlf : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            auto rec = NewRecord();
            ASSERT_EQ(ReadVocalFryConfig(
                          *rec, tmp.Write("config-vocalfry.txt", WithLineEnds(c.text, crlf))),
                      0);
            const VocalFryConfig& v = rec->vocalFryConfig;
            EXPECT_EQ(v.similarityRange, c.range);
            // One setting fills several entries of the threshold array, so the first and a later
            // one are checked.
            EXPECT_EQ(v.powerThreshold[0], c.power);
            EXPECT_EQ(v.powerThreshold[2], c.power);
            EXPECT_EQ(v.periodicityThreshold[1], c.periodicity);
            EXPECT_EQ(v.peakSearchRange, c.peak);
            EXPECT_FLOAT_EQ(v.similarityThreshold, c.similarity);
            // No row sets this field, so it must keep its value whatever the file holds.
            EXPECT_EQ(v.fixedValue, 2500);
        }
    }
    auto rec = NewRecord();
    // A missing file returns 1 here and in the breathiness reader, but -1 in the analysis reader.
    // The defaults are in place all the same.
    EXPECT_EQ(ReadVocalFryConfig(*rec, tmp / "missing.txt"), 1);
    EXPECT_EQ(rec->vocalFryConfig.similarityRange, 240);
}

TEST(FeatExtrConfig, BreathinessSettingsAndTheDoublePreEmphasisSwitch) {
    TempFolder tmp;
    for (bool crlf : {false, true}) {
        auto rec = NewRecord();
        // The scales differ by setting: 0.3 is stored as 300, but -15.5 as -1550. A weight of -1
        // is raised to 0. The last two sections also occur in the analysis file, and this reader
        // applies them to the same fields.
        std::string text =
            "[F1F3syn threshold]\n0.3\n[breathpow weight]\n-1\n[breathpow threshold]\n-15.5\n"
            "[double pre-emphasis]\n1\n[lpc dimension]\n16\n";
        ASSERT_EQ(
            ReadBreathyConfig(*rec, tmp.Write("config-breathy.txt", WithLineEnds(text, crlf))), 0);
        EXPECT_EQ(rec->breathyConfig.f1f3synThreshold, 300);
        EXPECT_EQ(rec->breathyConfig.breathpowWeight, 0);
        EXPECT_EQ(rec->breathyConfig.breathpowThreshold, -1550);
        EXPECT_EQ(rec->breathyConfig.fixedThreshold2, 2500);
        EXPECT_EQ(rec->analysis.doublePreEmphasis, 1);
        EXPECT_EQ(rec->lpcorder, 16);
        // The second read goes into the same record. A value of 2 is out of range and gives 500,
        // not the 300 left by the first read.
        ASSERT_EQ(
            ReadBreathyConfig(*rec, tmp.Write("config-breathy.txt",
                                              WithLineEnds("[F1F3syn threshold]\n2\n", crlf))),
            0);
        EXPECT_EQ(rec->breathyConfig.f1f3synThreshold, 500);
    }
    // The breathiness file is read after the analysis file and resets the
    // switch first, so a missing file leaves it at 0.
    auto rec = NewRecord();
    // The switch is turned on first, so that the 0 found after the second reader can only come
    // from its reset.
    ReadSigprocConfig(*rec, tmp.Write("config-sigproc.txt", "[double pre-emphasis]\n1\n"));
    EXPECT_EQ(rec->analysis.doublePreEmphasis, 1);
    EXPECT_EQ(ReadBreathyConfig(*rec, tmp / "missing.txt"), 1);
    EXPECT_EQ(rec->analysis.doublePreEmphasis, 0);
}

}  // namespace
}  // namespace kelvora
