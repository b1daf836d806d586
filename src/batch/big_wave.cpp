#include "batch/big_wave.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/c_file.h"
#include "base/time_stamp.h"
#include "batch/batch_lists.h"
#include "batch/job_ledger.h"
#include "batch/sample_index.h"
#include "batch/time_stamped_names.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"
#include "speechfiles/ctr_file.h"
#include "speechfiles/trio_list.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

constexpr size_t kRowMax = 2047;                 // characters of a list row
constexpr double kNeighbourSeconds = 300.0;      // the recordings of a series follow every 5 min
constexpr float kDefaultRate = 16000.0f;         // Hz, until a recording has been read
constexpr double kLargestPiece = INT_MAX - 200;  // samples one piece may hold
constexpr size_t kDayPrefix = 8;                 // "YYYYMMDD" of a time-stamped name
constexpr size_t kStampLength = 19;              // "YYYYMMDD-hhmmss-mmm"
constexpr const char* kDaySubfolders[] = {"/separated/", "/multiaudio/", "/audio/"};
constexpr char kPairListName[] = "database-pair-wavlist.txt";
constexpr char kHeaderColumns[] =
    "ti\ttf\ttext1\torig_filebase\torig_ti\torig_tf\tlsti\tlstf\ttext2\tdur\tls_dur\t"
    "label1\tlabel2\tlabel3\tlabel4\tlabel5\tspeaker\tlistener\n";
constexpr size_t kLabelColumns = 5;
// Cells of a label row: filebase, ti, tf, text1, orig_filebase, orig_ti,
// orig_tf, lsti, lstf, text2, dur, ls_dur, label1 .. label5.
constexpr size_t kTiCell = 1, kTfCell = 2, kText1Cell = 3, kText2Cell = 9, kLabel1Cell = 12;
constexpr size_t kLabelRowCells = kLabel1Cell + kLabelColumns;

using Labels = std::array<std::string, kLabelColumns>;

std::string ChannelSuffix(int channel) {
    if (channel < 0) return {};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-c%02d", channel);
    return suffix;
}

bool EndsWith(const std::string& s, const char* end) {
    const std::string e(end);
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

std::vector<std::string> LabelRowCells(const std::string& line) {
    std::vector<std::string> cells = SplitTabRow(line);
    cells.resize(std::max(cells.size(), kLabelRowCells));
    return cells;
}

Labels LabelsOf(const std::vector<std::string>& cells) {
    Labels labels;
    for (size_t i = 0; i < kLabelColumns; ++i) labels[i] = cells[kLabel1Cell + i];
    return labels;
}

// --- Parse row.

struct SegmentRow {
    std::string name;  // without extension and channel suffix
    std::string ext = ".wav";
    int channel = -1;  // of the suffix "-cNN"; -1 without one
    std::string ti, tf, text1, text2;
    Labels labels;
    std::string FileName() const { return name + ChannelSuffix(channel) + ext; }
};

SegmentRow ParseSegmentRow(const std::string& line) {
    SegmentRow row;
    ReadFilebaseField(line, row.name, line.size());
    for (const char* ext : {".wav", ".raw"}) {
        if (row.name.size() >= 4 && EndsWith(row.name, ext)) {
            row.ext = ext;
            row.name.resize(row.name.size() - 4);
        }
    }
    const size_t n = row.name.size();
    if (n >= 4 && row.name.compare(n - 4, 2, "-c") == 0 && std::isdigit(row.name[n - 2]) &&
        std::isdigit(row.name[n - 1])) {
        row.channel = std::atoi(row.name.c_str() + n - 2);
        row.name.resize(n - 4);
    }
    const std::vector<std::string> cells = LabelRowCells(line);
    row.ti = cells[kTiCell];
    row.tf = cells[kTfCell];
    row.text1 = cells[kText1Cell];
    row.text2 = cells[kText2Cell];
    row.labels = LabelsOf(cells);
    return row;
}

// The two other channels of a three-channel recording, in the order their
// labels are copied.
std::array<int, 2> OtherChannels(int channel) {
    return {channel % 3 + 1, (channel + 1) % 3 + 1};
}

bool IsThreeChannel(int channel) {
    return channel >= 1 && channel <= 3;
}

// --- Find recording.

struct Recording {
    bool found = false;
    std::string folder;   // where it was found; the list's folder otherwise
    double length = 0.0;  // s; 0 when not found or unreadable
    float rate = kDefaultRate;
};

Recording FindSegmentRecording(const std::string& folder, const SegmentRow& row,
                               float previousRate) {
    Recording rec;
    rec.folder = folder;
    rec.rate = previousRate;
    const std::string file = row.FileName();
    std::vector<std::string> folders{folder};
    for (const char* sub : kDaySubfolders)
        folders.push_back(folder + row.name.substr(0, kDayPrefix) + sub);
    for (const std::string& f : folders) {
        InputFile in;
        if (!in.Open(f + file)) continue;
        rec.found = true;
        rec.folder = f;
        WaveHeader h;
        const long long dataOffset = ReadWaveHeader(in.get(), h);
        // A header without a usable rate or frame size gives no length.
        if (dataOffset < 0 || h.sampleRate < 100 || h.blockAlign == 0) break;
        rec.rate = static_cast<float>(h.sampleRate);
        rec.length = static_cast<double>((in.Length() - dataOffset) / h.blockAlign) / rec.rate;
        break;
    }
    return rec;
}

// --- Size piece.

struct Piece {
    double ti = 0.0, tf = 0.0;      // the listed stretch in the recording, s
    double start = 0.0, end = 0.0;  // widened by the margins, s
    int n = 0;                      // samples
    int previousCount = 0;          // first samples taken from the previous recording
    int nextCount = 0;              // last samples taken from the next recording
    double Seconds(float rate) const { return n / static_cast<double>(rate); }
};

bool SizePiece(const SegmentRow& row, const Recording& rec, float left, float right, Piece& p) {
    p.ti = row.ti.empty() ? 0.0 : std::atof(row.ti.c_str()) + 1e-13;
    p.tf = row.tf.empty() ? rec.length : std::atof(row.tf.c_str()) + 1e-13;
    p.start = p.ti - left;
    p.end = p.tf + right;
    const double samples = (p.end - p.start + 1e-9) * rec.rate;
    if (!(samples < kLargestPiece)) return false;  // also a time that is not a number
    p.n = std::max(static_cast<int>(samples), 0);
    if (p.start < 0.0)
        p.previousCount = std::clamp(TruncateToInt(-(p.start + 1e-9) * rec.rate), 0, p.n);
    if (rec.length > 0.0 && rec.length < p.end)
        p.nextCount = std::clamp(TruncateToInt((p.end - rec.length + 1e-9) * rec.rate), 0,
                                 p.n - p.previousCount);
    return true;
}

// --- Read own part, fill from neighbours.

void ReadOwnPart(const SegmentRow& row, const Recording& rec, const Piece& p, bool context) {
    ResizeSignalBuffers(myFeatExtr[0], p.n);
    myFeatExtr[0].nstotal = p.n;
    if (!rec.found) return;
    ReadChannelSegment(rec.folder, row.name, row.channel, row.ext, p.previousCount,
                       p.n - p.nextCount, context && row.channel > 0, std::max(p.start, 0.0));
}

void FillFromNeighbours(const SegmentRow& row, const Recording& rec, const Piece& p) {
    const bool stamped =
        row.name.size() >= kStampLength && row.name[8] == '-' && row.name[15] == '-';
    double recordingStart = 0.0;
    if (!stamped || ParseTimeStampedName(row.name, recordingStart) != 0) return;
    const std::string rest = row.name.substr(kStampLength);
    if (p.previousCount > 0 && recordingStart - kNeighbourSeconds > 0.0) {
        // The previous recording's last samples: the offset counts from its end.
        const std::string previous = FormatTimeStampedName(recordingStart - kNeighbourSeconds);
        ReadChannelSegment(rec.folder, previous + rest, row.channel, row.ext, 0, p.previousCount,
                           false, p.start);
    }
    if (p.nextCount > 0 && recordingStart + kNeighbourSeconds > 0.0) {
        const std::string next = FormatTimeStampedName(recordingStart + kNeighbourSeconds);
        ReadChannelSegment(rec.folder, next + rest, row.channel, row.ext, p.n - p.nextCount, p.n,
                           false, 0.0);
    }
}

// --- Read partner.

struct PairLine {
    std::string a, b, speakerA, speakerB;
};

std::vector<PairLine> LoadPairList(const std::string& path) {
    std::vector<PairLine> pairs;
    sys::LineReader in;
    if (!in.Open(path)) return pairs;
    for (std::string line; in.ReadLine(line);) {
        PairLine p;
        std::istringstream(line) >> p.a >> p.b >> p.speakerA >> p.speakerB;
        if (!p.a.empty() && !p.b.empty()) pairs.push_back(p);
    }
    return pairs;
}

struct Participants {
    std::string partner;  // file name of the conversation partner; empty: none
    std::string speaker, listener;
};

// The first line whose part A (or else part B) the file name contains: the
// partner is the name up to that part followed by the other part.
Participants FindPartner(const std::vector<PairLine>& pairs, const std::string& fileName) {
    Participants who;
    for (const PairLine& p : pairs) {
        if (const size_t at = fileName.find(p.a); at != std::string::npos) {
            return {fileName.substr(0, at) + p.b, p.speakerA, p.speakerB};
        }
        if (const size_t at = fileName.find(p.b); at != std::string::npos) {
            return {fileName.substr(0, at) + p.a, p.speakerB, p.speakerA};
        }
    }
    return who;
}

// The partner's samples for the same stretch into the second channel; false
// when the partner cannot be opened (the channel stays silent).
bool ReadPartner(const std::string& path, const Piece& p, float rate) {
    FeatExtr& r = myFeatExtr[0];
    std::fill(r.samples2.begin(), r.samples2.end(), 0);
    InputFile in;
    if (!in.Open(path)) return false;
    WaveHeader h;
    const long long dataOffset = ReadWaveHeader(in.get(), h);
    const bool monoRiff = dataOffset > 0 && h.channels == 1;
    // The partner's stretch before its start stays silent.
    const int at = p.start < 0.0 ? p.previousCount : 0;
    const long long skip = static_cast<long long>(std::max(p.start, 0.0) * rate);
    const size_t count = static_cast<size_t>(std::max(p.n - at, 0));
    ReadSamples(in.get(), std::max(dataOffset, 0LL) + 2 * skip, r.samples2.data() + at, count,
                !monoRiff);
    return true;
}

// --- Append.

class BigWaveFile {
  public:
    bool Create(const std::string& path, int channels) {
        file_.reset(std::fopen(path.c_str(), "wb+"));
        channels_ = channels;
        return file_ && WriteHeader(static_cast<int>(kDefaultRate));
    }
    // Samples of the first channel, and of the second in stereo (interleaved).
    void Append(const int16_t* first, const int16_t* second, size_t frames) {
        buffer_.resize(frames * channels_ * 2);
        uint8_t* b = buffer_.data();
        for (size_t i = 0; i < frames; ++i) {
            b = Put(b, first[i]);
            if (channels_ == 2) b = Put(b, second[i]);
        }
        frames_ += std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) / (2 * channels_);
    }
    void AppendSilence(size_t frames) {
        const std::vector<int16_t> zeros(frames, 0);
        Append(zeros.data(), zeros.data(), frames);
    }
    // Rewrites the header with the final sizes and `rate`, and closes.
    void Finish(int rate) {
        if (!file_) return;
        std::fseek(file_.get(), 0, SEEK_SET);
        WriteHeader(rate);
        file_.reset();
    }

  private:
    static uint8_t* Put(uint8_t* b, int16_t v) {
        b[0] = static_cast<uint8_t>(v & 0xff);
        b[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xff);
        return b + 2;
    }
    bool WriteHeader(int rate) {
        uint8_t bytes[kWaveHeaderBytes];
        const auto dataBytes = static_cast<uint32_t>(frames_ * 2 * channels_);
        EncodeWaveHeader(MakeWaveHeader(channels_, rate, dataBytes), bytes);
        return std::fwrite(bytes, 1, sizeof bytes, file_.get()) == sizeof bytes;
    }

    CFile file_;
    int channels_ = 1;
    unsigned long long frames_ = 0;
    std::vector<uint8_t> buffer_;
};

// --- Write rows.

// The label files of a run, with their result codes when they cannot be
// created.
enum LabelFile { kFirst, kContext1, kChannel1, kChannel2, kChannel3, kLabelFiles };

struct Outputs {
    BigWaveFile wave;
    std::array<CFile, kLabelFiles> labels;
};

void WriteRow(std::FILE* f, const std::string& listName, double from, double to,
              const std::string& text1, const std::string& file, const std::string& ti,
              const std::string& tf, const std::string& text2, double seconds, const Labels& labels,
              const std::string& speaker, const std::string& listener) {
    std::fprintf(f, "%s\t%.03f\t%.03f\t%s\t%s\t%s\t%s\t-1\t-1\t%s\t%.03f\t-1", listName.c_str(),
                 from, to, text1.c_str(), file.c_str(), ti.c_str(), tf.c_str(), text2.c_str(),
                 seconds);
    for (const std::string& l : labels) std::fprintf(f, "\t%s", l.c_str());
    std::fprintf(f, "\t%s\t%s\n", speaker.c_str(), listener.c_str());
}

std::string Seconds3(double s) {
    char text[64];
    std::snprintf(text, sizeof text, "%.03f", s);
    return text;
}

// --- Copy labels.

struct CopyContext {
    const std::string& listName;
    const Piece& piece;
    double pieceStart;  // s, where the piece begins in the big wave
    double pieceSeconds;
    const std::string& listener;
};

// The labels of one channel's label file that lie inside the piece, moved
// into the big wave.
void CopyChannelLabels(std::FILE* out, const std::string& labelPath, const std::string& fileName,
                       const std::string& speaker, const CopyContext& c) {
    sys::LineReader in;
    if (out == nullptr || !in.Open(labelPath)) return;
    for (std::string line; in.ReadLine(line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> cells = LabelRowCells(line);
        if (cells[kTiCell] == "ti") continue;  // the header
        const double ti = std::atof(cells[kTiCell].c_str());
        const double tf = std::atof(cells[kTfCell].c_str());
        if (ti + 0.0001 > c.piece.end) break;
        if (!(ti + 0.0001 > c.piece.start && tf + 0.0001 < c.piece.end)) continue;
        // The recording's time 0 falls at piece start - start in the big wave,
        // also for a piece that begins before the recording.
        const double shift = c.pieceStart + 0.0001 - c.piece.start;
        WriteRow(out, c.listName, ti + shift, tf + shift, cells[kText1Cell], fileName,
                 cells[kTiCell], cells[kTfCell], cells[kText2Cell], c.pieceSeconds, LabelsOf(cells),
                 speaker, c.listener);
    }
}

void CopyLabels(Outputs& out, const SegmentRow& row, const Recording& rec,
                const TrioConversation* trio, const std::string& speaker, const CopyContext& c) {
    if (!IsThreeChannel(row.channel)) {
        CopyChannelLabels(out.labels[kChannel1].get(), rec.folder + row.FileName() + ".ctr",
                          row.FileName(), speaker, c);
        return;
    }
    const std::array<int, 2> others = OtherChannels(row.channel);
    const int channels[3] = {row.channel, others[0], others[1]};
    for (int i = 0; i < 3; ++i) {
        const int ch = channels[i];
        const std::string base = row.name + ChannelSuffix(ch);
        const std::string who = trio != nullptr ? trio->names[ch - 1] : (i == 0 ? speaker : "");
        CopyChannelLabels(out.labels[kChannel1 + i].get(), rec.folder + base + ".ctr",
                          base + row.ext, who, c);
    }
}

// --- The job.

// Opens the big wave and its label files beside the list. Nothing is created
// when any of them is one of the ledger's inputs or has no folder: that one
// is failed in the ledger, as is one that cannot be created.
int OpenOutputs(const std::string& listPath, bool context, bool stereo, JobLedger& ledger,
                Outputs& out) {
    const sys::PathParts parts = sys::SplitPath(listPath);
    const std::string base = parts.folder + parts.base;
    const std::string tag = context ? "-context" : "";
    const char* names[kLabelFiles] = {".ctr", "1.ctr", "-c01.ctr", "-c02.ctr", "-c03.ctr"};
    const int files = context ? kLabelFiles : 1;
    std::vector<std::string> paths{base + tag + ".wav"};
    for (int i = 0; i < files; ++i)
        paths.push_back(i <= kContext1 ? base + tag + names[i] : base + names[i]);
    for (const std::string& path : paths) {
        if (const std::string why = ledger.WriteProblem(path); !why.empty()) {
            ledger.Failed(path, why);
            return -1;
        }
    }
    if (!out.wave.Create(paths[0], stereo ? 2 : 1)) {
        ledger.Failed(paths[0], kCannotBeWritten);
        return -1;
    }
    const std::string header = ListFolder(listPath) + "\t" + kHeaderColumns;
    for (int i = 0; i < files; ++i) {
        out.labels[i].reset(std::fopen(paths[i + 1].c_str(), "w"));
        if (!out.labels[i]) {
            ledger.Failed(paths[i + 1], kCannotBeWritten);
            return -1 - i;
        }
        std::fputs(header.c_str(), out.labels[i].get());
    }
    return 0;
}

// Names the recordings the rows read, and their label files, as the job's
// inputs.
void AddRecordingInputs(const std::string& folder, const std::vector<std::string>& rows,
                        JobLedger& ledger) {
    for (const std::string& line : rows) {
        const SegmentRow row = ParseSegmentRow(line);
        const Recording rec = FindSegmentRecording(folder, row, kDefaultRate);
        if (!rec.found) continue;
        ledger.AddInput(rec.folder + row.FileName());
        ledger.AddInput(rec.folder + row.FileName() + ".ctr");
    }
}

// The list's folder (or "./" when its first line is already a row) and rows.
bool ReadSegmentList(const std::string& listPath, std::string& folder,
                     std::vector<std::string>& rows) {
    ListLineReader in(kRowMax);
    if (!in.Open(listPath)) return false;
    std::string first;
    if (!in.NextPiece(first)) return true;
    folder = TextBeforeTab(first);
    if (folder.size() > 4 && EndsWith(folder, ".wav")) {
        folder = "./";
        rows.push_back(first);
    } else {
        folder = WithFolderSeparator(folder);
    }
    for (std::string line; in.Next(line);) {
        if (line[0] != '#') rows.push_back(line);
    }
    return true;
}

}  // namespace

int CreateBigWave(const std::string& listPath, bool context, bool stereo, float marginLeft,
                  float marginRight, float gap,
                  const std::function<void(int n, int entries)>& progress, JobLedger* ledger) {
    std::string folder;
    std::vector<std::string> rows;
    if (!ReadSegmentList(listPath, folder, rows)) return -1;
    JobLedger own("big wave");
    JobLedger& log = ledger != nullptr ? *ledger : own;
    log.AddInput(listPath);
    AddRecordingInputs(folder, rows, log);
    Outputs out;
    if (const int rc = OpenOutputs(listPath, context, stereo, log, out); rc != 0) return rc;
    const std::string listName = sys::SplitPath(listPath).base;
    const std::vector<PairLine> pairs = LoadPairList(sys::ConfigDir() + kPairListName);
    TrioList trios;
    trios.Load(TrioListPath());
    FeatExtr& r = myFeatExtr[0];

    float rate = kDefaultRate;
    long long written = 0;  // samples (frames in stereo) of the big wave so far
    for (size_t i = 0; i < rows.size(); ++i) {
        if (progress) progress(static_cast<int>(i + 1), static_cast<int>(rows.size()));
        const SegmentRow row = ParseSegmentRow(rows[i]);
        const Recording rec = FindSegmentRecording(folder, row, rate);
        rate = rec.rate;
        Piece p;
        if (!SizePiece(row, rec, marginLeft, marginRight, p)) {
            log.Skipped(rows[i], "the stretch is too long");
            continue;
        }
        if (!rec.found)
            log.Noted(rec.folder + row.FileName(), "not found, its stretch is silence",
                      "stretches of silence for recordings not found", 1);
        ReadOwnPart(row, rec, p, context);
        FillFromNeighbours(row, rec, p);

        Participants who = FindPartner(pairs, row.FileName());
        if (stereo && !who.partner.empty() && !ReadPartner(rec.folder + who.partner, p, rate))
            who.listener = "N/A";
        const TrioConversation* trio = nullptr;
        double recordingStart = 0.0;
        if (IsThreeChannel(row.channel) && ParseTimeStampedName(row.name, recordingStart) == 0) {
            trio = trios.Find(recordingStart, p.Seconds(rate));
            if (trio != nullptr) AssignParticipants(*trio, row.channel, who.speaker, who.listener);
        }

        out.wave.Append(r.samples.data(), r.samples2.data(), static_cast<size_t>(p.n));
        const double pieceStart = written / static_cast<double>(rate);
        const double seconds = p.Seconds(rate);
        WriteRow(out.labels[kFirst].get(), listName, pieceStart, pieceStart + seconds, row.text1,
                 row.FileName(), Seconds3(p.start), Seconds3(p.end), row.text2, seconds, row.labels,
                 who.speaker, who.listener);
        if (context) {
            const double from = pieceStart + marginLeft;
            WriteRow(out.labels[kContext1].get(), listName, from, from + (p.tf - p.ti) + 0.0001,
                     row.text1, row.FileName(), row.ti, row.tf, row.text2, seconds, row.labels,
                     who.speaker, who.listener);
            CopyLabels(out, row, rec, trio, who.speaker,
                       {listName, p, pieceStart, seconds, who.listener});
        }
        const int gapSamples = std::clamp(TruncateToInt(gap * rate), 0, INT_MAX / 4);
        out.wave.AppendSilence(static_cast<size_t>(gapSamples));
        written += p.n + gapSamples;
        log.Written();
    }
    out.wave.Finish(static_cast<int>(rate));
    return 0;
}

namespace {

// One big wave of the job's list, its status left in the job.
int BigWaveJob(BatchJob& job, bool context, bool stereo, float marginLeft, float marginRight,
               float gap) {
    JobLedger ledger("big wave");
    const int rc = CreateBigWave(
        job.list, context, stereo, marginLeft, marginRight, gap,
        [&job](int n, int entries) { ReportEntry(job, n, entries); }, &ledger);
    ledger.Close(job);
    return rc;
}

}  // namespace

int BigWavFromList1(BatchJob& job) {
    return BigWaveJob(job, false, false, job.marginLeft, job.marginRight, job.pauseDuration);
}

int BigWavFromList2(BatchJob& job) {
    return BigWaveJob(job, false, false, 0.0f, 0.0f, 0.0f);
}

int BigWavFromListContext(BatchJob& job) {
    return BigWaveJob(job, true, true, job.marginLeft, job.marginRight, job.pauseDuration);
}

int BigWavFilesFromLists(BatchJob& job) {
    std::vector<std::string> lists;
    if (!ReadListLines(job.list, lists)) return -1;
    JobLedger ledger("big wave");
    ledger.AddInput(job.list);
    for (size_t i = 0; i < lists.size(); ++i) {
        ReportEntry(job, i + 1, lists.size());
        if (CreateBigWave(lists[i], false, false, job.marginLeft, job.marginRight,
                          job.pauseDuration, {}, &ledger) == -1 &&
            !sys::IsRegularFile(lists[i]))
            ledger.Skipped(lists[i], WhyUnreadable(lists[i]));
    }
    ledger.Close(job);
    return 0;
}

}  // namespace kelvora
