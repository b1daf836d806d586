#include "array/core/sensor_geometry.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/settings_file.h"

namespace kelvora {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Cuts the next whitespace-delimited word off the front of `text` ("" when none is left).
std::string_view NextWord(std::string_view& text) {
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    std::string_view word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

void ClearGeometry(SensorGeometry& geometry) {
    geometry.Nsensor = 0;
    geometry.x.clear();
    geometry.y.clear();
    geometry.z.clear();
    geometry.fault.clear();
}

// Reads sensor m's position from its line; false when a coordinate is
// missing or not a finite number.
bool ReadSensorLine(std::string_view rest, SensorGeometry& geometry, int m) {
    float v[3];
    for (float& c : v) {
        const std::string_view word = NextWord(rest);
        if (word.empty()) return false;
        c = static_cast<float>(ParseDouble(word));
        if (!std::isfinite(c)) return false;
    }
    geometry.x[m] = v[0];
    geometry.y[m] = v[1];
    geometry.z[m] = v[2];
    return true;
}

}  // namespace

int ReadSensorGeometry(sys::LineReader& file, SensorGeometry& geometry) {
    std::string line;
    geometry.name.clear();
    ClearGeometry(geometry);
    if (file.ReadLine(line)) {
        std::string_view rest = line;
        geometry.name = std::string(NextWord(rest).substr(0, kGeometryNameLength));
    }
    int count = file.ReadLine(line) ? ParseInt(line) : 0;
    if (count < 0 || count > kMaxArraySensors) {
        if (count > kMaxArraySensors) {
            std::fprintf(
                stderr,
                "[ReadSensorGeometry] %d sensors in geometry \"%s\": at most %d are supported\n",
                count, geometry.name.c_str(), kMaxArraySensors);
        }
        file.Close();
        return -1;
    }
    geometry.Nsensor = count;
    // Zero-filled, so that a file with fewer sensor lines than announced leaves no
    // undefined position behind.
    geometry.x.assign(count, 0.0f);
    geometry.y.assign(count, 0.0f);
    geometry.z.assign(count, 0.0f);
    for (int m = 0; m < count; ++m) {
        // The sensor lines follow the name and count lines.
        const int lineNumber = m + 3;
        if (!file.ReadLine(line)) {
            geometry.fault = "line " + std::to_string(lineNumber) + ": missing (sensor " +
                             std::to_string(m + 1) + " of " + std::to_string(count) + ")";
            break;
        }
        if (!ReadSensorLine(line, geometry, m) && geometry.fault.empty())
            geometry.fault = "line " + std::to_string(lineNumber) +
                             ": not three finite numbers x y z (sensor " + std::to_string(m + 1) +
                             ")";
    }
    file.Close();
    return 0;
}

}  // namespace kelvora
