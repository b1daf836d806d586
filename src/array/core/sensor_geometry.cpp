#include "array/core/sensor_geometry.h"

#include <cstdio>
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
    for (int m = 0; m < count && file.ReadLine(line); ++m) {
        std::string_view rest = line;
        geometry.x[m] = static_cast<float>(ParseDouble(NextWord(rest)));
        geometry.y[m] = static_cast<float>(ParseDouble(NextWord(rest)));
        geometry.z[m] = static_cast<float>(ParseDouble(NextWord(rest)));
    }
    file.Close();
    return 0;
}

}  // namespace kelvora
