/*
 * Turns one head sample into the text a head output or data file takes, keeping no state between
 * calls. HeadAxisCommands picks axes and values by format and AxisCommandLine formats each
 * command; the data format instead gets a HEAD line zero-padded to a fixed block.
 */
#include "online/robot/head_output_lines.h"

#include <algorithm>
#include <cstdio>

namespace kelvora {

namespace {

// Robot heads and their axis layouts, by "[head output format]" code.
constexpr int kAndroidHeads[] = {3, 5, 6, 8};  // android, halvinexF, halvinexJ2, halvinexJ4
constexpr int kTomsaHeads[] = {9, 12, 13};     // tomsa, halvinexJ5, bimmo
constexpr int kBimmo1Head = 14;

template <size_t N>
bool OneOf(int format, const int (&formats)[N]) {
    return std::find(std::begin(formats), std::end(formats), format) != std::end(formats);
}

// Truncated toward zero, then cut to what an axis takes.
int AxisValue(float value) {
    return std::clamp(static_cast<int>(value), 0, 255);
}

}  // namespace

std::string HeadDataLine(const HeadSample& s) {
    char line[128];
    std::snprintf(line, sizeof line, "HEAD\t%d\t%d\t%d\t%d\t%d\n", static_cast<int>(s.seconds),
                  s.ms, s.yaw, s.pitch, s.roll);
    return line;
}

std::string HeadDataBlock(const HeadSample& sample) {
    std::string block = HeadDataLine(sample);
    block.resize(kHeadBlockBytes, '\0');
    return block;
}

std::vector<HeadAxisCommand> HeadAxisCommands(int format, const HeadSample& s) {
    // Float copies keep the divisions below fractional: a roll of 10 gives 10 / 20 = 0.5, where
    // int division would give 0.
    const float a1 = s.yaw, a2 = s.pitch, a3 = s.roll;
    if (OneOf(format, kAndroidHeads)) {
        // Pitch moves axes 14 and 15 together, yaw moves them apart: pitch 0, yaw 3 gives 158 and
        // 95.
        return {{17, 100},
                {16, AxisValue(a3 / 20 * 78 + 127)},
                {14, AxisValue(a2 / 12 * 127 + 127 + a1 / 12 * 127)},
                {15, AxisValue(a2 / 12 * 127 + 127 - a1 / 12 * 127)}};
    }
    if (OneOf(format, kTomsaHeads) || format == kBimmo1Head) {
        // Rests at 190, so positive pitch saturates early: 15 gives 285, cut to 255, while -30
        // gives 0.
        const int v1 = AxisValue(a2 / 30 * 190 + 190);
        const int v2 = AxisValue(a3 / 30 * 127 + 127);
        const int v3 = AxisValue(a1 / 10 * 127 + 127);
        // Same values as below, each on an axis numbered one lower.
        if (format == kBimmo1Head) return {{14, v1}, {15, v2}, {13, v3}};
        return {{15, v1}, {16, v2}, {14, v3}};
    }
    return {};
}

std::string AxisCommandLine(const HeadAxisCommand& c) {
    char line[64];
    std::snprintf(line, sizeof line, "moveaxis %d %d 5 50\r\n", c.axis, c.value);
    return line;
}

std::string HeadSampleTextLine(const HeadSample& s) {
    char line[96];
    std::snprintf(line, sizeof line, "%d.%03d\t%d\t%d\t%d\n", static_cast<int>(s.seconds), s.ms,
                  s.yaw, s.pitch, s.roll);
    return line;
}

}  // namespace kelvora
