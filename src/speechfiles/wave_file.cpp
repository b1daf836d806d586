/*
 * Reads and writes 16-bit recordings, both RIFF files and bare big-endian samples. Data flows from
 * InputFile::Open through InspectWave, which has ReadWaveHeader locate the chunks and turns the
 * result into a checked WaveLayout, to ReadSamples or ReadStereoFrames, which take their byte
 * offset from that layout. Both readers seek before they read, so they do not depend on where an
 * earlier call left the file position. The WAVE writers build a 44-byte header from the sample
 * count first and then stream the samples in blocks. WaveFileProblem and WaveFileNotice run the
 * same inspection, but only to word messages.
 */
#include "speechfiles/wave_file.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/files.h"

namespace kelvora {

// RIFF samples pass between int16_t arrays and the disk unconverted, so host order has to match
// the file. The header fields are put together by shifts and do not depend on it.
static_assert(std::endian::native == std::endian::little,
              "sample transfers assume a little-endian host");

namespace {

uint32_t Get32(const uint8_t* p) {
    // Each byte is widened before its shift; p[3] << 24 on a plain int would overflow for bytes
    // from 0x80 up. The bytes 24 08 00 00 give 0x824 = 2084.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Header bytes 12 .. 35: the "fmt " tag and the format fields.
void DecodeFormat(const uint8_t* p, WaveHeader& h) {
    // `p` points at the chunk's tag and must have 24 readable bytes. Offsets are therefore those
    // of the plain header less 12: the channel count at file byte 22 is p + 10.
    std::memcpy(h.fmt, p, 4);
    h.fmtSize = Get32(p + 4);
    h.format = Get16(p + 8);
    h.channels = Get16(p + 10);
    h.sampleRate = Get32(p + 12);
    h.byteRate = Get32(p + 16);
    h.blockAlign = Get16(p + 20);
    h.bitsPerSample = Get16(p + 22);
}

bool Seek(std::FILE* f, long long offset) {
    // A successful seek also clears the end-of-file state, so reading can resume after an earlier
    // short read.
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// First position at or after `from` where `tag` begins, or -1 (end of file).
long long FindTag(std::FILE* f, long long from, const char* tag) {
    constexpr size_t kBlock = 65536;
    // The three extra bytes leave room for the tail of the previous block in front of a full new
    // one.
    std::vector<char> buf(kBlock + 3);
    long long base = from;
    size_t carried = 0;
    if (!Seek(f, from)) return -1;
    for (;;) {
        size_t got = std::fread(buf.data() + carried, 1, kBlock, f);
        size_t have = carried + got;
        // Written as i + 4 <= have because have - 4 would wrap around when fewer than four bytes
        // are left.
        for (size_t i = 0; i + 4 <= have; ++i) {
            if (std::memcmp(buf.data() + i, tag, 4) == 0) return base + static_cast<long long>(i);
        }
        // Only an empty read ends the search; a short one has been scanned above and is followed
        // by another attempt.
        if (got == 0) return -1;
        // Keep the last three bytes: a tag may straddle two blocks.
        size_t keep = std::min<size_t>(3, have);
        std::memmove(buf.data(), buf.data() + have - keep, keep);
        // `base` is the file position of buf[0]. After a full first block, have is 65536 and keep
        // is 3, so it advances by 65533, and the carried bytes keep their true positions.
        base += static_cast<long long>(have - keep);
        carried = keep;
    }
}

void SwapBytes(int16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Swapping is done unsigned, since shifting a negative sample right would drag sign bits
        // into the low byte. 0x1234 becomes 0x3412.
        uint16_t v = static_cast<uint16_t>(s[i]);
        s[i] = static_cast<int16_t>(static_cast<uint16_t>(v << 8 | v >> 8));
    }
}

// Opens a file for writing, closed when the object ends.
struct OutputFile {
    std::FILE* f = nullptr;
    // `f` stays null when the file cannot be created, so a writer has to test it before use.
    explicit OutputFile(const std::string& path) : f(std::fopen(path.c_str(), "wb")) {}
    ~OutputFile() {
        if (f != nullptr) std::fclose(f);
    }
};

bool WriteHeader(std::FILE* f, int channels, int rate, uint32_t dataBytes) {
    uint8_t bytes[kWaveHeaderBytes];
    EncodeWaveHeader(MakeWaveHeader(channels, rate, dataBytes), bytes);
    return std::fwrite(bytes, 1, kWaveHeaderBytes, f) == kWaveHeaderBytes;
}

// The sample format of a header that is not 16-bit PCM, in words.
std::string SampleFormatProblem(const WaveHeader& h) {
    constexpr uint16_t kFloat = 3;
    if (h.format == kFloat)
        return std::to_string(h.bitsPerSample) + "-bit float samples (16-bit PCM is read)";
    bool pcm = h.format == 1 || h.format == 0xFFFE;
    if (!pcm) return "sample format " + std::to_string(h.format) + " (16-bit PCM is read)";
    if (h.bitsPerSample != 16)
        return std::to_string(h.bitsPerSample) + "-bit samples (16-bit PCM is read)";
    // InspectWave asks for this text when the format, the sample size or the alignment failed its
    // test. With the first two ruled out the alignment is left, for example 2 bytes for 2
    // channels.
    return "a block alignment of " + std::to_string(h.blockAlign) + " bytes for " +
           std::to_string(h.channels) + " channels";
}

}  // namespace

WaveHeader MakeWaveHeader(int channels, int rate, uint32_t dataBytes) {
    // Fields not set below keep their defaults: PCM, 16 bits, a 16-byte format chunk. Two channels
    // at 16000 Hz with 64000 data bytes give byteRate 64000, blockAlign 4 and riffSize 64036.
    WaveHeader h;
    h.channels = static_cast<uint16_t>(channels);
    h.sampleRate = static_cast<uint32_t>(rate);
    h.byteRate = static_cast<uint32_t>(rate) * 2u * static_cast<uint32_t>(channels);
    h.blockAlign = static_cast<uint16_t>(2 * channels);
    h.dataSize = dataBytes;
    h.riffSize = dataBytes + 36u;
    return h;
}

void EncodeWaveHeader(const WaveHeader& h, uint8_t out[kWaveHeaderBytes]) {
    // Fields are stored one by one at fixed offsets, so the layout on disk depends on neither
    // struct padding nor host order. `out` needs room for all 44 bytes.
    std::memcpy(out, h.riff, 4);
    Put32(out + 4, h.riffSize);
    std::memcpy(out + 8, h.wave, 4);
    std::memcpy(out + 12, h.fmt, 4);
    Put32(out + 16, h.fmtSize);
    Put16(out + 20, h.format);
    Put16(out + 22, h.channels);
    Put32(out + 24, h.sampleRate);
    Put32(out + 28, h.byteRate);
    Put16(out + 32, h.blockAlign);
    Put16(out + 34, h.bitsPerSample);
    std::memcpy(out + 36, h.data, 4);
    Put32(out + 40, h.dataSize);
}

namespace {

// Where the "fmt " and "data" chunks begin, found by walking the chunk list.
struct ChunkPlaces {
    // Both are positions of the chunk's tag; its contents begin 8 bytes later. -1 means not found.
    long long fmt = -1;
    long long data = -1;
};

// Walks the chunks after "WAVE" by their sizes (each padded to an even length)
// until both "fmt " and "data" are found. False when the walk runs off the end
// of the file first: a size field is wrong or a chunk is missing.
bool WalkChunks(std::FILE* f, ChunkPlaces& at) {
    if (fseeko(f, 0, SEEK_END) != 0) return false;
    const long long length = ftello(f);
    // The first chunk follows "RIFF", the size field and "WAVE", 12 bytes in all.
    long long pos = 12;
    while (pos + 8 <= length) {
        uint8_t head[8];
        if (!Seek(f, pos) || std::fread(head, 1, sizeof head, f) != sizeof head) return false;
        bool isFmt = std::memcmp(head, "fmt ", 4) == 0;
        if (isFmt && at.fmt < 0) at.fmt = pos;
        if (std::memcmp(head, "data", 4) == 0 && at.data < 0) at.data = pos;
        // The format chunk must offer the 24 bytes that DecodeFormat reads. The walk stops at the
        // second tag without stepping over that chunk, so a data size larger than the file does no
        // harm when "fmt " came first.
        if (at.fmt >= 0 && at.data >= 0) return at.fmt + 24 <= length;
        long long size = Get32(head + 4);
        // A chunk of 5 bytes takes 8 + 5 + 1 = 14. The 64-bit sum cannot wrap even for the largest
        // size field, and each step moves on by at least 8, so the loop ends.
        long long next = pos + 8 + size + (size & 1);
        if (next > length) return false;
        pos = next;
    }
    return false;
}

// The byte-by-byte search for the tags that do not stand where the plain
// 44-byte layout has them; kept for files whose chunk sizes cannot be walked.
bool SearchChunks(std::FILE* f, const uint8_t* bytes, ChunkPlaces& at) {
    // Bytes 12 and 36 are compared in memory, hence the searches start one byte further on. The
    // search cannot tell a chunk from the same four letters inside another chunk's contents, which
    // is why the walk goes first.
    at.fmt = std::memcmp(bytes + 12, "fmt ", 4) == 0 ? 12 : FindTag(f, 13, "fmt ");
    at.data = std::memcmp(bytes + 36, "data", 4) == 0 ? 36 : FindTag(f, 37, "data");
    return at.fmt >= 0 && at.data >= 0;
}

}  // namespace

long long FindDataSamples(std::FILE* f, long long from) {
    long long tag = FindTag(f, from, "data");
    uint8_t size[4];
    // The size is read only to prove that its four bytes exist; its value is not used. On success
    // the file stands at the returned position.
    if (tag < 0 || !Seek(f, tag + 4) || std::fread(size, 1, sizeof size, f) != sizeof size)
        return -1;
    return tag + 8;
}

long long ReadWaveHeader(std::FILE* f, WaveHeader& h) {
    uint8_t bytes[kWaveHeaderBytes];
    std::memset(bytes, 0, sizeof bytes);
    Seek(f, 0);
    size_t got = std::fread(bytes, 1, kWaveHeaderBytes, f);
    // A file of fewer than four bytes, even an empty one, counts as headerless rather than as
    // broken.
    if (got < 4 || std::memcmp(bytes, "RIFF", 4) != 0) {
        Seek(f, 0);
        return 0;
    }
    if (got < kWaveHeaderBytes) return -1;
    std::memcpy(h.riff, bytes, 4);
    h.riffSize = Get32(bytes + 4);
    std::memcpy(h.wave, bytes + 8, 4);
    // Provisional values from the plain layout; the format and data fields are decoded again once
    // the chunks have been located.
    DecodeFormat(bytes + 12, h);
    std::memcpy(h.data, bytes + 36, 4);
    h.dataSize = Get32(bytes + 40);

    // A tag met inside another chunk (a title "data ..." in the metadata) is
    // text, not a chunk: the walk by sizes skips it.
    ChunkPlaces at;
    if (!WalkChunks(f, at)) {
        at = ChunkPlaces{};
        if (!SearchChunks(f, bytes, at)) return -1;
    }
    uint8_t fmt[24];
    if (!Seek(f, at.fmt) || std::fread(fmt, 1, sizeof fmt, f) != sizeof fmt) return -1;
    DecodeFormat(fmt, h);
    uint8_t tag[8];
    if (!Seek(f, at.data) || std::fread(tag, 1, sizeof tag, f) != sizeof tag) return -1;
    std::memcpy(h.data, tag, 4);
    h.dataSize = Get32(tag + 4);
    // At least 20, with "data" directly after "WAVE", so it cannot be mistaken for the 0 that
    // stands for a headerless file.
    long long offset = at.data + 8;
    Seek(f, offset);
    return offset;
}

bool InputFile::Open(const std::string& path) {
    // Closing first allows reuse of the object and leaves it closed, with length 0, when a later
    // step fails.
    Close();
    const long long length = sys::FileSize(path);  // -1 unless a regular file
    if (length < 0) return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) return false;
    length_ = length;
    return true;
}

void InputFile::Close() {
    // The null test lets Close run repeatedly, as it does when the destructor follows an explicit
    // call.
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    length_ = 0;
}

int InspectWave(std::FILE* f, long long fileBytes, WaveLayout& w) {
    WaveHeader h;
    long long offset = ReadWaveHeader(f, h);
    // Cleared before the first return, so nothing from an earlier file survives in `w`, whatever
    // the outcome.
    w = WaveLayout{};
    w.fileBytes = fileBytes;
    if (offset < 0) {
        w.problem = "a RIFF file without a complete wave header";
        return -1;
    }
    // The WaveLayout defaults already describe this case, so only the frame count is added. An odd
    // last byte is dropped: 32001 bytes are 16000 frames.
    if (offset == 0) {
        // Headerless: big-endian mono samples at 16 kHz.
        w.fileFrames = fileBytes / 2;
        return 0;
    }
    w.riff = true;
    w.bigEndian = false;
    if (h.channels == 0 || h.channels > 2) {
        w.problem = std::to_string(h.channels) + " channels (1 or 2 are read)";
        return -3;
    }
    bool pcm = h.format == 1 || h.format == 0xFFFE;  // plain or extensible PCM
    // Together with the channel check above this makes blockAlign 2 or 4, so the divisions below
    // cannot be by zero.
    if (!pcm || h.bitsPerSample != 16 || h.blockAlign != 2 * h.channels) {
        w.problem = SampleFormatProblem(h);
        return -1;
    }
    // The upper limit keeps the rate positive when it is cast to int.
    if (h.sampleRate < 100 || h.sampleRate > 0x7fffffffu) {
        w.problem = "a sampling rate of " + std::to_string(h.sampleRate) + " Hz";
        return -1;
    }
    w.channels = h.channels;
    w.rate = static_cast<int>(h.sampleRate);
    w.blockAlign = h.blockAlign;
    w.dataOffset = offset;
    w.dataSize = h.dataSize;
    w.declaredFrames = h.dataSize / h.blockAlign;
    // Counted to the end of the file, whatever the header declares. A mono header declaring 64000
    // bytes in a file of 32044 gives 32000 declared frames and 16000 held.
    w.fileFrames = std::max(0LL, fileBytes - offset) / h.blockAlign;
    return 0;
}

std::string WaveFileProblem(const std::string& path) {
    if (!SplitWavePath(path).hasExtension) return "no file extension";
    if (std::string why = sys::RegularFileProblem(path); !why.empty()) return why;
    const long long length = sys::FileSize(path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::strerror(errno);
    WaveLayout w;
    int check = InspectWave(f, length, w);
    std::fclose(f);
    // InspectWave sets `problem` on each nonzero return, so this text is not empty.
    if (check != 0) return w.problem;
    if (w.fileFrames == 0) return "no samples";
    return {};
}

std::string WaveFileNotice(const std::string& path) {
    InputFile in;
    WaveLayout w;
    // Files that cannot be used get no notice here; WaveFileProblem words those cases.
    if (!in.Open(path) || InspectWave(in.get(), in.Length(), w) != 0 || w.fileFrames == 0)
        return {};
    if (!w.riff) {
        // "raw" and "ad" files are headerless by name; a ".wav" is expected to
        // have a header, but corpora hold headerless ones under that name too.
        std::string ext = SplitWavePath(path).ext;
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (ext != "wav") return {};
        return "no RIFF header: read as headerless 16-bit big-endian samples at 16 kHz";
    }
    // A recorder that streams leaves the size at its largest value: no size.
    constexpr uint32_t kSizeUnknown = 0xffffffffu;
    // With 32000 frames declared and 16000 held at 16000 Hz, the message reports 1.00 s missing.
    if (w.dataSize == kSizeUnknown || w.declaredFrames <= w.fileFrames) return {};
    char text[160];
    std::snprintf(text, sizeof text,
                  "the data chunk is longer than the file: %.2f s of samples are missing",
                  static_cast<double>(w.declaredFrames - w.fileFrames) / w.rate);
    return text;
}

size_t ReadSamples(std::FILE* f, long long offset, int16_t* dst, size_t count, bool bigEndian) {
    if (count == 0 || !Seek(f, offset)) return 0;
    size_t done = 0;
    while (done < count) {
        size_t want = std::min(kMonoBlockSamples, count - done);
        size_t got = std::fread(dst + done, sizeof(int16_t), want, f);
        // Only the samples just read are swapped, so the untouched rest of dst keeps its content.
        if (bigEndian) SwapBytes(dst + done, got);
        done += got;
        if (got < want) break;
    }
    return done;
}

size_t ReadStereoFrames(std::FILE* f, long long offset, int16_t* left, int16_t* right,
                        size_t frames, std::vector<int16_t>& interleave) {
    if (frames == 0 || !Seek(f, offset)) return 0;
    // The buffer is kept by the caller and grows once to 32 MiB; later calls reuse it.
    if (interleave.size() < kInterleaveSamples) interleave.assign(kInterleaveSamples, 0);
    size_t done = 0;
    while (done < frames) {
        size_t want = std::min(kStereoBlockFrames, frames - done);
        // The element is a whole frame of 4 bytes, so `got` never counts half a frame. No swap
        // follows: the data must be little-endian.
        size_t got = std::fread(interleave.data(), 2 * sizeof(int16_t), want, f);
        for (size_t i = 0; i < got; ++i) {
            if (left != nullptr) left[done + i] = interleave[2 * i];
            if (right != nullptr) right[done + i] = interleave[2 * i + 1];
        }
        done += got;
        if (got < want) break;
    }
    return done;
}

int WriteMonoWave(const std::string& path, const int16_t* samples, size_t count, int rate) {
    OutputFile out(path);
    if (out.f == nullptr) return 1;
    // Two bytes per sample. A count of 0 leaves a file with just the header.
    WriteHeader(out.f, 1, rate, static_cast<uint32_t>(2 * count));
    for (size_t done = 0; done < count;) {
        size_t n = std::min(kMonoBlockSamples, count - done);
        std::fwrite(samples + done, sizeof(int16_t), n, out.f);
        done += n;
    }
    return 0;
}

int WriteStereoWave(const std::string& path, const int16_t* left, const int16_t* right,
                    size_t frames, int rate, std::vector<int16_t>& interleave) {
    OutputFile out(path);
    if (out.f == nullptr) return 1;
    // Four bytes per frame. Unlike in ReadStereoFrames, neither channel may be null here.
    WriteHeader(out.f, 2, rate, static_cast<uint32_t>(4 * frames));
    if (interleave.size() < kInterleaveSamples) interleave.assign(kInterleaveSamples, 0);
    for (size_t done = 0; done < frames;) {
        size_t n = std::min(kStereoBlockFrames, frames - done);
        for (size_t i = 0; i < n; ++i) {
            interleave[2 * i] = left[done + i];
            interleave[2 * i + 1] = right[done + i];
        }
        std::fwrite(interleave.data(), 2 * sizeof(int16_t), n, out.f);
        done += n;
    }
    return 0;
}

int WriteRawBigEndian(const int16_t* samples, size_t count, std::FILE* f) {
    if (f == nullptr) return 0;
    // Bytes are arranged in a separate buffer, so the caller's samples stay unchanged; 0x1234 is
    // written as 12 34.
    std::vector<uint8_t> bytes;
    constexpr size_t kBlock = 1 << 16;
    for (size_t done = 0; done < count;) {
        size_t n = std::min(kBlock, count - done);
        // The last block shrinks the buffer, so bytes.size() is exactly what has to be written.
        bytes.resize(2 * n);
        for (size_t i = 0; i < n; ++i) {
            uint16_t v = static_cast<uint16_t>(samples[done + i]);
            bytes[2 * i] = static_cast<uint8_t>(v >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(v);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        done += n;
    }
    // The handle is used up here: the caller must neither use nor close it afterwards.
    std::fclose(f);
    return 0;
}

WavePathParts SplitWavePath(std::string_view path) {
    WavePathParts parts;
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return parts;
    parts.hasExtension = true;
    parts.ext = std::string(path.substr(dot + 1));
    // The search runs backwards from the dot, so separators after it are ignored: "a.b/c" gives
    // folder "./", base "a" and extension "b/c".
    size_t sep = path.find_last_of("/\\", dot);
    if (sep == std::string_view::npos) {
        parts.folder = "./";
        parts.base = std::string(path.substr(0, dot));
    } else {
        parts.folder = std::string(path.substr(0, sep + 1));
        // For "data/rec01.wav" the separator is at 4 and the dot at 10, so 10 - 4 - 1 = 5
        // characters give "rec01".
        parts.base = std::string(path.substr(sep + 1, dot - sep - 1));
    }
    return parts;
}

}  // namespace kelvora
