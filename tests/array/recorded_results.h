// Results of the array computations written as text and compared with a
// recording of them made once: labels must match exactly, and every number
// must agree with the recorded one within one unit of its last printed digit
// (integers within 1, reals printed as "%.7e" within 1e-7 of their mantissa).
//
//   ResultText t;
//   t.Label("block 3");
//   t.Int(a.azimuth[3][0]);
//   t.Real(w.re[1][5]);
//   EXPECT_TRUE(MatchesRecording(t.Text(), kRecordedText));
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace kelvora::testing {

class ResultText {
  public:
    void Label(const std::string& label) { text_ += "\n" + label; }
    void Int(long long v) { text_ += " " + std::to_string(v); }
    void Real(double v) {
        char s[40];
        std::snprintf(s, sizeof s, " %.7e", v);
        text_ += s;
    }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

namespace detail {

inline std::vector<std::string> Tokens(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// The unit of the last digit of a number token: 1 for an integer, 10^(e - 7)
// for a real in "%.7e" form; 0 for a label.
inline double LastDigitUnit(const std::string& token) {
    char* end = nullptr;
    std::strtod(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0') return 0.0;
    const size_t e = token.find_first_of("eE");
    if (e == std::string::npos) return 1.0;
    return std::pow(10.0, std::atoi(token.c_str() + e + 1) - 7);
}

}  // namespace detail

inline ::testing::AssertionResult MatchesRecording(const std::string& actual,
                                                   const std::string& recorded) {
    const std::vector<std::string> a = detail::Tokens(actual), r = detail::Tokens(recorded);
    std::string faults;
    int count = 0;
    std::string label;
    for (size_t i = 0; i < std::max(a.size(), r.size()); ++i) {
        const std::string got = i < a.size() ? a[i] : "(end)";
        const std::string want = i < r.size() ? r[i] : "(end)";
        const double unit = detail::LastDigitUnit(want);
        bool same = got == want;
        if (!same && unit > 0.0 && detail::LastDigitUnit(got) > 0.0) {
            // A little more than one unit, for the rounding of the printed digit.
            same = std::fabs(std::strtod(got.c_str(), nullptr) -
                             std::strtod(want.c_str(), nullptr)) <= unit * 1.000001;
        }
        if (unit == 0.0 && same) label = want;
        if (!same && ++count <= 20)
            faults += "\n  after \"" + label + "\" token " + std::to_string(i) + ": " + got +
                      ", recorded " + want;
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << count << " values differ from the recording:" << faults << "\nwhole text:" << actual;
}

}  // namespace kelvora::testing
