#include "analysis/files/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kelvora {
namespace {

std::string Printed(double v, int decimals) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return std::string(text, static_cast<size_t>(n));
}

// Every 16-bit value and a few wider ones, against printf of the quotient the
// files printed before.
TEST(DecimalText, ScaledIntegersMatchPrintfOfTheQuotient) {
    const double scales[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
    for (int digits = 1; digits <= 4; ++digits) {
        SCOPED_TRACE(digits);
        auto check = [&](long long v) {
            char text[32];
            std::string got(text, WriteScaledDecimal(text, v, digits));
            ASSERT_EQ(got, Printed(static_cast<double>(v) / scales[digits], digits)) << v;
        };
        for (long long v = -32768; v <= 32767; ++v) check(v);
        for (long long v : {-2147483647LL, 2147483647LL, 1000000LL, -999999LL}) check(v);
    }
}

TEST(DecimalText, ParcorValuesMatchPrintfIncludingTiesAndNegativeZeros) {
    for (int v = -32768; v <= 32767; ++v) {
        char text[32];
        std::string got(text, WriteParcorDecimal(text, static_cast<int16_t>(v)));
        ASSERT_EQ(got, Printed(v * (1.0 / 32768.0), 5)) << v;
    }
    // A tie (512 / 32768 = 0.015625) rounds to even, a tiny negative keeps its sign.
    char text[32];
    EXPECT_EQ(std::string(text, WriteParcorDecimal(text, 512)), "0.01562");
    EXPECT_EQ(std::string(text, WriteParcorDecimal(text, -1)), "-0.00003");
    EXPECT_EQ(std::string(text, WriteParcorDecimal(text, 0)), "0.00000");
}

}  // namespace
}  // namespace kelvora
