/*
 * Compares the array versions of exp, atan and log10 with the standard scalar functions. One
 * table-driven test runs each function on every prefix of its input table, and a second one writes
 * the results over the input.
 */
#include "linalg/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kelvora::linalg {
namespace {

// Relative distance of two results, 0 when both are equal (also infinities).
double RelativeDistance(double got, double want) {
    // Equal infinities must be caught here, since their difference is NaN.
    if (got == want) return 0.0;
    // The smallest normal double as a floor keeps the division defined when want is 0.
    return std::fabs(got - want) / std::max(std::fabs(want), std::numeric_limits<double>::min());
}

struct EachCase {
    const char* name;
    // Arguments are the input, the count and the output.
    void (*each)(const double*, int32_t, double*);
    double (*scalar)(double);
    std::vector<double> x;
};

// Every length from 0 to the table's (the tails of fewer than four included)
// agrees with the scalar function within a few units in the last place.
TEST(VectorMath, EachAgreesWithTheScalarFunctionForEveryLength) {
    const double inf = std::numeric_limits<double>::infinity();
    // Each table has 13 values, three groups of four and a tail of one. exp(-746) underflows to 0,
    // 709 lies just below overflow, and log10(0) is -infinity.
    const std::vector<EachCase> cases = {
        {"exp",
         ExpEach,
         [](double v) { return std::exp(v); },
         {0.0, -1.0, 1.0, -0.5, -12.25, 3.75, -700.0, -746.0, 709.0, -1e-300, 1e-9, -40.0, -inf}},
        {"atan",
         AtanEach,
         [](double v) { return std::atan(v); },
         {0.0, 1.0, -1.0, 0.25, 3.0, 1e-12, 1e8, -7.5, 0.999, inf, 2.5, 0.01, 40.0}},
        {"log10",
         Log10Each,
         [](double v) { return std::log10(v); },
         {1.0, 10.0, 0.5, 1e-300, 1e300, 123.456, 7e-5, 2.0, 1e6, 0.0, 3.0, 99.0, inf}},
    };
    for (const EachCase& c : cases) {
        const int32_t size = static_cast<int32_t>(c.x.size());
        for (int32_t n = 0; n <= size; ++n) {
            // The output is full length even for a short n, so writes past n show.
            std::vector<double> out(c.x.size(), -123.0);
            c.each(c.x.data(), n, out.data());
            for (int32_t i = 0; i < size; ++i) {
                if (i >= n) {
                    EXPECT_EQ(out[i], -123.0) << c.name << " wrote past " << n;
                    continue;
                }
                EXPECT_LE(RelativeDistance(out[i], c.scalar(c.x[i])), 1e-15)
                    << c.name << "(" << c.x[i] << ") = " << out[i];
            }
        }
    }
}

TEST(VectorMath, OutputMayBeTheInput) {
    // Five values make one group of four plus a tail, and the checks look at both.
    std::vector<double> v = {0.0, 1.0, 2.0, -3.0, 0.5};
    ExpEach(v.data(), static_cast<int32_t>(v.size()), v.data());
    EXPECT_NEAR(v[3], std::exp(-3.0), 1e-17);
    EXPECT_NEAR(v[4], std::exp(0.5), 1e-15);
    EXPECT_EQ(v[0], 1.0);
}

}  // namespace
}  // namespace kelvora::linalg
