// The recording-file set of the online modules: a continuous stream cut into
// recording periods. Each period has a time-stamped base name
// ("YYYYMMDD-HHMMSS-mmm", local time) in a day folder ("YYYYMMDD/") under the
// save folder and its subfolder, one sample file per channel (raw big-endian
// or wave), optional companions, label files, and at its close a row in an
// SQL insert list. The owner configures the variant through `options`:
//
//   RecordingFileSet set;
//   set.options = {...};                 // folders, format, channels, rate, ...
//   set.NewFileBase(0);                  // the period starts now
//   if (set.Open(0) == 0) {              // creates the files, then closes them
//       set.Reopen();                    // opens them for appending
//       set.WriteChannelFrame(c, samples, n);  ...
//       set.Close(0, savedFrames, nullptr);    // patches headers, adds the SQL row
//   }
//
// The single-file formats (".bin", ".txt", ".fsync") keep one file per
// period; Reopen opens it for appending and WriteSingle adds to it.
//
// Paths are built with "/". The set's files are used under its own lock, so
// a capture thread may write the label header while the saver writes frames;
// the owner still serialises the period changes (Open, Reopen, Close).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace kelvora {

// "[save audio format]" and its variants' codes.
enum RecordingFormat : int {
    kRecordNone = 0,
    kRecordBin = 1,  // one ".bin" file (array and head-socket variants)
    kRecordTxt = 2,
    kRecordRaw = 3,
    kRecordWav = 4,
    kRecordFsync = 5,
};

struct RecordingFileOptions {
    std::string saveDir;    // must exist; ends in "/"
    std::string subfolder;  // created under the day folder; "" or ending in "/"
    int format = kRecordNone;
    int channels = 1;             // C: one sample file per channel
    int rate = 16000;             // Hz: wave headers and durations
    bool alwaysNumbered = false;  // channel files "-c%02d" also for C = 1
    int firstChannelNumber = 1;   // the number "-c%02d" gives the first channel file
    bool powerCompanion = true;   // raw with C > 1 adds an empty "-pow.txt"
    int outputFiles = 0;          // wave "-out" files: 0 none, 1 "-out.wav", 2 "-out-c01/-c02.wav"
    bool labelFiles = true;       // ".ctr" (C = 1) or "-c01.ctr" and "-c02.ctr" (C = 2)
    std::string sqlList;          // path of the SQL insert list; "" keeps none
    bool dropEmptyWaves = true;   // a wave channel file without samples is deleted at its close
};

// The utterance still open when a period closes.
struct OpenUtterance {
    float startTime = 0.0f;  // s from the period's start
    std::string text;
    double startStamp = 0.0;  // s since the epoch
};

class RecordingFileSet {
  public:
    RecordingFileSet() = default;
    ~RecordingFileSet();
    RecordingFileSet(const RecordingFileSet&) = delete;
    RecordingFileSet& operator=(const RecordingFileSet&) = delete;

    // keepStart 0 takes the current time as the period's start; otherwise
    // the start stays. Builds dayFolder and fileBase from it in local time.
    void NewFileBase(int keepStart);
    // Creates the folders and the period's files, then closes them (without
    // patching headers) for Reopen. `carriedFrames`: frames of the period
    // before, which start the second channel's label file with their line.
    // 0, or -1 when a sample file cannot be created ("Couldn't open %s!!").
    int Open(int carriedFrames);
    // Reopens the period's files for appending; a file that cannot be
    // reopened stays closed and is skipped.
    void Reopen();
    // Closes the period. keepFiles 0: headers patched, empty waves (and with
    // no data the label files) deleted, the open utterance's line and the
    // second channel's line written, the SQL row added. keepFiles 1 only
    // closes the files. Without a reopened period it only closes what is open.
    void Close(int keepFiles, int savedFrames, const OpenUtterance* open);

    // The two header lines of the label files (once per period): the first
    // buffer's stamp minus 0.01 s and the folders as built.
    void WriteLabelHeader(double stampSeconds);
    // Appends a line to the label file when it is open.
    void WriteLabelLine(const std::string& line);
    // Appends a line to each open label file (both channels' with two).
    void WriteLabelLineToAll(const std::string& line);
    // Appends one frame of channel c (0-based) to its file when it is open:
    // big-endian for raw, little-endian otherwise.
    void WriteChannelFrame(int c, const int16_t* samples, int count);
    // Appends one frame to "-out" file k (0 or 1) when it is open.
    void WriteOutputFrame(int k, const int16_t* samples, int count);
    // Appends bytes to the period's single file when it is open.
    void WriteSingle(const std::string& bytes);
    // True while the period's single file is open for appending.
    bool SingleFileOpen() const;

    bool ChannelOpen(int c) const;
    // "Saving file" path of the period's first sample file (or of its one file).
    std::string PathOf(const std::string& suffix) const;
    // Suffix of channel file c (0-based) with its extension.
    std::string ChannelSuffix(int c) const;

    RecordingFileOptions options;
    std::string fileBase;       // "YYYYMMDD-HHMMSS-mmm" of the period's start
    std::string dayFolder;      // "YYYYMMDD/"
    std::string firstFilePath;  // save dir + day folder + subfolder + base, then the first file
    std::string labelPath, labelPath2;
    std::atomic<int> labelHeaderWritten{0};
    float label2Start = 0.0f;    // s, start written in the second channel's label line
    int64_t periodStartSec = 0;  // s since the epoch; 0 before the first period
    int periodStartMs = 0;
    std::atomic<int> periodCutRequest{0};
    long long lastDataSize = 0;  // bytes of the last sample file closed
    double lastDuration = 0.0;   // s of the last sample file closed

  private:
    std::string ChannelPath(int c) const { return PathOf(ChannelSuffix(c)); }
    std::string OutputSuffix(int k) const;
    // ".bin", ".txt" or ".fsync" for the single-file formats, else "".
    std::string SingleSuffix() const;
    void CloseFiles();  // with mutex_ held
    void CloseSampleFile(std::FILE*& f, const std::string& path, int keepFiles, bool wave);
    void AppendSqlRow() const;
    static void WriteSamples(std::FILE* f, const int16_t* samples, int count, bool bigEndian);

    mutable std::mutex mutex_;  // the files below
    std::vector<std::FILE*> channelFiles_;
    std::FILE* powFile_ = nullptr;
    std::array<std::FILE*, 2> outFiles_{};
    std::FILE* labelFile_ = nullptr;
    std::FILE* labelFile2_ = nullptr;
    std::FILE* singleFile_ = nullptr;
    bool periodOpen_ = false;  // from Reopen to the normal Close
};

}  // namespace kelvora
