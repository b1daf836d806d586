#include "array/jobs/context_wave.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/signal/noise_suppression_workers.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/files/array_recording.h"
#include "array/jobs/batch_jobs.h"
#include "array/jobs/direction_separation.h"
#include "array/jobs/job_list.h"
#include "array/jobs/offline_jobs.h"
#include "base/c_file.h"
#include "base/plain_file_name.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "speechfiles/ctr_file.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

constexpr double kTimeNudge = 1e-13;       // s added to times read, against 1.999999 cuts
constexpr double kLabelNudge = 0.0001;     // s of the label rows' end and range tests
constexpr double kFixedPreRoll = 5.0;      // s of context before a segment not at the start
constexpr int16_t kUpElevation = 900;      // 0.1 degree: a segment without a direction
constexpr int kHeaderlessSampleBytes = 2;  // 16-bit samples of a headerless recording

// Cell indices of a label row.
enum Cell {
    kFilebase = 0,
    kTi = 1,
    kTf = 2,
    kText1 = 3,
    kText2 = 9,
    kLabel1 = 12,
    kLabel2 = 13,
};

// The five outputs of the context tool, all open or none.
struct ContextOutputs {
    CFile wave, context, context1, c01, c02;
    bool Open(const std::string& base) {
        wave.reset(std::fopen((base + "-context.wav").c_str(), "wb"));
        context.reset(std::fopen((base + "-context.ctr").c_str(), "w"));
        context1.reset(std::fopen((base + "-context1.ctr").c_str(), "w"));
        c01.reset(std::fopen((base + "-c01.ctr").c_str(), "w"));
        c02.reset(std::fopen((base + "-c02.ctr").c_str(), "w"));
        return wave && context && context1 && c01 && c02;
    }
};

void WriteLabelHeader(std::FILE* f, const std::string& folder) {
    std::fprintf(f, "%s\t", folder.c_str());
    std::fputs("ti\ttf\ttext1\torig_filebase\torig_ti\torig_tf\tlsti\tlstf\ttext2\tdur\tls_dur\t",
               f);
    for (int i = 1; i <= 4; ++i) std::fprintf(f, "label%d\t", i);
    std::fputs("\n", f);
}

void WriteWaveHeader(std::FILE* f, uint32_t dataBytes) {
    uint8_t bytes[kWaveHeaderBytes];
    EncodeWaveHeader(MakeWaveHeader(2, kContextWaveRate, dataBytes), bytes);
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(bytes, 1, sizeof bytes, f);
}

// One row of the output label files: the context wave's name, times in it,
// and the columns of the source row.
void WriteRow(std::FILE* f, const std::string& name, double ti, double tf, const CtrRowCells& row,
              const std::string& origFilebase, double dur) {
    std::fprintf(f, "%s\t%.03f\t%.03f\t%s\t%s\t%s\t%s\t-1\t-1\t%s\t%.03f\t-1\t%s\t%s\t%s\t%s\t%s\n",
                 name.c_str(), ti, tf, row[kText1].c_str(), origFilebase.c_str(), row[kTi].c_str(),
                 row[kTf].c_str(), row[kText2].c_str(), dur, row[kLabel1].c_str(),
                 row[kLabel2].c_str(), row[kLabel2 + 1].c_str(), row[kLabel2 + 2].c_str(),
                 row[kLabel2 + 3].c_str());
}

// The length of a recording file in seconds at `rate`: its data bytes by the
// header's block align, or two bytes a sample without a header.
double RecordingSeconds(const std::string& path, double rate) {
    InputFile in;
    if (!in.Open(path)) return 0.0;
    WaveHeader h;
    const long long dataStart = ReadWaveHeader(in.get(), h);
    if (dataStart < 0) return 0.0;
    const int bytesPerFrame =
        dataStart > 0 && h.blockAlign > 0 ? h.blockAlign : kHeaderlessSampleBytes;
    return static_cast<double>(in.Length() - dataStart) / bytesPerFrame / rate;
}

// The filebase of a segment row, its recording's extension taken off it.
struct SegmentFile {
    std::string base;
    std::string ext = ".raw";
};

SegmentFile SegmentFileOf(const std::string& filebase) {
    SegmentFile f{filebase};
    for (const char* e : {".wav", ".raw"}) {
        const std::string ext(e);
        if (f.base.size() >= ext.size() && f.base.compare(f.base.size() - 4, 4, ext) == 0) {
            f.base.resize(f.base.size() - 4);
            f.ext = ext;
        }
    }
    return f;
}

// Frees every loaded array, last first, and loads frames first .. first +
// count - 1 of the recording as array 0. The channel count, 0 when nothing loaded.
int LoadSegment(const std::string& folder, const SegmentFile& file, int first, int count,
                const std::string& paramDir) {
    for (int i = std::min(numArrays, kMicArrays) - 1; i >= 0; --i) {
        myMicArray[i].DeleteSoundLocParams();
        myMicArray[i].FinalizeSoundLoc();
    }
    numArrays = 0;
    MicArray& a = myMicArray[0];
    a.folder = folder;
    myBeamformer[0].folder = folder;
    a.baseName = file.base;
    if (count <= 0) return 0;
    std::string path = folder + file.base + file.ext;
    const int channels = ReadMicArrayFiles(path, 0, first, first + count - 1, paramDir);
    numArrays = channels > 0 ? 1 : 0;
    curArray = 0;
    return channels;
}

// Appends `count` stereo frames: the separated signal and the first record's
// second channel, silence where the records hold nothing.
void AppendFrames(std::FILE* f, int count, bool loaded) {
    const FeatExtr& first = myFeatExtr[0];
    const FeatExtr& separated = myFeatExtr[std::clamp(nSignal, 1, kAnalysisRecords) - 1];
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(count) * 4);
    auto put = [&bytes](int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        bytes.push_back(static_cast<uint8_t>(u & 0xff));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    };
    for (int i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(i);
        put(loaded && at < separated.samples.size() ? separated.samples[at] : 0);
        put(loaded && at < first.samples2.size() ? first.samples2[at] : 0);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
}

// The recording's own label rows inside start .. end s, moved to the stretch
// of the context wave that starts at `offset` s.
void CopyRecordingLabels(std::FILE* out, const std::string& labelPath, const std::string& name,
                         double start, double end, double offset, double dur) {
    sys::LineReader in;
    if (!in.Open(labelPath)) return;
    std::string line;
    CtrRowCells row;
    while (in.ReadLine(line)) {
        if (line.empty() || line[0] == '#') continue;
        SplitCtrRow(line, row);
        if (row[kTi] == "ti") continue;  // the header line
        const double ti = std::atof(row[kTi].c_str());
        const double tf = std::atof(row[kTf].c_str());
        if (ti + kLabelNudge > end) break;
        if (!(ti + kLabelNudge > start && tf + kLabelNudge < end)) continue;
        WriteRow(out, name, ti + offset + kLabelNudge - start, tf + offset + kLabelNudge - start,
                 row, row[kFilebase], dur);
    }
}

}  // namespace

int CreateBeamformerContextWav(const std::string& listPath, double context,
                               const std::string& paramDir) {
    sys::LineReader list;
    if (!list.Open(listPath)) return -1;
    const sys::PathParts listParts = sys::SplitPath(listPath);
    ContextOutputs out;
    if (!out.Open(listParts.folder + listParts.base)) return -1;
    const std::string& name = listParts.base;

    std::string line;
    bool firstIsRow = false;
    std::string folder;
    if (list.ReadLine(line)) {
        const size_t to = std::min(line.find_first_of(" \t"), line.size());
        folder = line.substr(0, to);
        if (folder.size() > 4 && folder.compare(folder.size() - 4, 4, ".wav") == 0) {
            folder = "./";
            firstIsRow = true;
        } else {
            folder = JobFolder(folder);
        }
    }
    WriteWaveHeader(out.wave.get(), 0);
    for (std::FILE* f : {out.context.get(), out.context1.get(), out.c01.get(), out.c02.get()})
        WriteLabelHeader(f, folder);

    FeatExtr& rec0 = myFeatExtr[0];
    long long frames = 0;  // P: frames written so far
    bool haveLine = firstIsRow;
    if (!haveLine) haveLine = list.ReadLine(line);
    for (; haveLine; haveLine = list.ReadLine(line)) {
        if (line.size() > kContextLineMax) line.resize(kContextLineMax);
        if (line.empty() || line[0] == '#') continue;
        CtrRowCells row;
        SplitCtrRow(line, row);
        if (row[kFilebase].empty()) continue;
        const SegmentFile file = SegmentFileOf(row[kFilebase]);
        const double rate = rec0.sampfreq > 0.0f ? rec0.sampfreq : kContextWaveRate;

        const bool timed = !row[kTi].empty();
        const double tiRead = std::atof(row[kTi].c_str());
        const double tfRead = std::atof(row[kTf].c_str());
        double start = timed ? tiRead + kTimeNudge : 0.0;
        double end =
            timed ? tfRead + kTimeNudge : RecordingSeconds(folder + file.base + file.ext, rate);
        // The context before the segment is 5 s whatever `context` says,
        // unless the recording begins sooner.
        double pre = kFixedPreRoll;
        start -= context;
        if (start < 0.0) {
            start = 0.0;
            pre = tiRead;
        }
        end += context;
        const int count = static_cast<int>((end - start + kTimeNudge) * rate);
        rec0.nstotal = count;

        const int first = static_cast<int>(start * rate);
        const bool loaded = LoadSegment(folder, file, first, count, paramDir) > 0;
        rec0.nstotal = count;
        if (loaded) {
            const bool directed = !row[kLabel1].empty();
            const auto azimuth =
                static_cast<int16_t>(directed ? std::atoi(row[kLabel1].c_str()) : 0);
            const auto elevation =
                static_cast<int16_t>(directed ? std::atoi(row[kLabel2].c_str()) : kUpElevation);
            const auto rangeMm = static_cast<int16_t>(myBeamformer[0].sourceRange * 1000.0f);
            SeparateSoundByDirection(0, count, azimuth, elevation, rangeMm, curArray);
        }
        AppendFrames(out.wave.get(), count, rec0.nChannels > 0);

        const double p0 = frames / rate;
        const double dur = count / rate;
        frames += count;
        WriteRow(out.context.get(), name, p0, frames / rate, row, file.base, dur);
        WriteRow(out.context1.get(), name, p0 + pre, tfRead + p0 + pre - tiRead + kLabelNudge, row,
                 file.base, dur);
        CopyRecordingLabels(out.c01.get(), folder + file.base + ".ctr", name, start, end, p0, dur);
    }
    WriteWaveHeader(out.wave.get(), static_cast<uint32_t>(frames * 4));
    return 0;
}

// ---------------------------------------------------------------------------
// Batch inter-channel suppression

namespace {

// The settings a suppression job list carries from job to job.
struct SuppressionSettings {
    std::string inDir, outDir;
    double gain[2] = {1.0, 1.0};
    double maskThreshold[2] = {0.0, 0.0};   // dB
    std::vector<std::string> noiseSpectra;  // per channel, relative to inDir
};

constexpr const char* kSuppressionJob = "BatchInterChannelSuppression";

// Overwrites the first of two values with a list line's numbers.
void FillPair(double (&pair)[2], const JobLine& line) {
    std::vector<std::string> items = ListItems(line);
    KeepFirst(items, 2, kSuppressionJob, line.key);
    for (size_t i = 0; i < items.size(); ++i) pair[i] = std::atof(items[i].c_str());
}

// The output path of a name from the list: a plain name inside outDir.
bool OutputPath(const SuppressionSettings& s, const std::string& name, std::string& path) {
    const std::string plain = PlainFileName(name);
    if (plain.empty()) {
        std::fprintf(stderr, "[%s] no usable output name in \"%s\"\n", kSuppressionJob,
                     name.c_str());
        return false;
    }
    path = s.outDir + plain;
    return true;
}

// Two channels through the dual-channel Wiener filter.
void RunDualChannelJob(const SuppressionSettings& s, const std::vector<std::string>& names) {
    FeatExtr& rec = myFeatExtr[0];
    if (rec.ReadWaveFile(s.inDir + names[0], false, 0) != 0 ||
        rec.ReadWaveFile(s.inDir + names[1], true, rec.nstotal) != 0) {
        std::fprintf(stderr, "[%s] cannot read %s or %s\n", kSuppressionJob, names[0].c_str(),
                     names[1].c_str());
        return;
    }
    bool useNoise[2] = {false, false};
    for (int c = 0; c < 2; ++c)
        useNoise[c] = static_cast<size_t>(c) < s.noiseSpectra.size() &&
                      !s.noiseSpectra[c].empty() &&
                      ReadNoiseSpectrumFile(rec, s.inDir + s.noiseSpectra[c], c) == 0;
    const int n = static_cast<int>(std::min(
        {static_cast<size_t>(std::max(rec.nstotal, 0)), rec.samples.size(), rec.samples2.size()}));
    DualChannelWienerFilter(rec, rec.samples.data(), rec.samples2.data(), n, useNoise[0],
                            useNoise[1], s.maskThreshold[0], s.maskThreshold[1], s.gain[0],
                            s.gain[1]);
    std::string path;
    if (OutputPath(s, names[0], path)) rec.WriteWaveFile(path, rec.samples, 0, n - 1);
    if (OutputPath(s, names[1], path)) rec.WriteWaveFile(path, rec.samples2, 0, n - 1);
}

// The array's base name from a channel file's name: a dated name keeps its 19
// characters when "-c0" follows them.
std::string ChannelBaseName(const std::string& wavBase) {
    if (wavBase.size() >= kDatedNameLength + 3 && wavBase.compare(kDatedNameLength, 3, "-c0") == 0)
        return wavBase.substr(0, kDatedNameLength);
    return wavBase;
}

// More than two channels through the array suppression, as array 0.
void RunArrayJob(const SuppressionSettings& s, const std::vector<std::string>& names) {
    const int n = static_cast<int>(names.size());
    numArrays = 1;
    curArray = 0;
    MicArray& a = myMicArray[0];
    bool prepared = false;
    for (int k = 0; k < n; ++k) {
        FeatExtr& rec = myFeatExtr[k];
        if (rec.ReadWaveFile(s.inDir + names[k], false, 0) != 0) continue;
        if (!prepared) {
            a.nstotal = std::max(rec.nstotal, 0);
            a.N_arraysignals = n;
            a.baseName = ChannelBaseName(rec.wavBase);
            a.signals.assign(static_cast<size_t>(n), std::vector<int16_t>(a.nstotal, 0));
            for (int c = 0; c < n; ++c) a.channelEnabled[c] = 1;
            prepared = true;
        }
        const size_t m = std::min(rec.samples.size(), a.signals[k].size());
        std::copy_n(rec.samples.begin(), m, a.signals[k].begin());
    }
    if (!prepared) return;
    SuppressInterChannelOffline(n, a.signals, a.nstotal);
    SaveArraySignalsWav(s.outDir, a.baseName, 0);
}

}  // namespace

int BatchInterChannelSuppression(const std::string& listPath) {
    JobListReader list;
    if (!list.Open(listPath)) return -1;
    SuppressionSettings s;
    JobLine line;
    while (list.Next(line)) {
        if (line.key == "\"in_dir\":") {
            s.inDir = JobFolder(QuotedValue(line, kJobNameMax));
        } else if (line.key == "\"out_dir\":") {
            s.outDir = JobFolder(QuotedValue(line, kJobNameMax));
        } else if (line.key == "\"gain\":") {
            FillPair(s.gain, line);
        } else if (line.key == "\"mask_threshold\":") {
            FillPair(s.maskThreshold, line);
        } else if (line.key == "\"noise_spectrum\":") {
            s.noiseSpectra = QuotedItems(line, kNoiseNameMax);
            KeepFirst(s.noiseSpectra, kJobNamesMax, kSuppressionJob, line.key);
        } else if (line.key == "\"wav\":") {
            std::vector<std::string> names = QuotedItems(line, kJobNameMax);
            KeepFirst(names, kJobNamesMax, kSuppressionJob, line.key);
            if (names.size() == 2)
                RunDualChannelJob(s, names);
            else if (names.size() > 2)
                RunArrayJob(s, names);
        }
    }
    return 0;
}

}  // namespace kelvora
