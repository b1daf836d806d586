// 16-bit PCM recordings on disk: RIFF/WAVE files with one or two channels and
// headerless files of 16-bit big-endian samples at 16 kHz (any file that does
// not begin with "RIFF").
//
// This layer knows files and sample arrays only; the analysis record's reader
// (FeatExtr::ReadWaveFile) builds on it:
//
//   InputFile in;
//   if (!in.Open(path)) ...                          // regular files only
//   WaveLayout w;
//   int rc = InspectWave(in.get(), w);              // 0, -1 refused, -3 channels
//   ReadSamples(in.get(), w.dataOffset, dst, w.frames, w.bigEndian);
//
//   WriteMonoWave(path, samples, count, 16000);     // 0, or 1 when not created
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

constexpr int kWaveHeaderBytes = 44;

// Mono reads and writes move this many samples per transfer.
constexpr size_t kMonoBlockSamples = 16500000;
// Stereo reads and writes move this many frames per transfer through an
// interleave buffer of twice as many samples.
constexpr size_t kStereoBlockFrames = 8388608;
constexpr size_t kInterleaveSamples = 2 * kStereoBlockFrames;

// The 44-byte header as read and written (little-endian on disk).
struct WaveHeader {
    char riff[4] = {'R', 'I', 'F', 'F'};
    uint32_t riffSize = 36;  // data size + 36
    char wave[4] = {'W', 'A', 'V', 'E'};
    char fmt[4] = {'f', 'm', 't', ' '};
    uint32_t fmtSize = 16;
    uint16_t format = 1;  // 1 = PCM
    uint16_t channels = 1;
    uint32_t sampleRate = 16000;  // Hz
    uint32_t byteRate = 32000;    // rate * 2 * channels
    uint16_t blockAlign = 2;      // 2 * channels
    uint16_t bitsPerSample = 16;
    char data[4] = {'d', 'a', 't', 'a'};
    uint32_t dataSize = 0;  // bytes of samples
};

// The header of a 16-bit PCM file with `dataBytes` bytes of samples.
WaveHeader MakeWaveHeader(int channels, int rate, uint32_t dataBytes);
void EncodeWaveHeader(const WaveHeader& h, uint8_t out[kWaveHeaderBytes]);

// Reads the header. Returns the file position where the samples begin; 0 (file
// rewound) for a headerless file; -1 for a file that begins with "RIFF" but is
// shorter than the header or holds no "fmt " or no "data" tag. The tags may
// stand later in the file than in the plain layout (other chunks before them):
// the chunks are walked by their sizes, and only when that walk runs off the
// end of the file (sizes that do not fit) are the tags searched byte by byte.
long long ReadWaveHeader(std::FILE* f, WaveHeader& h);

// Where the samples of the first "data" tag at or after byte `from` begin (the
// tag's position + 8, with its size field inside the file), or -1 when the
// file ends first. For readers that search the tag byte by byte instead of
// walking the chunks.
long long FindDataSamples(std::FILE* f, long long from);

// A file opened for binary reading; only regular files open (a folder opens on
// Linux, so it is refused here). Closed when the object ends.
class InputFile {
  public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    bool Open(const std::string& path);
    void Close();
    std::FILE* get() const { return file_; }
    long long Length() const { return length_; }

  private:
    std::FILE* file_ = nullptr;
    long long length_ = 0;
};

// What a file holds, checked: 16-bit samples, 1 or 2 channels, a rate of at
// least 100 Hz.
struct WaveLayout {
    bool riff = false;  // false: headerless big-endian file
    bool bigEndian = true;
    int channels = 1;
    int rate = 16000;              // Hz
    int blockAlign = 2;            // bytes per frame
    long long dataOffset = 0;      // bytes
    long long declaredFrames = 0;  // from the data size; 0 when the header left it unset
    uint32_t dataSize = 0;         // the header's data size, bytes (0 for a headerless file)
    long long fileFrames = 0;      // frames the file holds after dataOffset
    long long fileBytes = 0;
    std::string problem;  // why InspectWave refused the file (empty when it did not)
};

// Reads and checks the header of an open file: 0; -1 when the file is not one
// of ours (truncated RIFF header, no "fmt " or "data", not 16-bit PCM, a rate
// below 100 Hz); -3 for a channel count other than 1 or 2.
int InspectWave(std::FILE* f, long long fileBytes, WaveLayout& w);

// Why `path` cannot be used as a recording, for messages: the system's text
// for a file that cannot be opened, the channel count or sample format that
// is not read, or "no samples" for a file that holds none. Empty when the file
// is a wave this layer reads.
std::string WaveFileProblem(const std::string& path);

// What the user should know about how a readable file was read, for messages
// ("" when nothing): a file named ".wav" without a RIFF header is read as
// headerless samples, and a data chunk longer than the file leaves its end
// unread (the message says how many seconds are missing).
std::string WaveFileNotice(const std::string& path);

// Reads up to `count` 16-bit samples from byte `offset` into dst (blocks of
// kMonoBlockSamples); a short file leaves the rest of dst unchanged. Returns the
// samples read.
size_t ReadSamples(std::FILE* f, long long offset, int16_t* dst, size_t count, bool bigEndian);

// Reads up to `frames` little-endian stereo frames from byte `offset`, left into
// `left` and right into `right` (either may be null to drop that channel),
// through `interleave` (sized to kInterleaveSamples when smaller). Returns the
// frames read.
size_t ReadStereoFrames(std::FILE* f, long long offset, int16_t* left, int16_t* right,
                        size_t frames, std::vector<int16_t>& interleave);

// Writers: 0, or 1 when the file cannot be created (nothing is written).
int WriteMonoWave(const std::string& path, const int16_t* samples, size_t count, int rate);
int WriteStereoWave(const std::string& path, const int16_t* left, const int16_t* right,
                    size_t frames, int rate, std::vector<int16_t>& interleave);

// Writes samples most significant byte first to a file the caller opened, then
// closes it. Returns 0.
int WriteRawBigEndian(const int16_t* samples, size_t count, std::FILE* f);

// A recording's path cut for the record's name fields. The extension is what
// follows the last "." of the whole path (also inside a folder name; a "." at
// the very start does not count); the base name runs from the last separator
// before that dot to the dot; the folder is everything up to and including
// that separator, or "./" when there is none.
struct WavePathParts {
    bool hasExtension = false;
    std::string folder;
    std::string base;
    std::string ext;
};
WavePathParts SplitWavePath(std::string_view path);

}  // namespace kelvora
