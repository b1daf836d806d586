#include "batch/time_stamped_names.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/c_file.h"
#include "base/time_stamp.h"
#include "platform/sys/files.h"
#include "platform/sys/local_time.h"

namespace kelvora {

namespace {

constexpr size_t kDayPrefix = 8;       // "YYYYMMDD"
constexpr size_t kShiftTokenMax = 15;  // characters of the shift token read

// The shift in seconds from the first token of the file; false when the file
// does not open, 0 when the token is not a number.
bool ReadShiftSeconds(const std::string& path, double& seconds) {
    if (!sys::IsRegularFile(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string token;
    in >> token;
    if (token.size() > kShiftTokenMax) token.resize(kShiftTokenMax);
    seconds = std::strtod(token.c_str(), nullptr);
    // "nan" and "inf" parse as numbers but name no shift.
    if (!std::isfinite(seconds)) seconds = 0.0;
    return true;
}

}  // namespace

int ParseTimeStampedName(std::string_view name, double& startTime, double& duration) {
    double start = 0.0;
    if (ParseTimeStampedName(name, start) != 0) return -1;
    startTime = start;
    const FeatExtr& first = myFeatExtr[0];
    // A time of day out of range gives no start and no duration.
    const bool clockValid = ClockFieldsInRange(ReadTimeStampFields(name));
    duration = clockValid && first.sampfreq > 0.0f
                   ? static_cast<double>(first.nstotal) / static_cast<double>(first.sampfreq)
                   : 0.0;
    return 0;
}

std::string FormatTimeStampedName(double seconds) {
    const auto whole = static_cast<int64_t>(seconds);
    const auto ms = static_cast<int>((seconds - static_cast<double>(whole)) * 1000.0);
    return FormatTimeStamp(sys::ToLocalTime(static_cast<std::time_t>(whole), ms));
}

int ReadTimeShift(const FeatExtr& rec) {
    const std::string& folder = rec.wavDir;
    const std::string& base = rec.wavBase;
    double seconds = 0.0;
    bool found = ReadShiftSeconds(folder + base + "-shift.txt", seconds) ||
                 ReadShiftSeconds(folder + base.substr(0, kDayPrefix) + "-shift.txt", seconds);
    if (!found) {
        // Only the base name is cut: a shift file of another folder never applies.
        const std::string stem =
            base.size() > kDayPrefix ? base.substr(0, base.size() - kDayPrefix) : base;
        const std::vector<std::string> names = sys::ListWildcard(folder + stem + "*-shift.txt");
        found = !names.empty() && ReadShiftSeconds(folder + names.front(), seconds);
    }
    if (!found) return 0;
    const float product = static_cast<float>(seconds + 0.00001) * rec.sampfreq;
    if (!std::isfinite(product)) return 0;
    // A shift far beyond any recording is cut (ShiftSignal then clears the
    // signal), so that the record's shift counter cannot overflow.
    constexpr float kShiftLimit = static_cast<float>(INT_MAX / 4);
    if (product >= kShiftLimit) return static_cast<int>(kShiftLimit);
    if (product <= -kShiftLimit) return -static_cast<int>(kShiftLimit);
    return static_cast<int>(product);
}

int WriteTimeShift(const FeatExtr& rec) {
    if (!(rec.sampfreq > 0.0f)) return -1;  // no rate: the shift has no length in seconds
    const auto samples = static_cast<double>(static_cast<float>(rec.timeShift));
    const double seconds = (samples + 0.000001) / static_cast<double>(rec.sampfreq);
    CFile out(std::fopen((rec.wavDir + rec.wavBase + "-shift.txt").c_str(), "w"));
    if (!out) return -1;
    const bool written = std::fprintf(out.get(), "%.3f", seconds) > 0;
    const bool closed = std::fclose(out.release()) == 0;
    return written && closed ? 0 : -1;
}

}  // namespace kelvora
