/*
 * Cuts recordings, or the current label tier, into one small file per utterance of a list. Both
 * jobs collect the rows first, turn adjusted times into whole frames with UtteranceFrameRange and
 * write through a JobLedger. For waves, the samples pass through the global analysis record 0,
 * whose former contents are lost. For labels, that record's rate and frame shift and the current
 * tier are inputs and must be set beforehand; the utterances are laid end to end on one time line,
 * so the rows must be taken in list order.
 */
#include "batch/mini_files.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "base/c_file.h"
#include "base/time_stamp.h"
#include "batch/batch_lists.h"
#include "batch/job_ledger.h"
#include "batch/time_stamped_names.h"
#include "platform/sys/paths.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

// At 16000 Hz this is 1.6 samples, enough to keep a time on a frame border from being truncated
// into the frame before it.
constexpr float kTimeNudge = 0.0001f;  // s added to every time read
constexpr size_t kDayPrefix = 8;       // "YYYYMMDD" of a time-stamped name
constexpr size_t kStampLength = 19;    // "YYYYMMDD-hhmmss-mmm"
constexpr long long kDataSearchStart = 36;
// The online modules keep a day's recordings in these subfolders.
constexpr const char* kDaySubfolders[] = {"/separated/", "/multiaudio/", "/audio/"};

// Two digits at least: channel 3 gives "-c03". FindRecordingFile and its caller both use this, so
// the name tested and the name opened agree.
std::string ChannelSuffix(int channel) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-c%02d", channel);
    return suffix;
}

// "%.3f-%.3f" of the adjusted times, as both tools name their files.
std::string TimesText(float ti, float tf) {
    char text[128];
    std::snprintf(text, sizeof text, "-%.3f-%.3f", ti, tf);
    return text;
}

bool Opens(const std::string& path) {
    InputFile f;
    return f.Open(path);
}

// The parts of a row's filebase: relative folder, name, extension.
struct FilebaseParts {
    std::string folder;  // up to the last separator; empty when that is the first character
    std::string name;    // without folder and extension
    std::string extension = ".wav";
};

FilebaseParts SplitFilebase(const std::string& filebase) {
    const sys::PathParts p = sys::SplitPath(filebase);
    FilebaseParts parts;
    // A lone separator is dropped, since the recordings folder put in front already ends in one.
    if (p.folder.size() > 1) parts.folder = p.folder;
    parts.name = p.base;
    if (!p.ext.empty()) parts.extension = "." + p.ext;
    return parts;
}

// The name of a row's mini wave in `folder`.
std::string MiniWavName(MiniWavNaming naming, const std::string& folder,
                        const std::string& filebase, float ti, float tf, const std::string& text,
                        const std::string& listName, int opened) {
    // The stamp is moved by ti and the rest of the filebase is kept: with ti 2.5001 a time part
    // 101500-250 becomes 101502-750, and a "-c01" behind it stays. A filebase without a readable
    // stamp falls through to the plain name with times at the end.
    if (naming == MiniWavNaming::kTimeStamped && filebase.size() >= kStampLength) {
        double start = 0.0;
        if (ParseTimeStampedName(filebase, start) == 0 && start + ti > 0.0)
            return folder + FormatTimeStampedName(start + ti) + filebase.substr(kStampLength) +
                   ".wav";
    }
    if (naming == MiniWavNaming::kText && !text.empty())
        return folder + filebase + TimesText(ti, tf) + "-" + text + ".wav";
    // The number is padded to three digits but not limited to them: 7 gives "-007", 1000 gives
    // "-1000".
    if (naming == MiniWavNaming::kListNumber) {
        char number[16];
        std::snprintf(number, sizeof number, "-%03d", opened);
        return folder + listName + number + ".wav";
    }
    return folder + filebase + TimesText(ti, tf) + ".wav";
}

// Where the samples of a recording begin, its rate and its channel count;
// false (with a line on standard error) for a file the cut cannot read.
bool ReadRecordingLayout(std::FILE* f, const std::string& path, WaveHeader& h,
                         long long& dataStart) {
    ReadWaveHeader(f, h);
    // The tag is searched byte by byte from byte 36, up to the end of the file.
    dataStart = FindDataSamples(f, kDataSearchStart);
    const char* why = nullptr;
    // The first failing test supplies the reason. A rate below 10 Hz would make the 100 ms frame
    // shift 0, and the frame computation divides by that shift.
    if (dataStart < 0)
        why = "no \"data\" in the file";
    else if (h.channels < 1 || h.channels > 2)
        why = "neither mono nor stereo";
    else if (static_cast<int>(h.sampleRate * 0.1) < 1)
        why = "no usable sampling rate";
    if (why == nullptr) return true;
    std::fprintf(stderr, "[miniWav] %s: %s, row skipped\n", path.c_str(), why);
    return false;
}

// Cuts frames `frames` of the first channel of the open recording into
// analysis record 0, on a grid of `shift` samples; samples past the end of the
// file stay 0.
void CutIntoRecord(std::FILE* f, const WaveHeader& h, long long dataStart, MiniFrames frames,
                   int shift) {
    FeatExtr& rec = myFeatExtr[0];
    const int n = frames.Count() * shift;
    SetAnalysisGeometry(rec, static_cast<float>(h.sampleRate));
    // The mini waves are cut on 100 ms frames, and the record keeps that grid.
    rec.frameshift = static_cast<short>(shift);
    // Frame count, F0 state and frame arrays are reset together, so that no analysis of an earlier
    // signal stays beside the new samples.
    rec.nframes = 0;
    rec.options.f0candState = 0;
    ResizeFrameArrays(rec, 0);
    // Must come before the reads below, which write n samples straight into the buffer.
    ResizeSignalBuffers(rec, n);
    rec.nstotal = n;
    rec.nChannels = 1;
    // A byte offset at two bytes per sample: frame 10 with shift 1600 in stereo lies 10 * 1600 * 2
    // * 2 = 64000 bytes after dataStart. The cast makes the whole product 64-bit, so long
    // recordings do not overflow an int.
    const long long from =
        dataStart + static_cast<long long>(frames.first) * shift * h.channels * 2;
    if (h.channels == 1)
        ReadSamples(f, from, rec.samples.data(), static_cast<size_t>(n), false);
    else
        ReadStereoFrames(f, from, rec.samples.data(), nullptr, static_cast<size_t>(n),
                         rec.samples3);
}

}  // namespace

// An empty or non-numeric cell gives 0.0001, not an error. A row with both times missing therefore
// has tf equal to ti and is dropped by the callers' tf <= ti test.
float AdjustedTime(const std::string& cell) {
    return static_cast<float>(std::atof(cell.c_str())) + kTimeNudge;
}

MiniFrames UtteranceFrameRange(float ti, float tf, float rate, int shift) {
    MiniFrames frames;
    const float end = rate * tf;
    // Times beyond any recording (or not numbers) cover no frame.
    constexpr float kMostSamples = static_cast<float>(INT_MAX / 2);
    // The comparisons are negated so that NaN fails them too. The default range 0 to -1 is
    // returned then, and its Count() is 0.
    if (shift <= 0 || !(end < kMostSamples) || !(rate * ti > -kMostSamples)) return frames;
    // With rate 16000, shift 1600, ti 0.2501 and tf 0.5051, the samples 4001 and 8081 lie in
    // frames 2 and 5. The end is 50.51 tenths of a frame, cut to 50, which equals 5 * 10, so the
    // last frame becomes 4 and three frames remain. A tf of 0.5701 gives 57 and keeps frame 5.
    frames.first = static_cast<int>(rate * ti) / shift;
    frames.last = static_cast<int>(end) / shift;
    // An end in the first tenth of its frame does not take that frame.
    if (frames.last * 10 == static_cast<int>(end * 10.0f / static_cast<float>(shift)))
        --frames.last;
    return frames;
}

// A return of -1 also occurs for a file found without a channel suffix, so callers must test
// `rememberedFolder` for emptiness to learn whether anything opened.
int FindRecordingFile(const std::string& baseFolder, std::string& rememberedFolder,
                      std::string& name, const std::string& extension) {
    int channel = -1;
    const size_t n = name.size();
    if (n >= 4 && name.compare(n - 4, 2, "-c") == 0) {
        channel = std::atoi(name.c_str() + n - 2);
        name.resize(n - 4);
    }
    if (name.empty()) return channel;
    // The file name keeps the suffix although `name` has lost it; the caller has to put it back
    // when it builds the path.
    const std::string file = name + (channel >= 0 ? ChannelSuffix(channel) : "") + extension;

    std::vector<std::string> folders;
    // The folder of the last hit is tried first, so it also wins when the same file name exists in
    // the base folder.
    if (!rememberedFolder.empty()) folders.push_back(rememberedFolder);
    folders.push_back(baseFolder);
    const std::string day = baseFolder + name.substr(0, kDayPrefix);
    for (const char* sub : kDaySubfolders) folders.push_back(day + sub);
    for (const std::string& folder : folders) {
        if (Opens(folder + file)) {
            rememberedFolder = folder;
            return channel;
        }
    }
    rememberedFolder.clear();
    return -1;
}

int CreateMiniWavFiles(BatchJob& job) {
    ListLineReader in;
    if (!in.Open(job.list)) return -1;
    // Values out of range are clamped: -1 acts as kTimes and 7 as kListNumber.
    const auto naming = static_cast<MiniWavNaming>(std::clamp(job.wavOutFormat, 0, 3));
    const std::string listName = sys::SplitPath(job.list).base;
    const std::string outFolder = WithFolderSeparator(job.wavOutDir);
    std::string recordings;
    if (!in.NextPiece(recordings)) return 0;
    recordings = WithFolderSeparator(TextBeforeTab(recordings));
    // The rows are collected first because progress is reported against their total.
    std::vector<std::string> rows;
    for (std::string line; in.Next(line);) rows.push_back(line);

    std::string remembered;
    int opened = 0;
    JobLedger ledger("mini wave");
    ledger.AddInput(job.list);
    for (size_t i = 0; i < rows.size(); ++i) {
        ReportEntry(job, i + 1, rows.size());
        std::vector<std::string> cells = SplitTabRow(rows[i]);
        cells.resize(std::max<size_t>(cells.size(), 4));
        const std::string& filebase = cells[0];
        const float ti = AdjustedTime(cells[1]);
        const float tf = AdjustedTime(cells[2]);
        if (filebase.empty() || ti < 0.0f || tf <= ti) {
            ledger.Skipped(rows[i], "no file base or no stretch");
            continue;
        }

        const FilebaseParts parts = SplitFilebase(filebase);
        std::string name = parts.name;
        const int channel =
            FindRecordingFile(recordings + parts.folder, remembered, name, parts.extension);
        // When the search found nothing, the filebase is tried exactly as written under the
        // recordings folder, without the default extension; if that does not open either, this
        // path is the one reported.
        const std::string path =
            remembered.empty() ? recordings + filebase
                               : remembered + name + (channel >= 0 ? ChannelSuffix(channel) : "") +
                                     parts.extension;
        CFile f(std::fopen(path.c_str(), "rb"));
        if (!f) {
            ledger.Skipped(path, WhyUnreadable(path));
            continue;
        }
        // Counts before the layout and length checks, so list numbers can have gaps: if the second
        // of three opened recordings is skipped, the files are -001 and -003.
        ++opened;

        WaveHeader h;
        long long dataStart = -1;
        if (!ReadRecordingLayout(f.get(), path, h, dataStart)) {
            ledger.Skipped(path, "not a recording of 16-bit samples");
            continue;
        }
        const float rate = static_cast<float>(h.sampleRate);
        // Truncated to whole samples: 11025 Hz gives 1102. Since the rate has passed the layout
        // check, this is at least 1.
        const int shift = static_cast<int>(rate * 0.1f);
        const MiniFrames frames = UtteranceFrameRange(ti, tf, rate, shift);
        if (frames.Count() <= 0) {
            ledger.Skipped(rows[i], "no whole 100 ms frame");
            continue;
        }
        // The record must be filled before ledger.Write, whose callback takes the samples from it.
        CutIntoRecord(f.get(), h, dataStart, frames, shift);

        const std::string out =
            MiniWavName(naming, outFolder, filebase, ti, tf, cells[3], listName, opened);
        ledger.Write(out, path, [&job](const std::string& target) {
            const WavePathParts written = SplitWavePath(target);
            FeatExtr& rec = myFeatExtr[0];
            rec.wavDir = written.folder;
            rec.wavBase = written.base;
            rec.wavExt = written.ext;
            const int failed = rec.WriteWaveFile(target, rec.samples, 0, rec.nstotal - 1);
            // Set on success only, so a failed write leaves the path of the last good file.
            if (failed == 0) job.leftPath = target;
            return failed;
        });
    }
    ledger.Close(job);
    return 0;
}

int CreateMiniCtrFiles(BatchJob& job) {
    ListLineReader in;
    if (!in.Open(job.list)) return -1;
    std::string folder;
    if (!in.NextPiece(folder)) return 0;
    folder = WithFolderSeparator(FirstToken(folder));
    std::vector<std::string> rows;
    for (std::string line; in.Next(line);) rows.push_back(line);

    const FeatExtr& rec = myFeatExtr[0];
    const LabelTier& tier = labelTiers[curLabelTier];
    const double rate = rec.sampfreq;
    const int shift = rec.frameshift;
    // Without a rate and a frame shift there is no time line to cut on, so the job ends with 0 and
    // writes nothing.
    if (rate <= 0.0 || shift <= 0) return 0;
    const double frame = shift / rate;  // s
    const int labels = std::min<int>(tier.nLabels, static_cast<int>(tier.ti.size()));
    // Moves forward only, across all rows, which relies on the tier's labels being in time order.
    int label = 0;
    long long position = 0;  // frames of the list wave before this utterance
    JobLedger ledger("mini labels");
    ledger.AddInput(job.list);
    ledger.AddInput(tier.readPath);
    for (size_t i = 0; i < rows.size(); ++i) {
        ReportEntry(job, i + 1, rows.size());
        std::istringstream cells(rows[i]);
        std::string name, tiCell, tfCell;
        cells >> name >> tiCell >> tfCell;
        const float ti = AdjustedTime(tiCell);
        const float tf = AdjustedTime(tfCell);
        // A row skipped here or for lack of frames does not advance `position`, as it has no share
        // of the list wave.
        if (name.empty() || ti < 0.0f || tf <= ti) {
            ledger.Skipped(rows[i], "no name or no stretch");
            continue;
        }

        const MiniFrames frames = UtteranceFrameRange(ti, tf, rec.sampfreq, shift);
        if (frames.Count() <= 0) {  // no frame of the list wave
            ledger.Skipped(rows[i], "no whole frame");
            continue;
        }
        // With 10 ms frames, position 300 and frames 25 to 74, the utterance starts at 3.00 s, its
        // last frame at 3.49 s, and it ends at 3.50 s; `position` then becomes 350.
        const double uttStart = position * frame;
        const double lastFrameTime = (position + frames.last - frames.first) * frame;
        const double uttEnd = lastFrameTime + frame;
        position += frames.Count();
        // Comes after `position` has moved, so an utterance without labels still takes up its time
        // and later ones stay aligned.
        if (label >= labels || tier.ti[label] >= uttEnd) continue;

        const std::string stem = name + TimesText(ti, tf);
        // Labels belong to the utterance in which they start. The range firstLabel to label - 1 is
        // not empty here, because the check above found a label before uttEnd.
        const int firstLabel = label;
        while (label < labels && tier.ti[label] < uttEnd) ++label;
        ledger.Write(stem + ".ctr", "", [&](const std::string& path) {
            CFile out(std::fopen(path.c_str(), "w"));
            if (!out) return 1;
            std::fprintf(out.get(), "%s\n", folder.c_str());
            // An unlabelled stretch at the start gets a row with empty text: a first label at 3.12
            // s in an utterance from 3.00 s gives 0 to 0.120.
            if (tier.ti[firstLabel] > uttStart)
                std::fprintf(out.get(), "%s\t0\t%.3f\t\n", stem.c_str(),
                             tier.ti[firstLabel] - uttStart);
            // Times are written relative to the utterance. With the last frame at 3.49 s, a label
            // ending at 3.30 s ends at 0.300, while one ending at 3.495 s gets the full length tf
            // - ti.
            for (int k = firstLabel; k < label; ++k) {
                // A label that runs past the utterance's last frame ends with it.
                const double end = tier.tf[k] < lastFrameTime ? tier.tf[k] - uttStart : tf - ti;
                std::fprintf(out.get(), "%s\t%.3f\t%.3f\t%s\n", stem.c_str(), tier.ti[k] - uttStart,
                             end, tier.text1[k].c_str());
            }
            return std::ferror(out.get()) != 0 ? 1 : 0;
        });
    }
    ledger.Close(job);
    return 0;
}

}  // namespace kelvora
