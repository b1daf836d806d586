/*
 * Runs recordings, or localisation results stored for them, through array 0 of the shared
 * myMicArray, one list entry after the other. Two of the list workers load audio: one localises it
 * and frees the array after each entry, the other separates it into array 1 and saves those
 * channels as waves. The other two read stored results, so they size array 0 once before the first
 * read and free it after the last entry. Data passes between the steps in globals (myMicArray,
 * myFeatExtr, labelTiers, curArray), so two workers must not run at the same time.
 */
#include "array/jobs/batch_jobs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/core/time_shift.h"
#include "array/core/triangulation.h"
#include "array/files/array_recording.h"
#include "array/files/soundloc_files.h"
#include "array/jobs/direction_intervals.h"
#include "array/jobs/direction_separation.h"
#include "array/jobs/job_list.h"
#include "array/jobs/offline_jobs.h"
#include "base/c_file.h"
#include "base/plain_file_name.h"
#include "base/user_message.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/program_dir.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kHistogramBins = 36;          // 10-degree azimuth bins from -180 degrees
constexpr int kBinWidth = 100;              // 0.1 degree
constexpr int kLowestAzimuth = -1800;       // 0.1 degree
constexpr size_t kSameRecordingPrefix = 8;  // "YYYYMMDD": rows of one day stay together
// Cuts "20240102-101500-000" to "20240102-1015", so recordings begun in the same minute show the
// same name in their rows.
constexpr size_t kHistogramNameLength = 13;
constexpr int kIntervalLabels = 4000;
constexpr int kDefaultRangeMm = 1000;

std::string FirstWord(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    return word;
}

// The last component of a folder ending in a separator: "a/b/rec/" gives "rec".
std::string LastFolderComponent(const std::string& folder) {
    std::string text = folder;
    // Just one trailing separator is taken off: "a//" becomes "a/" and then yields an empty name.
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    const size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// Sizes array 0 for a whole list of stored results read from the parameter folder.
void PrepareResultArray(MicArray& a) {
    // Rate and length are set before the allocation, because no recording is loaded in these jobs
    // that could supply them.
    a.sampleRate = kArraySampleRate;
    a.nstotal = kBatchArraySamples;
    a.InitSoundLoc(sys::ProgramDir());
    a.AllocSoundLocResults();
}

void FreeArray(MicArray& a) {
    a.DeleteSoundLocParams();
    a.FinalizeSoundLoc();
}

// Seconds per 10-degree azimuth bin of the array's sources over blocks 0 ..
// nstotal / BLOCK_LENGTH; 180.0 degrees lies in no bin.
std::array<double, kHistogramBins> AzimuthHistogram(const MicArray& a, double sampleRate) {
    std::array<int, kHistogramBins> counts{};
    // Without a block length the last index is -1: the loop does not run, nothing is divided by
    // zero and every bin stays at 0 s.
    const int last = a.BLOCK_LENGTH > 0 ? a.nstotal / a.BLOCK_LENGTH : -1;
    for (int b = 0; b <= last; ++b) {
        for (int i = 0; i < SourcesIn(a, b); ++i) {
            // An azimuth of 455 (45.5 degrees) gives 2255 and so bin 22, the column "40~50". The
            // range is tested before the division because integer division rounds towards zero: -5
            // / 100 would otherwise count in bin 0.
            const int bin = (a.azimuth[b][i] - kLowestAzimuth);
            if (bin >= 0 && bin < kHistogramBins * kBinWidth) ++counts[bin / kBinWidth];
        }
    }
    // Each source of a block adds a whole block length, so a row can sum to more than the
    // recording lasts when sources overlap. With blocks of 160 samples at 16000 Hz, 50 hits make
    // 0.5 s.
    std::array<double, kHistogramBins> seconds{};
    for (int i = 0; i < kHistogramBins; ++i)
        seconds[i] = static_cast<double>(counts[i]) * a.BLOCK_LENGTH / sampleRate;
    return seconds;
}

void WriteHistogramHeader(std::FILE* f) {
    std::fputs("filename\t", f);
    for (int i = 0; i < kHistogramBins; ++i)
        std::fprintf(f, "%d~%d\t", -180 + 10 * i, -170 + 10 * i);
    std::fputs("\n", f);
}

// Overwrites the first slots with a list line's values (at most 10); returns
// how many it wrote.
int FillSlots(std::array<int, kSeparationDirections>& slots, std::vector<int> values,
              const std::string& key) {
    // The trimming has to come before the copy, which has no bound of its own and would run past
    // the ten slots.
    KeepFirst(values, kSeparationDirections, "BatchSoundSeparationByDirection", key);
    std::copy(values.begin(), values.end(), slots.begin());
    return static_cast<int>(values.size());
}

// One "wav" line: the recording into array 0, each direction separated into
// a channel of array 1, the channels written into outDir.
void RunSeparationJob(const std::string& recording, const std::string& outDir,
                      const SeparationDirections& dirs, const std::string& paramDir) {
    std::string path = recording;
    const int channels = ReadMicArrayFiles(path, 0, 0, -1, paramDir);
    if (channels <= 0)
        std::fprintf(stderr, "[BatchSoundSeparationByDirection] cannot load %s\n",
                     recording.c_str());
    const MicArray& in = myMicArray[0];
    MicArray& out = myMicArray[1];
    // A negative length would turn into a huge vector size, hence the floor of 0. The channels
    // start out silent, so a separated signal shorter than n is followed by zeros.
    const int n = std::max(in.nstotal, 0);
    out.signals.assign(static_cast<size_t>(dirs.count), std::vector<int16_t>(n, 0));
    out.nstotal = n;
    out.N_arraysignals = dirs.count;
    for (int d = 0; d < dirs.count; ++d) out.channelEnabled[d] = 1;
    if (channels > 0) {
        // The separation reads the current array's channels: array 0 for the job.
        const int savedArray = curArray;
        curArray = 0;
        for (int d = 0; d < dirs.count; ++d) {
            // Each direction's beamformer takes the recording's separation settings.
            myBeamformer[d].folder = in.folder;
            SeparateSoundByDirection(0, n, static_cast<int16_t>(dirs.azimuth[d]),
                                     static_cast<int16_t>(dirs.elevation[d]),
                                     static_cast<int16_t>(dirs.range[d]), d);
            // The separated signal is picked up from the record that nSignal selects, counted from
            // 1; the clamp keeps the index inside myFeatExtr. It must be copied out before the
            // next direction is separated.
            const FeatExtr& rec = myFeatExtr[std::clamp(nSignal, 1, kAnalysisRecords) - 1];
            const size_t m = std::min(rec.samples.size(), static_cast<size_t>(n));
            std::copy_n(rec.samples.begin(), m, out.signals[d].begin());
        }
        // Gives the caller back the array that was current before the job.
        curArray = savedArray;
    }
    SaveArraySignalsWav(outDir, in.baseName, 1);
}

}  // namespace

// Azimuth and elevation are zeroed by their initialisers; only the range needs a default other
// than 0.
SeparationDirections::SeparationDirections() {
    range.fill(kDefaultRangeMm);
}

// Keys are compared with their quotes and colon. Values are scaled to the slots' units: azimuth
// 45.5 becomes 455, range 1.5 becomes 1500. Only the azimuth line sets the count, so a list
// without one before its "wav" line separates no direction, however many elevations or ranges it
// gives.
bool ReadDirectionLine(const JobLine& line, SeparationDirections& dirs) {
    if (line.key == "\"azimuth\":")
        dirs.count = FillSlots(dirs.azimuth, ScaledNumbers(line, 10.0), line.key);
    else if (line.key == "\"elevation\":")
        FillSlots(dirs.elevation, ScaledNumbers(line, 10.0), line.key);
    else if (line.key == "\"range\":")
        FillSlots(dirs.range, ScaledNumbers(line, 1000.0), line.key);
    else
        return false;
    return true;
}

int BatchSoundLocalization(const std::string& listPath, const std::string& paramDir,
                           BatchCounts* counts) {
    sys::LineReader list;
    if (!list.Open(listPath)) {
        ShowUserMessage("can't open batch array list file");
        return -1;
    }
    EmptySensorTable();
    MicArray& a = myMicArray[0];
    a.locRunState = 2;
    std::string line;
    // The first line is taken as the folder even if it starts with '#'; comment and empty lines
    // are skipped only from the second line on, and they count neither as done nor as skipped.
    const std::string folder = list.ReadLine(line) ? JobFolder(line) : std::string("/");
    const SpectrogramFormat format = myFeatExtr[0].options.paramFormat == 1
                                         ? SpectrogramFormat::kText
                                         : SpectrogramFormat::kBinary;
    BatchCounts tally;
    while (list.ReadLine(line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string path = folder + line;
        std::string problem;
        const int channels = ReadMicArrayFiles(path, 0, 0, -1, paramDir, &problem);
        // A refused recording has been named by the reader; one it read but
        // cannot localise (no localisation settings) is named here.
        const int written = channels > 0 ? LocalizeArrayOffline(0, paramDir, format) : -1;
        if (channels > 0 && written == kArrayNotConfigured)
            std::fprintf(stderr,
                         "[BatchSoundLocalization] %s skipped: the array is not configured\n",
                         (folder + line).c_str());
        if (written == 0) {
            ++tally.done;
        } else {
            ++tally.skipped;
            // An empty `problem` means the reader gave no reason, so the entry is named here;
            // otherwise it would be reported twice.
            if (channels <= 0 && problem.empty())
                std::fprintf(stderr, "[BatchSoundLocalization] %s skipped: cannot be read\n",
                             (folder + line).c_str());
        }
        // Runs for skipped entries too, so the next recording does not start on top of this one's
        // buffers.
        FreeArray(a);
    }
    a.locRunState = 0;
    // Filled only when the list could be opened; on the early -1 the caller's counts keep their
    // old values.
    if (counts != nullptr) *counts = tally;
    return 0;
}

int BatchDirectionSoundIntervalDetection(const std::string& listPath, const std::string& paramDir) {
    sys::LineReader list;
    if (!list.Open(listPath)) return -1;
    MicArray& a = myMicArray[0];
    PrepareResultArray(a);
    FeatExtr& rec0 = myFeatExtr[0];
    rec0.nstotal = a.nstotal;
    rec0.sampfreq = static_cast<float>(a.sampleRate);

    std::string line;
    const std::string folder = JobFolder(list.ReadLine(line) ? FirstWord(line) : std::string());
    a.recordingName = LastFolderComponent(folder);
    labelTiers[0].CreateNew(a.baseName, folder, TrackerRecordingStartTime(), kIntervalLabels);

    while (list.ReadLine(line)) {
        std::istringstream fields(line);
        std::string name;
        float azimuth = 0.0f;
        float elevation = 0.0f;
        // All three fields are required. A blank line leaves the name empty and passes silently,
        // while a name without two numbers is reported. "45.5 10" reaches the detection as 455 and
        // 100 (0.1 degree).
        if (!(fields >> name >> azimuth >> elevation)) {
            if (!name.empty())
                std::fprintf(stderr, "[BatchDirectionSoundIntervalDetection] line skipped: %s\n",
                             line.c_str());
            continue;
        }
        // The cut also drops whatever follows a dated name: "20240102-101500-000-soundloc.txt"
        // becomes "20240102-101500-000".
        a.baseName = name.substr(0, kDatedNameLength);
        ReadSoundLocResults(a, paramDir);
        // The tier count is reset for every entry because the code below takes this entry's
        // intervals from tier 0.
        nLabelTiers = 0;
        DetectDirectionIntervals(a, static_cast<int16_t>(azimuth * 10.0f),
                                 static_cast<int16_t>(elevation * 10.0f));
        LabelTier& tier = labelTiers[0];
        tier.labelFolder = folder;
        // The name comes from the list: its file is kept inside the list's folder.
        std::string out = folder + PlainFileName(a.baseName) + "-dirvad.ctr";
        tier.WriteCtrFile(out, 0, 0);
    }
    FreeArray(a);
    return 0;
}

int PostProcessSoundLocBatch(const std::string& listPath, const std::string& paramDir) {
    sys::LineReader list;
    if (!list.Open(listPath)) return -1;
    MicArray& a = myMicArray[0];
    std::string line;
    const std::string label = list.ReadLine(line) ? FirstWord(line) : std::string();
    a.recordingName = label;
    // Written in the working folder under the list's own label.
    const std::string histogramPath = PlainFileName(label) + "-soundloc-hist.txt";
    // The histogram is optional: if it cannot be created, the "-pp" result files are still written
    // and only the rows are left out.
    CFile histogram(std::fopen(histogramPath.c_str(), "w"));
    if (histogram)
        WriteHistogramHeader(histogram.get());
    else
        std::fprintf(stderr, "[PostProcessSoundLocBatch] cannot create %s\n",
                     histogramPath.c_str());
    PrepareResultArray(a);
    const float rate = myFeatExtr[0].sampfreq;
    // Falls back to the array rate when the first record has none, which also keeps the
    // histogram's division away from zero.
    const double sampleRate = rate > 0.0f ? rate : kArraySampleRate;

    std::string previous;
    bool firstRow = true;
    while (list.ReadLine(line)) {
        std::string name = PlainFileName(FirstWord(line));
        if (name.empty()) continue;
        // Cuts by length without checking the text: the 32 characters of
        // "20240102-101500-000-soundloc.txt" become the 19 of the recording name. A name of 13
        // characters or fewer stays whole.
        if (name.size() > kSoundLocSuffixLength) name.resize(name.size() - kSoundLocSuffixLength);
        a.baseName = name;
        ReadSoundLocResults(a, paramDir);
        // Array 0 serves every row, so the previous recording's shift is cleared before this one's
        // stored shift is applied.
        a.timeShift = 0;
        ApplyArrayTimeShift(ReadArrayTimeShift(0), 0);
        // Filtering comes before both outputs, so the histogram row counts the same sources that
        // go into the "-pp" file.
        PostFilterSoundLoc(a);
        if (histogram) {
            std::FILE* f = histogram.get();
            // Blank lines set off each day's rows, and the first row from the header:
            // "20240102-..." followed by "20240103-..." differs within the first 8 characters.
            if (firstRow ||
                name.substr(0, kSameRecordingPrefix) != previous.substr(0, kSameRecordingPrefix))
                std::fputs("\n\n\n\n", f);
            std::fprintf(f, "%s\t", name.substr(0, kHistogramNameLength).c_str());
            for (double s : AzimuthHistogram(a, sampleRate)) std::fprintf(f, "%.03f\t", s);
            std::fputs("\n", f);
        }
        firstRow = false;
        previous = name;
        // The changed base name sends the output to a file of its own instead of the one just
        // read. `previous` was taken before this, so the day comparison sees the plain name.
        a.baseName = name + "-pp";
        WriteSoundLocFile(a, a.BLOCK_LENGTH > 0 ? a.nstotal / a.BLOCK_LENGTH : 0);
    }
    FreeArray(a);
    return 0;
}

int BatchSoundSeparationByDirection(const std::string& listPath, const std::string& paramDir) {
    JobListReader list;
    if (!list.Open(listPath)) return -1;
    std::string inDir;
    std::string outDir;
    SeparationDirections dirs;
    JobLine line;
    // The list is worked through in order: a "wav" line runs at once with the folders and
    // directions read so far, and these stay in force for later "wav" lines until overwritten.
    // Other keys are passed over.
    while (list.Next(line)) {
        if (ReadDirectionLine(line, dirs)) continue;
        if (line.key == "\"in_dir\":")
            inDir = JobFolder(QuotedValue(line, kJobNameMax));
        else if (line.key == "\"out_dir\":")
            outDir = JobFolder(QuotedValue(line, kJobNameMax));
        else if (line.key == "\"wav\":")
            RunSeparationJob(inDir + QuotedValue(line, kJobNameMax), outDir, dirs, paramDir);
    }
    return 0;
}

int SaveArraySignalsWav(const std::string& folder, const std::string& name, int k) {
    if (k < 0 || k >= kMicArrays) return 0;
    const MicArray& a = myMicArray[k];
    // The smaller of the declared and the stored channel count keeps signals[c - 1] within the
    // vector.
    const int channels = std::min(a.N_arraysignals, static_cast<int>(a.signals.size()));
    for (int c = 1; c <= channels; ++c) {
        // The longest int takes 11 characters, so "-c", the number, ".wav" and the terminator need
        // at most 18. Two digits are a minimum: channel 3 gives "-c03.wav", channel 100
        // "-c100.wav".
        char suffix[24];  // room for any int
        std::snprintf(suffix, sizeof suffix, "-c%02d.wav", c);
        // Samples 0 .. nstotal - 1: the channel holds nstotal of them.
        myFeatExtr[0].WriteWaveFile(folder + name + suffix, a.signals[c - 1], 0, a.nstotal - 1);
    }
    return 0;
}

}  // namespace kelvora
