#include "array/files/array_recording.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/signal/signal_buffers.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/beamformer.h"
#include "array/core/localization_settings.h"
#include "array/core/mic_array.h"
#include "array/core/recorder_blocks.h"
#include "array/files/source_side_files.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// Samples are read straight into int16 vectors.
static_assert(std::endian::native == std::endian::little);

using InputFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

InputFile OpenInput(const std::string& path) {
    return InputFile(std::fopen(path.c_str(), "rb"), &std::fclose);
}

constexpr size_t kReadPiece = 16500000;            // samples per read
constexpr long long kMostSamples = INT_MAX - 100;  // the records add 100 samples

// Where the samples of a channel file lie.
struct ChannelLayout {
    long long dataStart = 0;  // bytes
    long long samples = 0;    // sample frames from dataStart to the end of the file
    int rate = 0;             // Hz from a wave header; 0 for a headerless file
    int bits = 16;            // bits per sample from a wave header
    int channels = 1;         // channels from a wave header
};

uint32_t LittleEndian32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Offset of the first `tag` at or after `from`, searched byte by byte, when `need`
// bytes of the file follow from it; -1 when the file ends first.
long long FindTag(std::FILE* f, const char* tag, long long from, long long size, long long need) {
    std::vector<char> buffer(65536);
    for (long long pos = from; pos + need <= size;) {
        if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0) return -1;
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        for (size_t i = 0; i + 4 <= got; ++i) {
            if (std::memcmp(buffer.data() + i, tag, 4) != 0) continue;
            const long long at = pos + static_cast<long long>(i);
            return at + need <= size ? at : -1;
        }
        if (got < buffer.size()) return -1;
        pos += static_cast<long long>(got) - 3;  // a tag may straddle two reads
    }
    return -1;
}

// Reads the layout of an open channel file of `size` bytes. A RIFF file has its
// "fmt " chunk from byte 12 and its "data" chunk from byte 36 on, searched byte by
// byte when they lie elsewhere; a file without either, or with a block alignment
// of 0, is refused (false). Any other file is headerless 16-bit samples.
bool ReadLayout(std::FILE* f, long long size, ChannelLayout& layout) {
    if (size < 0) return false;
    unsigned char head[44];
    const size_t got = std::fread(head, 1, sizeof head, f);
    if (got < 4 || std::memcmp(head, "RIFF", 4) != 0) {
        layout = {0, size / 2, 0};
        return true;
    }
    const long long fmt = FindTag(f, "fmt ", 12, size, 24);
    const long long data = fmt < 0 ? -1 : FindTag(f, "data", 36, size, 8);
    if (data < 0) return false;
    unsigned char chunk[24];
    if (std::fseek(f, static_cast<long>(fmt), SEEK_SET) != 0 ||
        std::fread(chunk, 1, sizeof chunk, f) != sizeof chunk)
        return false;
    const int blockAlign = chunk[20] | chunk[21] << 8;
    if (blockAlign == 0) return false;
    const uint32_t rate = LittleEndian32(chunk + 12);
    layout.channels = chunk[10] | chunk[11] << 8;
    layout.bits = chunk[22] | chunk[23] << 8;
    layout.dataStart = data + 8;
    layout.samples = std::max(0LL, (size - layout.dataStart) / blockAlign);
    layout.rate = rate <= INT_MAX ? static_cast<int>(rate) : 0;
    return true;
}

std::string ChannelPath(const MicArray& a, int channel) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-c%02d.", channel);
    return a.folder + a.baseName + suffix + a.extension;
}

// What is wrong with one channel file for the array ("" when nothing is).
std::string ChannelFault(const std::string& path, const ChannelLayout& layout) {
    if (layout.channels != 1)
        return path + ": " + std::to_string(layout.channels) + " channels; one per file is read";
    if (layout.bits != 16)
        return path + ": " + std::to_string(layout.bits) + "-bit samples; 16-bit are read";
    if (layout.rate != 0 && layout.rate != kArraySampleRate)
        return path + ": recorded at " + std::to_string(layout.rate) + " Hz; the array works at " +
               std::to_string(kArraySampleRate) + " Hz";
    return "";
}

// What the check of a recording's channel files found.
struct ChannelCheck {
    std::string refusal;    // why the recording is not read; "" when it is
    std::string notice;     // what is read otherwise than the files hold; "" when all is
    long long samples = 0;  // the shortest channel's sample count
};

void AddNotice(std::string& notice, const std::string& text) {
    notice += (notice.empty() ? "" : "; ") + text;
}

// Checks every channel file of the geometry before any is read: present (a
// channel between the first and the last may be missing; it then takes no
// part), readable, one 16-bit channel at the array's rate. Channels of
// different lengths are read to the shortest, which the notice names.
ChannelCheck CheckChannelFiles(const MicArray& a) {
    ChannelCheck check;
    const int n = std::clamp(a.N_SENSORS, 0, kMaxArraySensors);
    long long longest = -1;
    std::string shortPath, longPath;
    for (int c = 1; c <= n; ++c) {
        const std::string path = ChannelPath(a, c);
        if (!sys::FileExists(path)) {
            const std::string missing =
                path + ": missing (the geometry has " + std::to_string(n) + " sensors)";
            if (c == 1 || c == n) {
                check.refusal = missing;
                return check;
            }
            AddNotice(check.notice, missing + ", the channel takes no part");
            continue;
        }
        InputFile f = OpenInput(path);
        ChannelLayout layout;
        if (!f || !ReadLayout(f.get(), sys::FileSize(path), layout)) {
            check.refusal = path + ": cannot be read as a wave or raw file";
            return check;
        }
        check.refusal = ChannelFault(path, layout);
        if (!check.refusal.empty()) return check;
        if (longPath.empty() || layout.samples < check.samples) {
            check.samples = layout.samples;
            shortPath = path;
        }
        if (layout.samples > longest) {
            longest = layout.samples;
            longPath = path;
        }
    }
    if (longest > check.samples)
        AddNotice(check.notice, "channel lengths differ: " + shortPath + " has " +
                                    std::to_string(check.samples) + " samples, " + longPath + " " +
                                    std::to_string(longest) + "; the first " +
                                    std::to_string(check.samples) + " of each are used");
    return check;
}

// Reads `samples.size()` samples from sample `first` on of one channel file,
// byte-swapped for big-endian files; a short file leaves the rest as it was.
bool ReadChannel(const std::string& path, bool bigEndian, int first,
                 std::vector<int16_t>& samples) {
    InputFile f = OpenInput(path);
    ChannelLayout layout;
    if (!f || !ReadLayout(f.get(), sys::FileSize(path), layout)) return false;
    if (std::fseek(f.get(), static_cast<long>(layout.dataStart + 2LL * first), SEEK_SET) != 0)
        return false;
    size_t done = 0;
    while (done < samples.size()) {
        const size_t piece = std::min(kReadPiece, samples.size() - done);
        const size_t got = std::fread(samples.data() + done, sizeof(int16_t), piece, f.get());
        done += got;
        if (got < piece) break;
    }
    if (bigEndian) SwapSampleBytes(samples.data(), static_cast<int>(done));
    return true;
}

// The per-block results and the channel signals for nstotal and N_arraysignals.
// When the results cannot be made the signals are still sized, so that the
// recording can be shown; the array is then not localised.
void AllocateArrayResults(MicArray& a) {
    if (a.AllocSoundLocResults() != 0)
        std::fprintf(stderr, "[ReadMicArrayFiles] no localisation results for array %s\n",
                     a.baseName.c_str());
    if (a.signals.size() != static_cast<size_t>(a.N_arraysignals))
        a.signals.assign(static_cast<size_t>(a.N_arraysignals),
                         std::vector<int16_t>(static_cast<size_t>(a.nstotal), 0));
}

// One file of 16 channels in recorder blocks. -1 when it cannot be opened.
int LoadRecorderFile(MicArray& a, const std::string& path) {
    const long long size = sys::FileSize(path);
    if (size < 0 || !OpenInput(path)) return -1;
    a.nstotal = RecorderSampleCount(size);
    a.N_arraysignals = kRecorderChannels;
    AllocateArrayResults(a);
    std::fill(std::begin(a.channelEnabled), std::end(a.channelEnabled), 1);
    return ReadRecorderBlocks(path, a.signals);
}

// One wave or big-endian raw file per channel, after CheckChannelFiles: -1
// with the refusal in `check` when the recording is not read.
int LoadChannelFiles(MicArray& a, bool bigEndian, int first, int last, ChannelCheck& check) {
    check = CheckChannelFiles(a);
    if (!check.refusal.empty()) return -1;
    a.sampleRate = kArraySampleRate;
    first = std::max(first, 0);
    const long long samples = last > 0 ? static_cast<long long>(last) - first + 1 : check.samples;
    a.nstotal = static_cast<int>(std::clamp(samples, 0LL, kMostSamples));
    a.N_arraysignals = std::clamp(a.N_SENSORS, 0, kMaxArraySensors);
    AllocateArrayResults(a);
    for (int c = 1; c <= a.N_arraysignals; ++c)
        a.channelEnabled[c - 1] =
            ReadChannel(ChannelPath(a, c), bigEndian, first, a.signals[c - 1]);
    return 0;
}

// Analysis record j takes channel j: its samples, rate and name; records after
// the first also take the first record's folder and the frame settings of the rate.
void DistributeChannels(const MicArray& a) {
    const FeatExtr& first = myFeatExtr[0];
    const int channels = std::min(a.N_arraysignals, kAnalysisRecords);
    for (int j = 0; j < channels; ++j) {
        FeatExtr& rec = myFeatExtr[j];
        rec.sampfreq = static_cast<float>(a.sampleRate);
        rec.nstotal = a.nstotal;
        ResizeSignalBuffers(rec, a.nstotal);
        const std::vector<int16_t>& channel = a.signals[static_cast<size_t>(j)];
        std::copy(channel.begin(), channel.end(), rec.samples.begin());
        rec.nChannels = 1;
        char name[16];
        std::snprintf(name, sizeof name, "-c%02d", j + 1);
        rec.wavBase = a.baseName + name;
        if (j == 0) continue;
        rec.wavDir = first.wavDir;
        rec.recordingName = first.recordingName;
        rec.wavExt = first.wavExt;
        SetAnalysisGeometry(rec, rec.sampfreq);
    }
}

// The last component of a folder text, without its trailing separator, and the
// text before that component.
std::string LastComponent(const std::string& folder, std::string* above = nullptr) {
    std::string text = folder;
    if (!text.empty() && sys::IsSeparator(text.back())) text.pop_back();
    const size_t cut = text.find_last_of("/\\");
    if (above != nullptr) *above = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

std::string ArrayRecordingName(const std::string& folder) {
    std::string above;
    const std::string name = LastComponent(folder, &above);
    // A day folder ("20210315") lies inside the recording's own folder.
    if (name.size() == 8 && name[0] == '2') return LastComponent(above);
    return name;
}

int ReadArrayPose(MicArray& array) {
    array.sensorId = 0;
    array.posX = 0;
    array.posY = 0;
    array.posZ = 1000;
    array.rotX = array.rotY = array.rotZ = 0.0f;
    if (ReadArrayPlacement(array, array.folder + "config/sensorposition.txt") == 0) return 0;
    const std::string parent = ParentFolderOf(array.folder);
    if (!parent.empty() && ReadArrayPlacement(array, parent + "config/sensorposition.txt") == 0)
        return 0;
    sys::LineReader in;
    std::string line;
    if (!in.Open(array.folder + "config/sensor.txt") || !in.ReadLine(line)) return -1;
    std::sscanf(line.c_str(), "%d %d %d %d %f %f %f", &array.sensorId, &array.posX, &array.posY,
                &array.posZ, &array.rotZ, &array.rotX, &array.rotY);
    return 0;
}

void AddArrayToSensorTable(const MicArray& array) {
    AudioTracker& tracker = *myAudioTracker;
    if (tracker.roomSensors.size() < static_cast<size_t>(kTrackerRoomSensors))
        tracker.roomSensors.resize(kTrackerRoomSensors, RoomSensor{});
    const RoomSensor entry{array.sensorId, array.posX, array.posY, array.posZ,
                           array.rotZ,     array.rotX, array.rotY, 0};
    const int used = std::clamp(tracker.numRoomSensors, 0, kTrackerRoomSensors);
    for (int i = 0; i < used; ++i) {
        if (tracker.roomSensors[i].sensorId == array.sensorId) {
            tracker.roomSensors[i] = entry;
            return;
        }
    }
    if (used == kTrackerRoomSensors) {
        std::fprintf(stderr,
                     "[ReadMicArrayFiles] the sensor table is full; sensor %d is not added\n",
                     array.sensorId);
        return;
    }
    // An entry of an id outside the counted range stays until the next pose overwrites it.
    tracker.roomSensors[used] = entry;
    if (array.sensorId >= 1 && array.sensorId <= kMaxCountedSensorId)
        tracker.numRoomSensors = used + 1;
}

void EmptySensorTable() {
    if (!myAudioTracker.Exists()) return;
    myAudioTracker->roomSensors.assign(kTrackerRoomSensors, RoomSensor{});
    myAudioTracker->numRoomSensors = 0;
}

double TrackerRecordingStartTime() {
    return myAudioTracker.Exists() ? static_cast<double>(myAudioTracker->recordingStartTime) : 0.0;
}

namespace {

// Names what the opening found on standard error and for the caller.
void Report(const std::string& line, std::string* problem) {
    std::fprintf(stderr, "%s\n", line.c_str());
    if (problem != nullptr) *problem = line;
}

}  // namespace

int ReadMicArrayFiles(std::string& path, int k, int first, int last, const std::string& paramDir,
                      std::string* problem) {
    if (problem != nullptr) problem->clear();
    if (k < 0 || k >= kMicArrays) return 0;
    MicArray& a = myMicArray[k];
    FeatExtr& rec0 = myFeatExtr[0];
    const std::string file = path;
    const sys::PathParts parts = sys::SplitPath(file);
    const std::string fileName = sys::FileNameOf(file);
    if (!parts.folder.empty()) path = parts.folder;

    const size_t dash = fileName.rfind('-');
    a.folder = parts.folder;
    a.baseName = dash != std::string::npos && dash > 0 ? fileName.substr(0, dash) : fileName;
    a.extension = parts.ext;
    a.recordingName = ArrayRecordingName(parts.folder);
    rec0.wavExt = parts.ext;
    rec0.wavBase = parts.base;
    rec0.wavDir = parts.folder.empty() ? "./" : parts.folder;
    rec0.recordingName = a.recordingName;
    myBeamformer[k].folder = a.folder;

    a.InitSoundLoc(a.folder);
    ReadArrayPose(a);
    AddArrayToSensorTable(a);

    const auto refuse = [&](const std::string& reason) {
        Report("Array recording not opened: " + reason, problem);
        a.N_arraysignals = 0;
        a.nstotal = 0;
        rec0.nChannels = 0;
        return 0;
    };
    if (!a.sensorgeometry.fault.empty()) return refuse(a.sensorgeometry.fault);
    ChannelCheck check;
    if (a.extension == "dat") {
        if (LoadRecorderFile(a, file) != 0) return 0;
    } else if (a.extension == "wav" || a.extension == "raw") {
        if (LoadChannelFiles(a, a.extension == "raw", first, last, check) != 0)
            return refuse(check.refusal);
        if (!check.notice.empty()) Report("Array recording: " + check.notice, problem);
        ReadSourceSideFiles(a, paramDir);
    } else {
        return 0;
    }
    // Every array computation assumes 16000 Hz; it stands in until a wave header gives a rate.
    if (a.sampleRate <= 0) a.sampleRate = kArraySampleRate;

    int lastEnabled = -1;
    for (int c = 0; c < std::min(a.N_arraysignals, kMaxArraySensors); ++c)
        if (a.channelEnabled[c] != 0) lastEnabled = c;
    a.N_arraysignals = lastEnabled + 1;
    rec0.nChannels = a.N_arraysignals;
    DistributeChannels(a);
    myBeamformer[k].ringLength = a.nstotal;
    if (a.N_arraysignals < a.N_SENSORS) a.N_SENSORS = a.N_arraysignals;
    return a.N_arraysignals;
}

}  // namespace kelvora
