// Files the array tests write into their temporary folders: sensor geometries,
// settings and the binary set-up file; and the value that stands for none.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace kelvora::testing {

// The -10000 the array's tables and files hold where there is no value (no
// direction, no sensor); one letter, as it fills tables of cases.
constexpr int N = -10000;

// A geometry text of `n` sensors on a horizontal ring of `radius` metres at z = 0.
inline std::string RingGeometryText(const std::string& name, int n, double radius,
                                    const std::string& lineEnd = "\n") {
    std::string text =
        name + " ring of " + std::to_string(n) + lineEnd + std::to_string(n) + lineEnd;
    for (int m = 0; m < n; ++m) {
        const double a = 2.0 * std::numbers::pi * m / n;
        char line[96];
        std::snprintf(line, sizeof line, "%.9f %.9f 0.0", radius * std::cos(a),
                      radius * std::sin(a));
        text += line + lineEnd;
    }
    return text;
}

// Settings text from key/value pairs, each key line followed by its value line.
inline std::string SettingsText(const std::vector<std::pair<std::string, std::string>>& keys,
                                const std::string& lineEnd = "\n") {
    std::string text = "# localisation settings" + lineEnd;
    for (const auto& [key, value] : keys) text += key + lineEnd + value + lineEnd;
    return text;
}

// Writer of binary set-up files, little-endian, with each header field settable so
// that tests can write inconsistent files.
struct SetupFileContent {
    int16_t format = 1;
    int16_t rate = 16000;
    int16_t nfft = 64;
    int16_t sensors = 2;
    int16_t directions = 3;
    int16_t angleDims = 2, angleRows = 2;
    int16_t angleCols = 3;
    int16_t valueDims = 3;
    int16_t d1 = 3, d2 = 2, d3 = 33;  // directions, sensors, bins as written
    // Angle value of row r (0 azimuth, 1 elevation) and direction d.
    std::function<float(int r, int d)> angle = [](int r, int d) { return 0.25f * d + r; };
    // Steering value (re or im) of bin k, sensor m, direction d.
    std::function<float(int k, int m, int d, bool imaginary)> value = [](int k, int m, int d,
                                                                         bool imaginary) {
        return (imaginary ? -1.0f : 1.0f) * (100.0f * k + 10.0f * m + d);
    };
    int truncateAfterValues = -1;  // stop after this many (re, im) pairs; -1 writes all
};

inline void PutInt16(std::string& out, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    out += static_cast<char>(u & 0xff);
    out += static_cast<char>(u >> 8);
}

inline void PutFloat(std::string& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 4; ++b) out += static_cast<char>((bits >> (8 * b)) & 0xff);
}

inline std::string SetupFileBytes(const SetupFileContent& c) {
    std::string out;
    for (int16_t v :
         {c.format, c.rate, c.nfft, c.sensors, c.directions, c.angleDims, c.angleRows, c.angleCols})
        PutInt16(out, v);
    for (int d = 0; d < c.angleCols; ++d)
        for (int r = 0; r < c.angleRows; ++r) PutFloat(out, c.angle(r, d));
    for (int16_t v : {c.valueDims, c.d1, c.d2, c.d3}) PutInt16(out, v);
    int written = 0;
    for (int k = 0; k < c.d3; ++k) {
        for (int m = 0; m < c.d2; ++m) {
            for (int d = 0; d < c.d1; ++d) {
                if (written++ == c.truncateAfterValues) return out;
                PutFloat(out, c.value(k, m, d, false));
                PutFloat(out, c.value(k, m, d, true));
            }
        }
    }
    return out;
}

}  // namespace kelvora::testing
