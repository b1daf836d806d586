/*
 * Names, writes and reads an array's result files and thins out its sources in memory. Writers and
 * readers build folder names from the array's present settings through the same helpers, so
 * changed settings lead to another folder. The per-block int16 rows of MicArray are the shared
 * state: writers turn them into text or little-endian bytes, and readers fill them within their
 * existing sizes, so they must be sized before a read. When writing, MakeResultFolders comes first
 * because it sets the folders that the open functions use; each reader sets its own folder.
 */
#include "array/files/soundloc_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "base/plain_file_name.h"
#include "base/sample_clip.h"
#include "base/user_message.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int16_t kSpectrogramFloor = -9000;  // -90 dB
constexpr int kLowestElevation = 25;          // post-filter window, degrees
constexpr int kHighestElevation = 85;
constexpr double kContinuityAngle = 0.1309;  // rad, 7.5 degrees

// The last block of the recording: nstotal / BLOCK_LENGTH, -1 without blocks.
int LastBlock(const MicArray& a) {
    // This is an index, not a count, so callers add 1: with nstotal 16000 and BLOCK_LENGTH 1600 it
    // is 10, for blocks 0 .. 10. The -1 turns into a count of 0.
    return a.BLOCK_LENGTH > 0 ? a.nstotal / a.BLOCK_LENGTH : -1;
}

// The settings part of the folder names; with `full` also max_nos and th_response,
// which change the source table but not the spectrogram. The geometry name comes
// from a file's content and is reduced to a plain name.
std::string SettingsFolderName(const MicArray& a, bool full) {
    char name[512];
    // Field order and formats are part of the lookup: after a change here, results already on disk
    // are no longer found.
    int n =
        std::snprintf(name, sizeof name, "%s-%s-%d-%d-%d-%d-%d-%d-%d-%d-%d",
                      PlainFileName(a.geometryName).c_str(), a.rangeTag.c_str(), a.NFFT,
                      static_cast<int>(a.angleStep), static_cast<int>(a.azimuthRange[0]),
                      static_cast<int>(a.azimuthRange[1]), static_cast<int>(a.elevationRange[0]),
                      static_cast<int>(a.elevationRange[1]), a.FLOW, a.FHIH, a.fix_nos);
    // The suffix is added only when the first part fitted. Otherwise n, the length the whole text
    // would have had, would point past the buffer and the remaining size would wrap round.
    if (full && n > 0 && static_cast<size_t>(n) < sizeof name)
        std::snprintf(name + n, sizeof name - n, "-%d-%.1f", a.max_nos, a.th_response);
    return name;
}

bool HasRow(const std::vector<std::vector<int16_t>>& rows, int r) {
    return r >= 0 && r < static_cast<int>(rows.size());
}

void PutInt16(std::FILE* f, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    // Splitting the value by hand keeps the file little-endian on every machine: -9000 is 0xDCD8
    // and is stored as D8 DC.
    const unsigned char bytes[2] = {static_cast<unsigned char>(u & 0xff),
                                    static_cast<unsigned char>(u >> 8)};
    std::fwrite(bytes, 1, 2, f);
}

// Reads up to `count` little-endian int16 values; returns how many were read.
size_t GetInt16s(std::FILE* f, int16_t* out, size_t count) {
    std::vector<unsigned char> bytes(count * 2);
    // Counting in items of 2 bytes means that a lone last byte of a cut file is not reported as a
    // value.
    const size_t n = std::fread(bytes.data(), 2, count, f);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return n;
}

// A decimal from a result file in a unit `scale` times finer, as int16. The
// writers print exactly the digits of that unit, so rounding gives back the value
// written (truncation turns "0.57" dB into 56 and "1.001" m into 1000 mm).
int16_t ScaledValue(double value, double scale) {
    return ClipSample(std::round(value * scale));
}

// The fields of one "-soundloc.txt" line.
struct SourceLine {
    double time, azimuth, elevation, range, power;
};

bool ParseSourceLine(const std::string& line, SourceLine& s) {
    double fields[6];
    const char* p = line.c_str();
    // All six numbers must be there. strtod skips the tabs itself, and it also accepts "nan" and
    // "inf", which the finite test turns away; text after the sixth number is ignored.
    for (double& field : fields) {
        char* end = nullptr;
        errno = 0;
        field = std::strtod(p, &end);
        if (end == p || errno == ERANGE || !std::isfinite(field)) return false;
        p = end;
    }
    // The second field, the written slot number, has to parse but is dropped: ReadSoundLocResults
    // numbers the slots by line order.
    s = {fields[0], fields[2], fields[3], fields[4], fields[5]};
    return true;
}

// Removes source c of block r, moving the later sources down.
void RemoveSource(MicArray& a, int r, int c) {
    // The four rows are parallel, so all must shift by the same step or a source would get another
    // one's values. The count drops only afterwards because it marks the end of each copy. The
    // caller must pass c below the count and then look at c again, as the next source now stands
    // there.
    for (auto* rows : {&a.azimuth, &a.elevation, &a.range, &a.power}) {
        std::vector<int16_t>& row = (*rows)[r];
        std::copy(row.begin() + c + 1, row.begin() + a.sourceCount[r], row.begin() + c);
    }
    --a.sourceCount[r];
}

// Great-circle angle between two result directions (0.1 degree), radians.
double AngleBetween(int16_t az1, int16_t el1, int16_t az2, int16_t el2) {
    const double k = kPi / 1800.0;
    const double e1 = el1 * k, e2 = el2 * k;
    // The cosine makes azimuth wrap by itself: at elevation 0, azimuths 3590 and 10 are 2 degrees
    // apart, not 358.
    const double c =
        std::sin(e1) * std::sin(e2) + std::cos(e1) * std::cos(e2) * std::cos((az1 - az2) * k);
    // Rounding can push the cosine of two equal directions just above 1, where acos gives NaN; NaN
    // is never below the limit, so such a pair would not count as neighbours.
    return std::acos(std::clamp(c, -1.0, 1.0));
}

bool HasNeighbourIn(const MicArray& a, int block, int16_t az, int16_t el) {
    // Indexes without checks, so the block's count must not exceed its rows' lengths;
    // PostFilterSoundLoc clamps the counts first.
    for (int c = 0; c < a.sourceCount[block]; ++c)
        if (AngleBetween(az, el, a.azimuth[block][c], a.elevation[block][c]) < kContinuityAngle)
            return true;
    return false;
}

// Blocks 0 .. last whose results all exist.
int FilteredBlocks(const MicArray& a) {
    // The smallest size wins, so a block below the result can be indexed in all five arrays.
    size_t n = static_cast<size_t>(LastBlock(a) + 1);
    for (size_t size : {a.sourceCount.size(), a.azimuth.size(), a.elevation.size(), a.range.size(),
                        a.power.size()})
        n = std::min(n, size);
    return static_cast<int>(n);
}

// Source slots of block r: its result rows' length.
int SlotsOf(const MicArray& a, int r) {
    // The shortest of the four rows decides, so that a slot below the result exists in each.
    return static_cast<int>(std::min(
        {a.azimuth[r].size(), a.elevation[r].size(), a.range[r].size(), a.power[r].size()}));
}

}  // namespace

std::string SoundLocFolder(const MicArray& a, const std::string& paramDir,
                           const std::string& recording) {
    return sys::WithTrailingSeparator(paramDir) + "soundloc/" + SettingsFolderName(a, true) + "/" +
           recording + "/";
}

std::string MusicFolder(const MicArray& a, const std::string& paramDir,
                        const std::string& recording) {
    return sys::WithTrailingSeparator(paramDir) + "music/" + SettingsFolderName(a, false) + "/" +
           recording + "/";
}

int MakeResultFolders(MicArray& a, const std::string& paramDir, const std::string& recording) {
    const std::string root = sys::WithTrailingSeparator(paramDir);
    // Each level needs its parent, hence the order kind, settings, recording. The two kinds have
    // different settings names, since only the source table depends on max_nos and th_response.
    for (const auto& [kind, settings] : {std::pair{"soundloc/", SettingsFolderName(a, true)},
                                         std::pair{"music/", SettingsFolderName(a, false)}}) {
        std::string folder = root + kind;
        sys::CreateFolder(folder);
        folder += settings + "/";
        sys::CreateFolder(folder);
        sys::CreateFolder(folder + recording + "/");
    }
    a.soundlocDir = SoundLocFolder(a, paramDir, recording);
    a.musicDir = MusicFolder(a, paramDir, recording);
    return 0;
}

int OpenSoundLocFile(MicArray& a, ResultFile& file, const std::string& name) {
    // The path stays in pathBuffer, also when opening fails. Mode "w" empties an existing table.
    a.pathBuffer = a.soundlocDir + name + "-soundloc.txt";
    file.reset(std::fopen(a.pathBuffer.c_str(), "w"));
    return file ? 0 : -1;
}

namespace {

void WriteSources(const MicArray& a, std::FILE* file, int r, int t, const char* timeFormat) {
    if (file == nullptr || r < 0 || r >= static_cast<int>(a.sourceCount.size()) ||
        !HasRow(a.azimuth, r) || !HasRow(a.elevation, r) || !HasRow(a.range, r) ||
        !HasRow(a.power, r))
        return;
    // Row r supplies the values and t only the time, at 16000 samples a second: t = 5 with
    // BLOCK_LENGTH 1600 gives 0.5 s.
    const float time = static_cast<float>(t) * static_cast<float>(a.BLOCK_LENGTH) / 16000.0f;
    const int count = std::min(a.sourceCount[r], static_cast<int>(a.azimuth[r].size()));
    // Going down means that a block with three sources is written as slots 2, 1, 0; the reader
    // counts lines instead, so the line of slot 2 comes back in slot 0.
    for (int c = count - 1; c >= 0; --c) {
        std::fprintf(file, timeFormat, time);
        std::fprintf(file, "\t%d\t%.1f\t%.1f\t%.3f\t%.2f\n", c, a.azimuth[r][c] / 10.0,
                     a.elevation[r][c] / 10.0, a.range[r][c] / 1000.0, a.power[r][c] / 100.0);
    }
}

}  // namespace

int WriteSoundLocRows(const MicArray& a, std::FILE* file, int r, int t) {
    WriteSources(a, file, r, t, "%.3f");
    return 0;
}

int WriteSoundLocFile(const MicArray& a, int blockCount) {
    const std::string path = a.soundlocDir + a.baseName + "-soundloc.txt";
    ResultFile file(std::fopen(path.c_str(), "w"));
    if (!file) return -1;
    std::fputs(kSoundLocHeader, file.get());
    // Blocks without result rows are passed over inside WriteSources, so a blockCount beyond the
    // results adds no lines.
    for (int b = 0; b < blockCount; ++b) WriteSources(a, file.get(), b, b, "%.4f");
    // The error flag is sticky, so this one test covers the earlier writes as well: -1 can also
    // mean a table that was created but not fully written.
    return std::ferror(file.get()) == 0 ? 0 : -1;
}

int OpenMusicSpectrogramFile(MicArray& a, ResultFile& file, const std::string& name,
                             SpectrogramFormat format) {
    switch (format) {
        case SpectrogramFormat::kText:
            a.pathBuffer = a.musicDir + name + "-musicspectrogram.txt";
            file.reset(std::fopen(a.pathBuffer.c_str(), "w"));
            break;
        case SpectrogramFormat::kBinary:
            a.pathBuffer = a.musicDir + name + "-musicspectrogram.bin";
            // Binary mode matters on Windows, where text mode would put a carriage return before
            // each byte 0x0A and shift all later values.
            file.reset(std::fopen(a.pathBuffer.c_str(), "wb"));
            break;
    }
    return file ? 0 : -1;
}

int WriteMusicSpectrumHeader(const MicArray& a, std::FILE* file, SpectrogramFormat format) {
    if (file == nullptr) return 0;
    const ArraySetup& grid = a.arraysetup;
    if (format == SpectrogramFormat::kText) {
        // Angles are held in radians and each list must have at least Ndir entries. A right angle
        // becomes 90.0 in the text form and 900 in the binary one.
        for (const std::vector<double>& angles : grid.angles) {
            for (int d = 0; d < grid.Ndir; ++d)
                std::fprintf(file, "%.01f\t", angles[d] * 180.0 / kPi);
            std::fputc('\n', file);
        }
    } else if (format == SpectrogramFormat::kBinary) {
        PutInt16(file, static_cast<int16_t>(grid.Ndir));
        for (const std::vector<double>& angles : grid.angles)
            for (int d = 0; d < grid.Ndir; ++d)
                PutInt16(file, ClipSample(angles[d] / kPi * 1800.0));
    }
    return 0;
}

int WriteMusicSpectrumRow(MicArray& a, std::FILE* file, int row, SpectrogramFormat format) {
    if (file == nullptr || !HasRow(a.musicRows, row)) return 0;
    std::vector<int16_t>& values = a.musicRows[row];
    // The floor is applied to the array's own row, so later users of musicRows see the raised
    // values too.
    for (int16_t& v : values) v = std::max(v, kSpectrogramFloor);
    if (format == SpectrogramFormat::kText) {
        for (int16_t v : values) std::fprintf(file, "%.02f\t", v / 100.0);
        std::fputc('\n', file);
    } else if (format == SpectrogramFormat::kBinary) {
        for (int16_t v : values) PutInt16(file, v);
    }
    return 0;
}

int ReadSoundLocResults(MicArray& a, const std::string& paramDir) {
    // Cleared first, so that a missing file leaves the flag at 0; the old source counts are then
    // still in place, as they are reset only once the file is open.
    a.soundLocLoaded = 0;
    a.soundlocDir = SoundLocFolder(a, paramDir, a.recordingName);
    a.pathBuffer = a.soundlocDir + a.baseName + "-soundloc.txt";
    sys::LineReader in;
    if (!in.Open(a.pathBuffer)) return -1;
    const int blocks = FilteredBlocks(a);
    std::fill(a.sourceCount.begin(), a.sourceCount.begin() + blocks, 0);

    // The line feed is cut off because the lines are compared without theirs.
    const std::string header(kSoundLocHeader, std::string(kSoundLocHeader).size() - 1);
    std::string line;
    int previousBlock = -1, slot = 0;
    while (in.ReadLine(line)) {
        if (line.empty() || line[0] == '#' || line[0] == ' ' || line == header) continue;
        SourceLine s;
        if (!ParseSourceLine(line, s)) {
            std::fprintf(stderr, "[ReadSoundLocResults] line skipped: %s\n", line.c_str());
            continue;
        }
        // The tiny addition keeps a block start from falling into the block before when the
        // division lands just below a whole number, such as 2.9999999999 for 3.
        const double index = s.time * 16000.0 / a.BLOCK_LENGTH + 0.000000001;
        // Written as a negated "less than" so that NaN, which time 0 gives with BLOCK_LENGTH 0,
        // ends the loop too. It also bounds the index before the cast to int.
        if (!(index < LastBlock(a) + 1.0)) break;  // past the recording (or no blocks)
        // Must come before the cast, which truncates towards zero and would put -0.5 into block 0.
        if (index < 0.0) {
            std::fprintf(stderr, "[ReadSoundLocResults] line before the recording skipped: %s\n",
                         line.c_str());
            continue;
        }
        const int r = static_cast<int>(index);
        // Lines of blocks 4, 4, 5 get slots 0, 1, 0. A block's lines must stand together: if block
        // 4 came again after 5, it would restart at slot 0 and overwrite its first source.
        slot = r == previousBlock ? slot + 1 : 0;
        previousBlock = r;
        // The recording can have more blocks than there are result rows; reading stops at the
        // first line without a row.
        if (r >= blocks) break;
        if (slot >= SlotsOf(a, r)) {
            std::fprintf(stderr, "[ReadSoundLocResults] block %d has no slot %d: line skipped\n", r,
                         slot);
            continue;
        }
        a.azimuth[r][slot] = ScaledValue(s.azimuth, 10.0);
        a.elevation[r][slot] = ScaledValue(s.elevation, 10.0);
        a.range[r][slot] = ScaledValue(s.range, 1000.0);
        a.power[r][slot] = ScaledValue(s.power, 100.0);
        // Raised only after the four values are stored, so the count covers filled slots alone.
        a.sourceCount[r] = slot + 1;
    }
    // Set even when no line was usable: the flag tells that the file was opened, not that sources
    // were found.
    a.soundLocLoaded = 1;
    return 0;
}

namespace {

// Rows of Ndir values from a binary spectrogram, after its count and angles.
void ReadBinarySpectrogram(MicArray& a, std::FILE* f) {
    const int Ndir = a.arraysetup.Ndir;
    int16_t count = 0;
    if (GetInt16s(f, &count, 1) == 1 && count != Ndir)
        ShowUserMessage(
            "Music spectrogram is incompatible with the current array's number of points.");
    // Skips two angle lists of Ndir values at 2 bytes each, for example 400 bytes for 100
    // directions.
    if (std::fseek(f, 4L * Ndir, SEEK_CUR) != 0) return;
    const int rows = std::min(LastBlock(a) + 1, static_cast<int>(a.musicRows.size()));
    for (int r = 0; r < rows; ++r) {
        std::vector<int16_t>& row = a.musicRows[r];
        // A row cut short by the end of the file keeps the values that were read, and its other
        // entries stay as they were; the next row then reads nothing and ends the loop.
        if (GetInt16s(f, row.data(), std::min(row.size(), static_cast<size_t>(Ndir))) == 0) break;
    }
}

// Whitespace-separated dB values after the two angle lines, Ndir to a row.
void ReadTextSpectrogram(MicArray& a, sys::LineReader& in) {
    const int Ndir = a.arraysetup.Ndir;
    const int rows = std::min(LastBlock(a) + 1, static_cast<int>(a.musicRows.size()));
    std::string line;
    for (int skip = 0; skip < 2; ++skip)
        if (!in.ReadLine(line)) return;
    // Position runs on across line ends: a row is complete after Ndir values, however the lines
    // are broken.
    int r = 0, d = 0;
    while (in.ReadLine(line)) {
        const char* p = line.c_str();
        for (;;) {
            char* end = nullptr;
            const double value = std::strtod(p, &end);
            // No number could be read: the line is used up, or a word stands there and the rest of
            // the line is dropped.
            if (end == p) break;
            p = end;
            if (r >= rows) {
                ShowUserMessage("Parameter file larger than audio file!");
                return;
            }
            // Values beyond the row's length are not stored but still counted, so the next row
            // starts at the right value.
            if (d < static_cast<int>(a.musicRows[r].size()))
                a.musicRows[r][d] = ScaledValue(value, 100.0);
            if (++d == Ndir) {
                d = 0;
                ++r;
            }
        }
    }
}

}  // namespace

int ReadMusicSpectrogram(MicArray& a, const std::string& paramDir) {
    a.musicLoaded = 0;
    a.musicDir = MusicFolder(a, paramDir, a.recordingName);
    a.pathBuffer = a.musicDir + a.baseName + "-musicspectrogram.bin";
    if (sys::IsRegularFile(a.pathBuffer)) {
        // A binary file that exists but cannot be opened falls through to the text form.
        if (ResultFile f(std::fopen(a.pathBuffer.c_str(), "rb")); f) {
            a.musicLoaded = 1;
            ReadBinarySpectrogram(a, f.get());
            return 0;
        }
    }
    a.pathBuffer = a.musicDir + a.baseName + "-musicspectrogram.txt";
    sys::LineReader in;
    if (!in.Open(a.pathBuffer)) return -1;
    a.musicLoaded = 1;
    ReadTextSpectrogram(a, in);
    return 0;
}

int PostFilterSoundLoc(MicArray& a) {
    const int blocks = FilteredBlocks(a);
    for (int r = 0; r < blocks; ++r) {
        // Brings the counts within the rows, since the steps below index by them without further
        // checks.
        a.sourceCount[r] = std::clamp(a.sourceCount[r], 0, SlotsOf(a, r));
        for (int c = 0; c < a.sourceCount[r];) {
            const double degrees = a.elevation[r][c] / 10.0;
            // Both limits are inclusive: 25.0 stays and 24.9 goes. After a removal c stands still,
            // because the next source has moved into its place.
            if (degrees < kLowestElevation || degrees > kHighestElevation)
                RemoveSource(a, r, c);
            else
                ++c;
        }
    }
    // A second pass, so that sources dropped for their elevation cannot serve as neighbours.
    for (int r = 0; r < blocks; ++r) {
        for (int c = 0; c < a.sourceCount[r];) {
            const int16_t az = a.azimuth[r][c], el = a.elevation[r][c];
            // The first and last block have one neighbour each, so a single block loses all its
            // sources. The angle is symmetric: a source removed here had none close to it in the
            // next block, so its removal cannot cost a source there. Two matching sources in
            // blocks 3 and 4 keep each other.
            const bool kept = (r > 0 && HasNeighbourIn(a, r - 1, az, el)) ||
                              (r + 1 < blocks && HasNeighbourIn(a, r + 1, az, el));
            if (kept)
                ++c;
            else
                RemoveSource(a, r, c);
        }
    }
    return 0;
}

}  // namespace kelvora
