/*
 * Checks how the display's frame analysis is sized from record 0. SetAnalysisGeometry fills the
 * record's geometry, InitDisplayAnalysis then sets up the global displayAnalysis from it, and the
 * tests read back the window lengths, the 50 band responses and the per-band work arrays. Record
 * and analysis are both globals, so the two calls must come in that order and the 16 kHz state is
 * put back after each test.
 */
#include "paint/state/display_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/record/feat_extr.h"

namespace kelvora {
namespace {

class DisplayAnalysisTest : public ::testing::Test {
  protected:
    // Without this the 44.1 kHz or the 256-sample state would carry over into whichever test runs
    // next in the same process.
    void TearDown() override {
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
        InitDisplayAnalysis();
    }
    static int PeakBin(const std::vector<double>& response) {
        return static_cast<int>(std::max_element(response.begin(), response.end()) -
                                response.begin());
    }
};

TEST_F(DisplayAnalysisTest, DefaultsGiveTheSixteenKilohertzEngine) {
    SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
    // Stale values go into two fields first, so the zeros expected below show that init resets
    // them.
    displayAnalysis.displayPreEmphasis = 0.9f;
    displayAnalysis.residualAcf[5] = 3.0;
    InitDisplayAnalysis();
    const FrameAnalysis& a = displayAnalysis;
    EXPECT_EQ(a.fftSize, 512);
    EXPECT_EQ(a.specWindow, 512);
    EXPECT_EQ(a.f0Window, 512);
    // (512 - 160) / 2: what the frame holds beyond one shift, split over its two sides.
    EXPECT_EQ(a.halfWindow, 176);
    EXPECT_EQ(a.geometry->frameshift, 160);
    EXPECT_EQ(a.geometry->sampfreq, 16000.0f);
    EXPECT_EQ(a.geometry->lpcorder, myFeatExtr[0].lpcorder);
    EXPECT_EQ(a.displayPreEmphasis, 0.0f);
    EXPECT_EQ(a.peakVoicingThreshold, 0.4f);
    EXPECT_EQ(a.residualAcf[5], 0.0);
    ASSERT_EQ(a.nBands, 50);
    ASSERT_NE(a.bandResponse, nullptr);
    const BandResponses& responses = *a.bandResponse;
    ASSERT_EQ(responses.size(), 50u);
    ASSERT_EQ(a.bandWork.size(), 50u);
    int lastPeak = -1;
    for (int k = 0; k < 50; ++k) {
        ASSERT_EQ(responses[k].size(), 257u) << k;
        EXPECT_EQ(a.bandWork[k].size(), 512u) << k;
        const int peak = PeakBin(responses[k]);
        // Equal peaks are allowed, since two narrow low bands can peak on the same 31.25 Hz bin.
        EXPECT_GE(peak, lastPeak) << "band " << k;
        lastPeak = peak;
    }
    // 100 Hz to 8000 Hz on bins of 31.25 Hz.
    EXPECT_LE(PeakBin(responses[0]), 4);
    EXPECT_GE(PeakBin(responses[49]), 250);
    EXPECT_GT(PeakBin(responses[25]), PeakBin(responses[10]));
}

TEST_F(DisplayAnalysisTest, LongFrameGetsLongerArraysWithTheSameFilledResponses) {
    SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
    InitDisplayAnalysis();
    const std::vector<double> band20 = displayAnalysis.bandResponse->at(20);

    SetAnalysisGeometry(myFeatExtr[0], 44100.0f);
    ASSERT_EQ(myFeatExtr[0].framelength, 1024);
    InitDisplayAnalysis();
    const FrameAnalysis& a = displayAnalysis;
    EXPECT_EQ(a.fftSize, 1024);
    EXPECT_EQ(a.geometry->sampfreq, 44100.0f);
    EXPECT_EQ(a.halfWindow, (1024 - myFeatExtr[0].frameshift) / 2);
    ASSERT_NE(a.bandResponse, nullptr);
    const BandResponses& responses = *a.bandResponse;
    for (int k = 0; k < 50; ++k) {
        ASSERT_EQ(responses[k].size(), 513u);
        EXPECT_EQ(a.bandWork[k].size(), 1024u);
        // The filterbank stays at 16 kHz: 257 values, the rest zero.
        EXPECT_TRUE(std::all_of(responses[k].begin() + 257, responses[k].end(),
                                [](double r) { return r == 0.0; }));
    }
    // band20 holds 257 values, so exactly the filled part is compared.
    EXPECT_TRUE(std::equal(band20.begin(), band20.end(), responses[20].begin()));
}

TEST_F(DisplayAnalysisTest, ShortFrameStillHoldsTheWholeFilterbank) {
    SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
    // Must follow SetAnalysisGeometry, which sets framelength itself.
    myFeatExtr[0].framelength = 256;  // as a wave of another geometry would leave it
    InitDisplayAnalysis();
    const FrameAnalysis& a = displayAnalysis;
    EXPECT_EQ(a.fftSize, 256);
    EXPECT_EQ(a.halfWindow, 48);
    ASSERT_NE(a.bandResponse, nullptr);
    const BandResponses& responses = *a.bandResponse;
    for (int k = 0; k < 50; ++k) {
        // A 256-sample frame alone would need 129 bins; the responses keep 257 and only the work
        // arrays shrink.
        ASSERT_EQ(responses[k].size(), 257u);
        EXPECT_EQ(a.bandWork[k].size(), 256u);
        EXPECT_GT(*std::max_element(responses[k].begin(), responses[k].end()), 0.0);
    }
}

}  // namespace
}  // namespace kelvora
