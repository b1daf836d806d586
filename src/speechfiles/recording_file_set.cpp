/*
 * Creates, fills and finishes the files of one recording period: sample files per channel, output
 * waves, a single text or binary file, and label files. NewFileBase fixes the time stamp that
 * names them, Open creates them and closes them again, Reopen opens them for appending, the write
 * methods add data, and Close completes them. Sample paths are rebuilt from the options and the
 * stamp at each step, so these must stay the same from Open to the final Close. The private
 * helpers that work on the handles take no lock and rely on their callers holding mutex_.
 */
#include "speechfiles/recording_file_set.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <ctime>

#include "base/time_stamp.h"
#include "platform/clock/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/local_time.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

constexpr double kHeaderStampLead = 0.01;  // the first buffer began 10 ms before its stamp

// An empty path gives null like a failed open, so callers need only one test.
std::FILE* OpenFile(const std::string& path, const char* mode) {
    return path.empty() ? nullptr : std::fopen(path.c_str(), mode);
}

// Clearing the caller's handle makes a second close harmless and lets null mean "not open"
// throughout the class.
void CloseFile(std::FILE*& f) {
    if (f != nullptr) std::fclose(f);
    f = nullptr;
}

// Mode "wb" empties an existing file of the same name.
std::FILE* CreateOrReport(const std::string& path) {
    std::FILE* f = OpenFile(path, "wb");
    if (f == nullptr) std::fprintf(stderr, "Couldn't open %s!!\n", path.c_str());
    return f;
}

// Writes at the current position, so a caller that patches an existing header must seek to the
// start first.
bool WriteHeader(std::FILE* f, int rate, uint32_t dataBytes) {
    uint8_t bytes[kWaveHeaderBytes];
    EncodeWaveHeader(MakeWaveHeader(1, rate, dataBytes), bytes);
    return std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
}

// Reopens a file for appending in `mode` ("rb+" files are positioned at their end).
std::FILE* Reopened(const std::string& path, const char* mode) {
    std::FILE* f = OpenFile(path, mode);
    if (f != nullptr) std::fseek(f, 0, SEEK_END);
    return f;
}

// Frames count hundredths of a second: 250 frames are written as 2.500.
std::string SecondChannelLine(const std::string& base, float start, int frames) {
    char line[512];
    std::snprintf(line, sizeof line, "%s-c02\t%.3f\t%.3f\t\n", base.c_str(), start, frames / 100.0);
    return line;
}

}  // namespace

// Only releases the handles. Wave headers and closing label lines are completed by Close, which
// has to run before destruction.
RecordingFileSet::~RecordingFileSet() {
    std::lock_guard lock(mutex_);
    CloseFiles();
}

// Must run before Open, whose paths depend on dayFolder and fileBase. A nonzero keepStart keeps
// the earlier start time and only derives the names from it again.
void RecordingFileSet::NewFileBase(int keepStart) {
    if (keepStart == 0) {
        const clock::WallTime now = clock::NowWall();
        periodStartSec = now.seconds;
        periodStartMs = now.ms;
    }
    const sys::LocalTime t =
        sys::ToLocalTime(static_cast<std::time_t>(periodStartSec), periodStartMs);
    dayFolder = FormatDayFolder(t);
    fileBase = FormatTimeStamp(t);
}

// No separators are added here, so the folder parts must bring their own.
std::string RecordingFileSet::PathOf(const std::string& suffix) const {
    return options.saveDir + dayFolder + options.subfolder + fileBase + suffix;
}

// A lone channel gets the bare extension unless alwaysNumbered is set. With firstChannelNumber 1,
// channel 0 of a wave recording becomes "-c01.wav".
std::string RecordingFileSet::ChannelSuffix(int c) const {
    const char* ext = options.format == kRecordRaw ? ".raw" : ".wav";
    if (options.channels == 1 && !options.alwaysNumbered) return ext;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-c%02d%s", c + options.firstChannelNumber, ext);
    return suffix;
}

// An empty result means the format has no single file; Reopen relies on this.
std::string RecordingFileSet::SingleSuffix() const {
    switch (options.format) {
        case kRecordBin:
            return ".bin";
        case kRecordTxt:
            return ".txt";
        case kRecordFsync:
            return ".fsync";
        default:
            return "";
    }
}

// Numbers start at 1 whatever firstChannelNumber says: with two outputs, k = 0 gives
// "-out-c01.wav".
std::string RecordingFileSet::OutputSuffix(int k) const {
    if (options.outputFiles == 1) return "-out.wav";
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-out-c%02d.wav", k + 1);
    return suffix;
}

// Returns -1 when a channel file or the single file cannot be created. Failures of the output,
// companion and label files are only reported, and the period goes on without them.
int RecordingFileSet::Open(int carriedFrames) {
    std::lock_guard lock(mutex_);
    // Releases leftover handles before channelFiles_ is reassigned, which would lose them.
    CloseFiles();
    // The day folder and the subfolder are made one level at a time, and
    // only inside an existing save folder.
    if (sys::IsDirectory(options.saveDir)) {
        const std::string day = options.saveDir + dayFolder;
        if (sys::CreateFolder(day) && !options.subfolder.empty())
            sys::CreateFolder(day + options.subfolder);
    }
    firstFilePath = PathOf("");
    std::fprintf(stderr, "Saving file: %s\n", firstFilePath.c_str());

    // A channel count of zero or less is treated as one.
    const int c = std::max(options.channels, 1);
    channelFiles_.assign(static_cast<size_t>(c), nullptr);
    switch (options.format) {
        case kRecordBin:
        case kRecordTxt:
        case kRecordFsync: {
            const std::string ext = SingleSuffix();
            std::FILE* f = CreateOrReport(PathOf(ext));
            if (f == nullptr) return -1;
            std::fclose(f);
            firstFilePath = PathOf(ext);
            break;
        }
        case kRecordRaw:
        case kRecordWav: {
            const bool wave = options.format == kRecordWav;
            for (int k = 0; k < c; ++k) {
                channelFiles_[k] = CreateOrReport(ChannelPath(k));
                if (channelFiles_[k] == nullptr) {
                    CloseFiles();
                    return -1;
                }
                // The header with data length 0 reserves the space before the samples;
                // CloseSampleFile later writes the real length over it.
                if (wave) WriteHeader(channelFiles_[k], options.rate, 0);
            }
            firstFilePath = ChannelPath(0);
            if (!wave && c > 1 && options.powerCompanion)
                powFile_ = CreateOrReport(PathOf("-pow.txt"));
            // The bound of 2 matches the slots of outFiles_, however many outputs are asked for.
            for (int k = 0; wave && k < options.outputFiles && k < 2; ++k) {
                outFiles_[k] = CreateOrReport(PathOf(OutputSuffix(k)));
                if (outFiles_[k] != nullptr) WriteHeader(outFiles_[k], options.rate, 0);
            }
            break;
        }
        default:
            break;
    }

    if (options.format != kRecordNone && options.labelFiles) {
        // Just two channels get a label file each; any other count shares one ".ctr". An empty
        // labelPath2 tells Reopen and Close that there is no second file.
        labelPath = PathOf(c == 2 ? "-c01.ctr" : ".ctr");
        labelPath2 = c == 2 ? PathOf("-c02.ctr") : std::string();
        if (c == 2) labelFile2_ = CreateOrReport(labelPath2);
        labelFile_ = CreateOrReport(labelPath);
        labelHeaderWritten = 0;
        // Frames carried into this period become the first line of the second label file, ahead of
        // the header that WriteLabelHeader appends later.
        if (labelFile2_ != nullptr && carriedFrames > 0) {
            const std::string line = SecondChannelLine(fileBase, label2Start, carriedFrames);
            std::fputs(line.c_str(), labelFile2_);
        }
    }
    // Until Reopen, the write methods find null handles and drop their data.
    CloseFiles();
    return 0;
}

// Needs the label paths set by Open, and handles that are already closed, since the assignments
// here overwrite them without closing. It also follows a Close with nonzero keepFiles to continue
// the same period.
void RecordingFileSet::Reopen() {
    std::lock_guard lock(mutex_);
    periodOpen_ = true;
    const int c = std::max(options.channels, 1);
    channelFiles_.assign(static_cast<size_t>(c), nullptr);
    if (options.format == kRecordRaw || options.format == kRecordWav) {
        const bool wave = options.format == kRecordWav;
        // Waves need "rb+" because append mode sends each write to the end, so the header at
        // offset 0 could not be patched. Unlike "ab+", it does not create a missing file.
        for (int k = 0; k < c; ++k)
            channelFiles_[k] = Reopened(ChannelPath(k), wave ? "rb+" : "ab+");
        if (!wave && c > 1 && options.powerCompanion) powFile_ = OpenFile(PathOf("-pow.txt"), "a+");
        for (int k = 0; wave && k < options.outputFiles && k < 2; ++k)
            outFiles_[k] = Reopened(PathOf(OutputSuffix(k)), "rb+");
    }
    const std::string single = SingleSuffix();
    if (!single.empty())
        singleFile_ = OpenFile(PathOf(single), options.format == kRecordTxt ? "a+" : "ab+");
    if (options.format != kRecordNone && options.labelFiles) {
        labelFile_ = OpenFile(labelPath, "a+");
        if (!labelPath2.empty()) labelFile2_ = OpenFile(labelPath2, "a+");
    }
}

// A null handle returns early and leaves lastDataSize and lastDuration alone; otherwise the file
// closed last determines both.
void RecordingFileSet::CloseSampleFile(std::FILE*& f, const std::string& path, int keepFiles,
                                       bool wave) {
    if (f == nullptr) return;
    std::fflush(f);
    std::fseek(f, 0, SEEK_END);
    const long long length = std::ftell(f);
    // A wave shorter than its header counts as holding no data.
    const long long data = wave ? std::max(length - kWaveHeaderBytes, 0LL) : length;
    // A header is patched only over a file that holds samples after it.
    if (wave && keepFiles == 0 && length > kWaveHeaderBytes) {
        std::fseek(f, 0, SEEK_SET);
        WriteHeader(f, options.rate, static_cast<uint32_t>(data));
    }
    CloseFile(f);
    lastDataSize = data;
    // Samples take two bytes, hence the half: 32000 bytes at rate 16000 last 1.0 s.
    lastDuration = options.rate > 0 ? data / static_cast<double>(options.rate) * 0.5 : 0.0;
    // Deletion comes after CloseFile because some systems refuse to delete an open file.
    if (wave && keepFiles == 0 && data == 0 && options.dropEmptyWaves) sys::DeleteFile(path);
}

// With nonzero keepFiles this is an interruption: handles are closed, but headers, final label
// lines, deletions and the SQL row wait for a later call with 0.
void RecordingFileSet::Close(int keepFiles, int savedFrames, const OpenUtterance* open) {
    std::lock_guard lock(mutex_);
    // A second close (a stop, then the end of the run) finds nothing to
    // finish, and must not take the last period's label files for empty.
    if (!periodOpen_) {
        CloseFiles();
        return;
    }
    if (keepFiles == 0) periodOpen_ = false;
    const bool wave = options.format == kRecordWav;
    const bool samples = wave || options.format == kRecordRaw;
    // These stay 0 when no sample file is open, so such a period counts as empty for the sample
    // formats.
    lastDataSize = 0;
    lastDuration = 0.0;
    // Outputs go first so that the channel files, closed after them, have the last word on
    // lastDataSize and lastDuration.
    for (int k = 0; wave && k < 2; ++k)
        CloseSampleFile(outFiles_[k], PathOf(OutputSuffix(k)), keepFiles, true);
    if (samples) {
        for (size_t k = 0; k < channelFiles_.size(); ++k)
            CloseSampleFile(channelFiles_[k], ChannelPath(static_cast<int>(k)), keepFiles, wave);
    }
    CloseFile(powFile_);
    CloseFile(singleFile_);

    // The unfinished utterance and the saved frames are written only at the real end; an
    // interruption would otherwise leave them in the file twice.
    if (keepFiles == 0) {
        if (labelFile_ != nullptr && open != nullptr) {
            std::fprintf(labelFile_, "%s\t%.03f\t0\t%s\t\t%.03f\t0\n", fileBase.c_str(),
                         open->startTime, open->text.c_str(), open->startStamp);
        }
        if (labelFile2_ != nullptr && savedFrames > 0)
            std::fputs(SecondChannelLine(fileBase, label2Start, savedFrames).c_str(), labelFile2_);
    }
    // Both label files must be closed before they may be deleted below.
    CloseFile(labelFile_);
    CloseFile(labelFile2_);
    // A period without samples leaves no label files. The text formats keep
    // no samples: theirs go when no frame was saved at all.
    const bool empty = samples ? lastDataSize == 0 : savedFrames == 0;
    if (keepFiles == 0 && empty && options.labelFiles) {
        if (!labelPath.empty()) sys::DeleteFile(labelPath);
        if (!labelPath2.empty()) sys::DeleteFile(labelPath2);
    }
    // The text formats leave lastDataSize at 0 and so add no row.
    if (keepFiles == 0 && !options.sqlList.empty() && lastDataSize > 0 && lastDuration > 0)
        AppendSqlRow();
}

// The row names the file of channel 0 and gives the data rate in bytes per second, 32000 for a
// rate of 16000.
void RecordingFileSet::AppendSqlRow() const {
    // Checked before fopen, because mode "a" creates the file and the INSERT line would then never
    // be written.
    const bool exists = sys::FileExists(options.sqlList);
    std::FILE* f = std::fopen(options.sqlList.c_str(), "a");
    if (f == nullptr) return;
    if (!exists) {
        std::fputs(
            "INSERT INTO `arraydata` (`time`,`length`,`filename`,`bps`,`processed`) VALUES\n", f);
    }
    // The list stays open-ended: its reader closes the statement.
    std::fprintf(f, "\t(%" PRId64 ".%03d, %.03f, \"%s%s%s\", %d, 0),\n", periodStartSec,
                 periodStartMs, lastDuration, dayFolder.c_str(), fileBase.c_str(),
                 ChannelSuffix(0).c_str(), 2 * options.rate);
    std::fclose(f);
}

// Patches and deletes nothing. channelFiles_ keeps its size, with null entries.
void RecordingFileSet::CloseFiles() {
    for (std::FILE*& f : channelFiles_) CloseFile(f);
    CloseFile(powFile_);
    for (std::FILE*& f : outFiles_) CloseFile(f);
    CloseFile(labelFile_);
    CloseFile(labelFile2_);
    CloseFile(singleFile_);
}

// labelHeaderWritten stays unset when no label file is open, so the caller can tell that the
// header is still due. A stamp of 100.000 is written as 99.990.
void RecordingFileSet::WriteLabelHeader(double stampSeconds) {
    std::lock_guard lock(mutex_);
    // Between Open and Reopen the files are closed: the header waits.
    if (labelFile_ == nullptr && labelFile2_ == nullptr) return;
    for (std::FILE* f : {labelFile_, labelFile2_}) {
        if (f == nullptr) continue;
        std::fprintf(f, "#\t%.03f\n%s%s%s\n", stampSeconds - kHeaderStampLead,
                     options.saveDir.c_str(), dayFolder.c_str(), options.subfolder.c_str());
        std::fflush(f);
    }
    // Times of the second channel count from the new header on.
    if (options.channels == 2) label2Start = 0.0f;
    labelHeaderWritten = 1;
}

void RecordingFileSet::WriteLabelLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (labelFile_ == nullptr) return;
    std::fputs(line.c_str(), labelFile_);
    // Flushing per line keeps finished labels in the file even if the process ends abruptly.
    std::fflush(labelFile_);
}

void RecordingFileSet::WriteLabelLineToAll(const std::string& line) {
    std::lock_guard lock(mutex_);
    for (std::FILE* f : {labelFile_, labelFile2_}) {
        if (f == nullptr) continue;
        std::fputs(line.c_str(), f);
        std::fflush(f);
    }
}

// The size test also covers the time before the first Open, when there are no entries yet.
bool RecordingFileSet::ChannelOpen(int c) const {
    std::lock_guard lock(mutex_);
    return c >= 0 && c < static_cast<int>(channelFiles_.size()) && channelFiles_[c] != nullptr;
}

// Bytes are placed one by one, so the file does not depend on the machine's byte order: 0x1234
// becomes 12 34 when bigEndian, else 34 12. A null file or a count of zero or less writes nothing.
void RecordingFileSet::WriteSamples(std::FILE* f, const int16_t* samples, int count,
                                    bool bigEndian) {
    if (f == nullptr || count <= 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<uint16_t>(samples[i]);
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v & 0xff);
        bytes[2 * i] = bigEndian ? hi : lo;
        bytes[2 * i + 1] = bigEndian ? lo : hi;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
}

// Raw files are stored big-endian, waves little-endian. An index out of range is ignored.
void RecordingFileSet::WriteChannelFrame(int c, const int16_t* samples, int count) {
    std::lock_guard lock(mutex_);
    if (c < 0 || c >= static_cast<int>(channelFiles_.size())) return;
    WriteSamples(channelFiles_[c], samples, count, options.format == kRecordRaw);
}

// Outputs exist only as waves, so their samples are little-endian whatever the format.
void RecordingFileSet::WriteOutputFrame(int k, const int16_t* samples, int count) {
    std::lock_guard lock(mutex_);
    if (k < 0 || k >= 2) return;
    WriteSamples(outFiles_[k], samples, count, false);
}

// The size comes from the string, so zero bytes in binary records are written too.
void RecordingFileSet::WriteSingle(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    if (singleFile_ == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), singleFile_);
    std::fflush(singleFile_);
}

bool RecordingFileSet::SingleFileOpen() const {
    std::lock_guard lock(mutex_);
    return singleFile_ != nullptr;
}

}  // namespace kelvora
