/*
 * Turns one finished localisation block into the text lines sent to clients and the controller.
 * BlockFirstSlot maps the block to a packet slot, SlotStampOf reads that slot's time and counter,
 * and LatencyMs measures its age; the line builders print these beside the source values, except
 * for the head turn, which needs no stamp. Each builder first asks ReadableSources how many
 * sources can be indexed. No state is kept between calls.
 */
#include "online/arraysocket/soundloc_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>

#include "array/core/mic_array.h"
#include "online/arraysocket/array_socket.h"

namespace kelvora {
namespace {

// The head turns only toward a first source stronger than this (0.01 dB):
// weaker peaks are taken for noise.
constexpr int kHeadMinPower = 4;
// The head follows sources in front only: azimuths below 70 or above 290
// degrees, elevations from -15 up to 70 degrees (0.1 degree units).
constexpr int kHeadAzimuthLow = 700;
constexpr int kHeadAzimuthHigh = 2900;
constexpr int kHeadElevationMin = -150;
constexpr int kHeadElevationMax = 699;

// The number of sources of the block whose values can be read; -1 when the
// block has no result row.
int ReadableSources(const MicArray& a, int block) {
    if (block < 0 || static_cast<size_t>(block) >= a.sourceCount.size()) return -1;
    const auto row = static_cast<size_t>(block);
    if (row >= a.azimuth.size() || row >= a.elevation.size() || row >= a.range.size() ||
        row >= a.power.size()) {
        return -1;
    }
    // A negative count becomes 0, and the shortest value row sets the limit: a count of 3 with
    // only 2 power values gives 2, so an index below the result is valid in all four rows.
    size_t count = static_cast<size_t>(a.sourceCount[row] > 0 ? a.sourceCount[row] : 0);
    for (const auto* values : {&a.azimuth[row], &a.elevation[row], &a.range[row], &a.power[row]}) {
        if (values->size() < count) count = values->size();
    }
    return static_cast<int>(count);
}

template <typename... Args>
std::string Line(const char* format, Args... args) {
    // The longest line, SLOCM with ten ints of up to 11 characters, takes 126 characters, so the
    // length snprintf returns stays inside the buffer. A longer format needs a larger one.
    char text[160];
    const int length = std::snprintf(text, sizeof text, format, args...);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace

int BlockFirstSlot(int block, int blockLength) {
    return block * (blockLength / ArraySocket::kHopSamples);
}

SlotStamp SlotStampOf(const ArraySocket& s, int slot) {
    const size_t slots = s.slotSeconds.size();
    if (slots == 0 || s.slotMillis.size() != slots || s.slotCounter.size() != slots) return {};
    const int count = static_cast<int>(slots);
    // The second modulo brings negative slots into range: with 100 slots, slot -1 gives (-1 + 100)
    // % 100 = 99.
    const auto index = static_cast<size_t>(((slot % count) + count) % count);
    return {s.slotSeconds[index], s.slotMillis[index], s.slotCounter[index]};
}

// The millisecond part may go negative because the seconds make up for it: from 10 s 900 ms to 11
// s 100 ms is 1000 + 100 - 900 = 200.
int LatencyMs(const SlotStamp& slot, int nowSeconds, int nowMillis) {
    // A slot that holds no packet yet has stamp 0: its "latency" is decades
    // and must not overflow.
    const int64_t ms =
        (static_cast<int64_t>(nowSeconds) - slot.seconds) * 1000 + nowMillis - slot.millis;
    return static_cast<int>(
        std::clamp<int64_t>(ms, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::vector<std::string> SlocmLines(const MicArray& a, int block, int sensorId,
                                    const SlotStamp& slot, int latencyMs) {
    const int sources = ReadableSources(a, block);
    if (sources < 0) return {};
    if (sources == 0) {
        return {Line("SLOCM\t%d\t%d\t%d\t%d\t-1\t0\t0\t0\t0\t%d\n", sensorId, slot.seconds,
                     slot.millis, slot.counter, latencyMs)};
    }
    const auto row = static_cast<size_t>(block);
    std::vector<std::string> lines;
    for (size_t j = 0; j < static_cast<size_t>(sources); ++j) {
        lines.push_back(Line("SLOCM\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", sensorId,
                             slot.seconds, slot.millis, slot.counter, static_cast<int>(j),
                             a.azimuth[row][j], a.elevation[row][j], a.range[row][j],
                             a.power[row][j], latencyMs));
    }
    return lines;
}

std::string MoveHeadLine(const MicArray& a, int block) {
    if (ReadableSources(a, block) < 1) return {};
    const auto row = static_cast<size_t>(block);
    const int azimuth = a.azimuth[row][0];
    const int elevation = a.elevation[row][0];
    if (a.power[row][0] <= kHeadMinPower) return {};
    if (azimuth >= kHeadAzimuthLow && azimuth <= kHeadAzimuthHigh) return {};
    if (elevation < kHeadElevationMin || elevation > kHeadElevationMax) return {};
    // The azimuth check above leaves only values over 2900 for the first branch. Pan has the
    // opposite sign to the azimuth: 300 gives -30, 3300 gives -(330 - 360) = 30.
    const int pan = azimuth >= kHeadAzimuthLow ? -(azimuth / 10 - 360) : -(azimuth / 10);
    return Line("MOVE HEAD %d %d 0 \r\n", pan, elevation / 10);
}

std::vector<std::string> HarkLines(const MicArray& a, int block, int sensorId,
                                   const SlotStamp& slot) {
    const int sources = ReadableSources(a, block);
    std::vector<std::string> lines;
    const auto row = static_cast<size_t>(block);
    // With sources at -1 or 0 the loop never runs, so a row computed from a negative block is not
    // used as an index.
    for (int j = sources - 1; j >= 0; --j) {
        const auto k = static_cast<size_t>(j);
        lines.push_back(Line("%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", sensorId, slot.seconds,
                             slot.millis, slot.counter, j, a.azimuth[row][k], a.elevation[row][k],
                             a.power[row][k]));
    }
    return lines;
}

}  // namespace kelvora
