/*
 * Loads a look-direction grid with its steering values from a binary set-up file into an
 * ArraySetup and sets the matching members of the MicArray. MicArray::ReadSetupFile drives it:
 * ParseSetupFileName takes the grid parameters from the file name, ReadWholeFile brings the
 * content into memory, and one LittleEndianInput passes from the header reads to ReadAngles and
 * then to ReadSteeringValues. They share that reader's position, so the calls must follow the
 * order of the blocks in the file. Unexpected block dimensions are reported and the values that
 * fit are still stored, while an unknown format or unusable counts end the load with -1.
 */
#include "array/core/setup_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "array/core/localization_values.h"
#include "array/core/mic_array.h"
#include "base/settings_file.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr size_t kFieldLength = 63;  // longest name field taken
constexpr int kSetupFormat = 1;

// Little-endian reader over the whole file; every read fails once the data ends.
class LittleEndianInput {
  public:
    explicit LittleEndianInput(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    // A failed read consumes nothing and leaves `out` alone, which is why the callers preset it to
    // 0. Bytes 80 3E give 0x3E80 = 16000; FE FF give 65534, which the cast to int16_t turns into
    // -2.
    bool ReadInt16(int& out) {
        // pos_ advances only after this test and so never passes the size; the unsigned difference
        // cannot wrap.
        if (bytes_.size() - pos_ < 2) return false;
        out = static_cast<int16_t>(static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8)));
        pos_ += 2;
        return true;
    }
    bool ReadFloat(float& out) {
        if (bytes_.size() - pos_ < 4) return false;
        // Shifting the bytes into place gives the same bits on a host of either byte order: 00 00
        // 80 3F becomes 0x3F800000, which is 1.0f.
        uint32_t bits = static_cast<uint32_t>(bytes_[pos_]) |
                        static_cast<uint32_t>(bytes_[pos_ + 1]) << 8 |
                        static_cast<uint32_t>(bytes_[pos_ + 2]) << 16 |
                        static_cast<uint32_t>(bytes_[pos_ + 3]) << 24;
        std::memcpy(&out, &bits, sizeof out);
        pos_ += 4;
        return true;
    }

  private:
    std::vector<unsigned char> bytes_;
    size_t pos_ = 0;
};

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out) {
    // Some standard libraries open a directory as a stream without complaint, hence the test
    // before the open. An empty file still counts as read; its header values stay 0 and the format
    // test in ReadSetupFile turns it down.
    if (!sys::IsRegularFile(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The angle table: `rows` x `cols` values, column by column (one direction per
// column: azimuth, elevation). Values outside the grid are read and dropped.
void ReadAngles(LittleEndianInput& in, ArraySetup& grid) {
    int dims = 0, rows = 0, cols = 0;
    in.ReadInt16(dims);
    if (dims != 2)
        std::fputs(
            "Attempted to read a 2D array from file. Yet, the array in the file does not have 2 "
            "dimensions.\n",
            stderr);
    in.ReadInt16(rows);
    in.ReadInt16(cols);
    if (rows != 2 || cols != grid.Ndir)
        std::fputs(
            "Attemped to read a 2D array from file. Yet, the array in the file does not contain "
            "the "
            "expected dimensions.\n",
            stderr);
    // The loops run over the file's own dimensions, not the grid's, so that surplus values are
    // consumed and the reader ends up at the steering block. If the data runs out, the remaining
    // angles keep the 0.0 that ReadSetupFile assigned.
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            float value;
            if (!in.ReadFloat(value)) return;
            if (r < 2 && c < grid.Ndir) grid.angles[r][c] = value;
        }
    }
}

// The steering values: bin outermost, then sensor, then direction. Values outside
// the allocated matrices are read and dropped.
void ReadSteeringValues(LittleEndianInput& in, ArraySetup& grid, int sensors, int bins) {
    int dims = 0, d1 = 0, d2 = 0, d3 = 0;
    in.ReadInt16(dims);
    if (dims != 3)
        std::fputs(
            "Attempted to read a 3D matrix from file. Yet, the matrix in the file does not have 3 "
            "dimensions.\n",
            stderr);
    in.ReadInt16(d1);
    in.ReadInt16(d2);
    in.ReadInt16(d3);
    if (d1 != grid.Ndir || d2 != sensors || d3 != bins)
        std::fputs(
            "Attemped to read a 3D matrix from file. Yet, the matrix in the file does not contain "
            "the "
            "expected dimensions.\n",
            stderr);
    for (int k = 0; k < d3; ++k) {
        for (int m = 0; m < d2; ++m) {
            for (int d = 0; d < d1; ++d) {
                float re, im;
                if (!in.ReadFloat(re) || !in.ReadFloat(im)) return;
                // Sensor and bin are indexed from 1 in the matrices but directions from 0: the
                // file's first sensor and bin go to re[1][1]. The test keeps larger file
                // dimensions from writing past the allocated entries.
                if (d < grid.Ndir && m < sensors && k < bins) {
                    grid.A[d].re[m + 1][k + 1] = re;
                    grid.A[d].im[m + 1][k + 1] = im;
                }
            }
        }
    }
}

}  // namespace

// Works backwards from the end, so further dashes in front of the five fields do no harm.
// "grid-5--10-80-FAR-ring8.bin" yields ring8.bin, FAR, 80, -10 and 5, in that order.
SetupFileName ParseSetupFileName(const std::string& path) {
    const std::string fileName = sys::FileNameOf(path);
    const std::string_view s = fileName;
    // Fields from the end: name, range tag, elevation max, elevation min, angle step.
    std::vector<std::string> fields;
    size_t end = s.size();
    while (fields.size() < 5 && end > 0) {
        size_t dash = s.rfind('-', end - 1);
        if (dash == std::string_view::npos) break;
        std::string field(s.substr(dash + 1, end - dash - 1));
        end = dash;
        // In "5--10" the sign moves to the front of the field and `end` drops to the first dash,
        // which then closes the field 5 on the next pass.
        if (dash > 0 && s[dash - 1] == '-') {  // "--" starts a negative number
            field.insert(0, 1, '-');
            end = dash - 1;
        }
        fields.push_back(field.substr(0, kFieldLength));
    }

    SetupFileName parsed;
    // Only the last dot counts; without one, rfind gives npos and substr keeps the whole field.
    if (fields.size() > 0) parsed.name = fields[0].substr(0, fields[0].rfind('.'));
    if (fields.size() > 1) {
        parsed.hasRangeTag = true;
        parsed.rangeTag = fields[1];
    }
    if (fields.size() > 2) parsed.elevationMax = static_cast<float>(ParseDouble(fields[2]));
    if (fields.size() > 3) parsed.elevationMin = static_cast<float>(ParseDouble(fields[3]));
    if (fields.size() > 4) parsed.angleStep = static_cast<float>(ParseDouble(fields[4]));
    return parsed;
}

// The members taken from the file name are set and `grid` is freed before the file is opened, so
// they have changed even when -1 is returned. NFFT and N_SENSORS change only once the header has
// passed its checks.
int MicArray::ReadSetupFile(const std::string& path, ArraySetup& grid) {
    const SetupFileName parsed = ParseSetupFileName(path);
    angleStep = parsed.angleStep;
    azimuthRange[0] = 0.0f;
    azimuthRange[1] = 360.0f;
    elevationRange[0] = parsed.elevationMin;
    elevationRange[1] = parsed.elevationMax;
    FreeArraySetup(grid);
    geometryName = parsed.name.substr(0, kArrayNameLength);
    if (parsed.hasRangeTag) rangeTag = parsed.rangeTag.substr(0, kRangeTagLength);

    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes)) {
        std::fprintf(stderr, "setup file could not be found: %s\n", path.c_str());
        return -1;
    }
    LittleEndianInput in(std::move(bytes));
    int format = 0, rate = 0, nfft = 0, sensors = 0;
    in.ReadInt16(format);
    in.ReadInt16(rate);
    in.ReadInt16(nfft);
    in.ReadInt16(sensors);
    std::fprintf(
        stderr,
        "Sampling frequency = %d Hz\nNFFT = %d samples\nNumber of sensors = %d microphones\n", rate,
        nfft, sensors);
    PrintLocalizationValues(*this, true);
    // A different sampling rate is only reported; the load goes on.
    if (rate != kArraySampleRate) {
        std::printf("The sample frequency in the setup file is: %d\n", rate);
        std::fputs(
            "Differences were found between the information in the setup file and the current "
            "constant "
            "definitions. Modify the constant's definitions to match the values in the setup "
            "file.\n",
            stderr);
    }
    if (format != kSetupFormat) {
        std::fputs("The setup file format was not recognized.\n", stderr);
        return -1;
    }
    int directions = 0;
    in.ReadInt16(directions);
    // The frame buffers and enable flags hold kMaxArraySensors sensors.
    if (sensors < 1 || sensors > kMaxArraySensors || nfft < 1 || directions < 0) {
        std::fprintf(stderr,
                     "[ReadSetupFile] %s refused: %d sensors (1 to %d), NFFT %d, %d directions\n",
                     path.c_str(), sensors, kMaxArraySensors, nfft, directions);
        return -1;
    }
    NFFT = nfft;
    N_SENSORS = sensors;
    std::fprintf(stderr, "Number of directions in the searching mesh = %d points\n\n", directions);
    grid.Ndir = directions;
    for (std::vector<double>& a : grid.angles) a.assign(static_cast<size_t>(directions), 0.0);
    // Ndir has to be set by now, since the call receives no direction count of its own. A real
    // signal needs NFFT / 2 + 1 bins: an NFFT of 512 gives 257.
    AllocateSteeringMatrices(grid, sensors, nfft / 2 + 1);
    ReadAngles(in, grid);
    ReadSteeringValues(in, grid, sensors, nfft / 2 + 1);
    return 0;
}

}  // namespace kelvora
