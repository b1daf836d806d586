/*
 * Moves a loaded array recording in time and keeps the shift in small text files.
 * ReadArrayTimeShift finds a stored shift and returns it in samples without applying it;
 * ApplyArrayTimeShift moves the samples and the per-block results in place and adds to the array's
 * timeShift, which WriteArrayTimeShift stores in seconds. ReadVideoTimeShift searches for a
 * video's shift on its own. The array functions work on the global myMicArray and take the
 * sampling rate from myFeatExtr[0].
 */
#include "array/core/time_shift.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "base/c_file.h"
#include "base/settings_file.h"
#include "base/time_stamp.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr char kShiftSuffix[] = "-shift.txt";
// A dated base name keeps its date and hour when its last 8 characters go
// ("20240102-10" of "20240102-101500-000").
constexpr size_t kMinuteAndMs = 8;
// Has to equal the value AllocSoundLocResults fills in, so that vacated blocks read as blocks
// without a result.
constexpr int kNoResult = -10000;

// The first word of the file, or empty; false when it cannot be opened.
bool ReadFirstWord(const std::string& path, std::string& word) {
    // Leading blank lines are passed over. A file that opens but holds no word gives true and an
    // empty word; if the open fails, `word` keeps its value.
    sys::LineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    word.clear();
    while (in.ReadLine(line)) {
        const size_t at = line.find_first_not_of(" \t\r\v\f");
        if (at == std::string::npos) continue;
        const size_t end = line.find_first_of(" \t\r\v\f", at);
        word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        break;
    }
    return true;
}

// Moves the first `count` entries of a per-block row list by m blocks
// (later for m > 0); vacated rows take `fill`.
template <typename Row>
void ShiftRows(std::vector<Row>& rows, int count, int m, const Row& fill) {
    count = std::min(count, static_cast<int>(rows.size()));
    if (m == 0 || count <= 0) return;
    if (m < 0) {
        // Moving earlier copies from the front and moving later copies from the back, so no row is
        // overwritten before it has been read. With count 5 and m = 2, row 4 takes row 2, row 3
        // takes row 1, row 2 takes row 0, and rows 1 and 0 take `fill`. A shift of `count` or more
        // leaves only `fill`.
        for (int i = 0; i < count; ++i) rows[i] = i - m < count ? rows[i - m] : fill;
    } else {
        for (int i = count - 1; i >= 0; --i) rows[i] = i - m >= 0 ? rows[i - m] : fill;
    }
}

// Moves one channel's samples by n (later for n > 0); vacated samples are 0.
void ShiftSamples(std::vector<int16_t>& s, int count, int n) {
    count = std::min(count, static_cast<int>(s.size()));
    if (n == 0 || count <= 0) return;
    if (n < 0) {
        for (int i = 0; i < count; ++i) s[i] = i - n < count ? s[i - n] : 0;
    } else {
        for (int i = count - 1; i >= 0; --i) s[i] = i - n >= 0 ? s[i - n] : 0;
    }
}

void ShiftBlockResults(MicArray& a, int samples) {
    const int nb = a.BLOCK_LENGTH > 0 ? a.nstotal / a.BLOCK_LENGTH : 0;
    // The division truncates toward zero, so results move by whole blocks only: with blocks of
    // 1600, a shift of 2400 samples moves them by 1, -2400 by -1, and 1000 not at all.
    const int m = a.BLOCK_LENGTH > 0 ? samples / a.BLOCK_LENGTH : 0;
    // Vacated rows need the full width of N_SENSORS, because rows are indexed by source.
    const auto sourceRow = [&](int16_t value) {
        return std::vector<int16_t>(std::max(a.N_SENSORS, 0), value);
    };
    ShiftRows(a.azimuth, nb, m, sourceRow(kNoResult));
    ShiftRows(a.elevation, nb, m, sourceRow(kNoResult));
    ShiftRows(a.range, nb, m, sourceRow(kNoResult));
    ShiftRows(a.power, nb, m, sourceRow(0));
    ShiftRows(a.musicRows, nb, m, std::vector<int16_t>(std::max(a.arraysetup.Ndir, 0), 0));
    ShiftRows(a.sourceCount, nb, m, 0);
    // The cast is needed: Row is deduced from both the list and the fill value, and a plain 0
    // would make it int.
    ShiftRows(a.blockSourceCount, nb, m, static_cast<int16_t>(0));
}

// trunc(float(seconds + 0.00001) x rate): the small addition keeps 0.1 s at
// 1600 samples although 0.1 is stored just below.
int SecondsToSamples(double seconds, float rate) {
    // For 0.1 s at 16000 Hz the product is about 1600.16, which truncates to 1600.
    const float product = static_cast<float>(seconds + 0.00001) * rate;
    // Converting a NaN or an out-of-range float to int is undefined; this test and the clamp to
    // 1e9, which fits a 32-bit int, rule out both.
    if (!std::isfinite(product)) return 0;
    constexpr float kLimit = 1.0e9f;  // far beyond any recording; keeps the counter finite
    return static_cast<int>(std::clamp(product, -kLimit, kLimit));
}

}  // namespace

// Returns false, with `seconds` untouched, only when the file cannot be opened; a non-finite
// number counts as 0.
bool ReadShiftFileSeconds(const std::string& path, double& seconds) {
    std::string word;
    if (!ReadFirstWord(path, word)) return false;
    seconds = ParseDouble(word);
    if (!std::isfinite(seconds)) seconds = 0.0;
    return true;
}

// `n` is relative to the present position and adds up over calls. Samples pushed past either end
// are lost, so a later shift by -n brings back zeros in their place. Returns -1, changing nothing,
// when no array is loaded or k is out of range.
int ApplyArrayTimeShift(int n, int k) {
    if (numArrays <= 0 || k < 0 || k >= kMicArrays) return -1;
    MicArray& a = myMicArray[k];
    a.timeShift += n;
    const int channels = std::min(a.N_SENSORS, static_cast<int>(a.signals.size()));
    for (int c = 0; c < channels; ++c) ShiftSamples(a.signals[c], a.nstotal, n);

    FeatExtr& rec0 = myFeatExtr[0];
    // Record 0 carries a copy of the first channel, which has to follow the shift; the copy stops
    // at the shorter of the two.
    if (!a.signals.empty()) {
        const std::vector<int16_t>& first = a.signals[0];
        const size_t count = std::min(first.size(), rec0.samples.size());
        std::copy_n(first.begin(), count, rec0.samples.begin());
    }
    std::fill(rec0.samples2.begin(), rec0.samples2.end(), 0);
    ShiftBlockResults(a, n);
    return 0;
}

int ReadArrayTimeShift(int k) {
    if (k < 0 || k >= kMicArrays) return 0;
    const MicArray& a = myMicArray[k];
    double seconds = 0.0;
    bool found = ReadShiftFileSeconds(a.folder + a.baseName + kShiftSuffix, seconds);
    if (!found) {
        std::string stem = a.folder + a.baseName;
        if (stem.size() > kMinuteAndMs) stem.resize(stem.size() - kMinuteAndMs);
        // For "20240102-101500-000" the pattern becomes "20240102-10*-shift.txt", so a shift file
        // from the same hour will do. Only the first name listed is tried.
        const std::vector<std::string> names = sys::ListWildcard(stem + "*" + kShiftSuffix);
        found = !names.empty() &&
                ReadShiftFileSeconds(sys::SplitPath(stem).folder + names.front(), seconds);
    }
    return found ? SecondsToSamples(seconds, myFeatExtr[0].sampfreq) : 0;
}

int WriteArrayTimeShift() {
    const FeatExtr& rec0 = myFeatExtr[0];
    // Written as a negation so that a NaN rate is refused along with zero and negative ones.
    if (!(rec0.sampfreq > 0.0f)) return -1;
    std::string path;
    int samples = 0;
    if (numArrays > 0 && curArray >= 0 && curArray < kMicArrays) {
        const MicArray& a = myMicArray[curArray];
        path = a.folder + a.baseName + kShiftSuffix;
        samples = a.timeShift;
    } else {
        path = rec0.wavDir + rec0.wavBase + kShiftSuffix;
        samples = rec0.timeShift;
    }
    CFile out(std::fopen(path.c_str(), "w"));
    if (!out) return -1;
    // Four decimals resolve 0.0001 s, or 1.6 samples at 16000 Hz. The small addend tips exact
    // halves upward: 4 samples are 0.00025 s and are written as 0.0003.
    std::fprintf(out.get(), "%.4f", (samples + 0.000001) / rec0.sampfreq);
    // Buffered text may reach the disk only at the close, so its result decides success; release()
    // keeps `out` from closing the file a second time.
    return std::fclose(out.release()) == 0 ? 0 : -1;
}

// Returns the integer as stored, with no conversion by a sampling rate, and 0 when no candidate
// opens. The first candidate that opens decides, even if a later one exists too.
int ReadVideoTimeShift(const std::string& path) {
    const sys::PathParts parts = sys::SplitPath(path);
    const std::string name = sys::FileNameOf(path);
    std::vector<std::string> candidates = {parts.folder + "shift.txt"};
    // Drops a dot and a three-letter extension such as ".avi".
    if (path.size() >= 4) candidates.push_back(path.substr(0, path.size() - 4) + kShiftSuffix);
    if (name.size() >= 17 && HasTimeStampDashes(name)) {
        // From the most to the least specific: for "20240102-101500-000" the whole stamp, then
        // "20240102-101500", "20240102-10" and "20240102". A name shorter than 19 characters is
        // simply taken whole.
        for (size_t keep : {19, 15, 11, 8}) {
            candidates.push_back(parts.folder + name.substr(0, keep) + kShiftSuffix);
        }
    }
    std::string word;
    for (const std::string& candidate : candidates) {
        if (ReadFirstWord(candidate, word)) return ParseInt(word);
    }
    return 0;
}

}  // namespace kelvora
