/*
 * Checks the window and emphasis helpers on short arrays. The Hann window is tested for its ends,
 * peak and symmetry, pre-emphasis is applied and undone in one buffer, and the elementwise product
 * is compared with hand-worked values.
 */
#include "dsp/frame_windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvora {
namespace {

TEST(Window, Hann192IsZeroAtTheEndsAndPeaksJustBelowOneInTheMiddle) {
    std::vector<double> w(192);
    MakeHannWindow(192, w.data());
    EXPECT_EQ(w[0], 0.0);
    EXPECT_NEAR(w[191], 0.0, 1e-15);
    // With an even length no sample falls on the centre at 95.5, so w[95] and w[96] share a peak
    // of about 0.99993.
    EXPECT_LT(w[95], 1.0);
    EXPECT_GT(w[95], 0.9998);
    EXPECT_DOUBLE_EQ(w[95], w[96]);
    for (int i = 0; i < 192; ++i) {
        EXPECT_LE(w[i], w[95]);
        EXPECT_NEAR(w[i], w[191 - i], 1e-15);
    }
}

TEST(Window, PreAndDeEmphasisAreInverseAndWorkInPlace) {
    std::vector<double> x = {1, 2, -3, 4, 0.5, 7};
    std::vector<double> y = x;
    PreEmphasis(y.data(), 6, y.data(), 0.96);
    EXPECT_DOUBLE_EQ(y[0], 1.0);
    EXPECT_DOUBLE_EQ(y[1], 2 - 0.96);
    // The sample subtracted is the original 2, not the 1.04 already stored in y[1], so an in-place
    // pass has to keep the old value.
    EXPECT_DOUBLE_EQ(y[2], -3 - 0.96 * 2);
    DeEmphasis(y.data(), 6, y.data(), 0.96);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(y[i], x[i], 1e-12);
}

TEST(Window, MultiplyWindowMultipliesElementwise) {
    std::vector<double> a = {1, 2, 3}, b = {0.5, -1, 2}, out(3);
    MultiplyWindow(a.data(), b.data(), 3, out.data());
    EXPECT_EQ(out, (std::vector<double>{0.5, -2, 6}));
}

}  // namespace
}  // namespace kelvora
