#include "batch/join_waves.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/files/wave_list_joining.h"
#include "analysis/record/feat_extr.h"
#include "base/user_message.h"
#include "batch/batch_lists.h"
#include "batch/job_ledger.h"
#include "batch/list_names.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

static_assert(std::endian::native == std::endian::little,
              "joined samples are written in memory order, which must be the file's");

constexpr char kLabelHeader[] =
    "filebase\tti\ttf\ttext1\torig_filebase\torig_st\torig_et\tls_st\tls_et\ttext2\tdur\tls_"
    "dur\n";

// Whether two paths name the same existing file or folder ("" is the working folder).
bool SameEntry(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a.empty() ? "." : a, b.empty() ? "." : b, ec);
}

// A listed file opened and checked for joining: a RIFF header of 16-bit
// samples in one or two channels.
struct JoinInput {
    InputFile file;
    WaveHeader header;
    long long dataOffset = 0;
    long long frames = 0;  // (file size - data offset) / block alignment
};

bool OpenJoinInput(const std::string& path, JoinInput& in) {
    if (!in.file.Open(path)) return false;
    in.dataOffset = ReadWaveHeader(in.file.get(), in.header);
    const WaveHeader& h = in.header;
    const bool pcm = h.format == 1 || h.format == 0xFFFE;  // 0xFFFE: the extensible form
    if (in.dataOffset <= 0 || !pcm || (h.channels != 1 && h.channels != 2) ||
        h.bitsPerSample != 16 || h.blockAlign != 2 * h.channels)
        return false;
    in.frames = (in.file.Length() - in.dataOffset) / h.blockAlign;
    return true;
}

// One group's outputs: the joined wave and its label file.
class JoinedGroup {
  public:
    JoinedGroup(std::string listWaveName, float rate)
        : listWaveName_(std::move(listWaveName)), rate_(rate) {}
    ~JoinedGroup() { Close(); }

    bool Started() const { return started_; }
    const std::string& Path() const { return path_; }

    // Creates the outputs for the group's first file, `outputPath` (the label
    // file is that + ".ctr"), with the file's header made mono. When either
    // cannot be created the group writes nothing: false.
    bool Start(const std::string& outputPath, const WaveHeader& first) {
        started_ = true;
        path_ = outputPath;
        header_ = first;
        header_.byteRate /= first.channels;
        header_.blockAlign = 2;
        header_.channels = 1;
        header_.format = 1;  // the samples written are plain PCM in a 16-byte "fmt " chunk
        header_.fmtSize = 16;
        written_ = 0;
        wave_ = std::fopen(outputPath.c_str(), "wb");
        labels_ = std::fopen((outputPath + ".ctr").c_str(), "w");
        if (wave_ == nullptr || labels_ == nullptr) {
            Abandon();
            return false;
        }
        WriteHeader();
        std::fputs(kLabelHeader, labels_);
        return true;
    }

    // Starts the group without outputs: its files are not joined.
    void Refuse(const std::string& outputPath) {
        started_ = true;
        path_ = outputPath;
    }

    // Whether the group's outputs are open.
    bool Writing() const { return wave_ != nullptr; }

    // Appends `n` samples of the file listed as `listed` and writes its row.
    void Append(const int16_t* samples, size_t n, const std::string& listed) {
        if (wave_ == nullptr) return;
        std::fwrite(samples, sizeof(int16_t), n, wave_);
        const double begin = static_cast<double>(written_) / rate_;
        const double seconds = static_cast<double>(n) / rate_;
        std::fprintf(labels_, "%s\t%.03f\t%.03f\t%s\t%s\t-1\t-1\t\t\t%.2f\t%.03f\t\n",
                     listWaveName_.c_str(), begin, begin + seconds,
                     LabelTier::GetBaseName(listed).c_str(), listed.c_str(), seconds * 1000.0,
                     seconds);
        written_ += n;
    }

    // Rewrites the header with the final sizes and closes both files; the
    // next file starts a new group.
    void Close() {
        if (wave_ != nullptr) {
            std::fseek(wave_, 0, SEEK_SET);
            WriteHeader();
        }
        Abandon();
        started_ = false;
    }

  private:
    void WriteHeader() {
        header_.dataSize = static_cast<uint32_t>(written_ * 2);
        header_.riffSize = header_.dataSize + 36;
        uint8_t bytes[kWaveHeaderBytes];
        EncodeWaveHeader(header_, bytes);
        std::fwrite(bytes, 1, sizeof bytes, wave_);
    }
    void Abandon() {
        if (wave_ != nullptr) std::fclose(wave_);
        if (labels_ != nullptr) std::fclose(labels_);
        wave_ = labels_ = nullptr;
    }

    std::string listWaveName_;
    float rate_;
    bool started_ = false;
    std::string path_;  // the joined wave
    WaveHeader header_;
    uint64_t written_ = 0;  // samples
    std::FILE* wave_ = nullptr;
    std::FILE* labels_ = nullptr;
};

// Reads the first channel of the file into `buffer`; the samples read.
size_t ReadFirstChannel(JoinInput& in, std::vector<int16_t>& buffer,
                        std::vector<int16_t>& interleave) {
    const size_t frames = static_cast<size_t>(in.frames);
    buffer.resize(frames);
    if (in.header.channels == 1)
        return ReadSamples(in.file.get(), in.dataOffset, buffer.data(), frames, false);
    return ReadStereoFrames(in.file.get(), in.dataOffset, buffer.data(), nullptr, frames,
                            interleave);
}

}  // namespace

int JoinWaveFiles(BatchJob& job) {
    // Every piece of the list, empty ones included: they end the groups.
    ListLineReader list;
    if (!list.Open(job.list)) return -1;
    std::vector<std::string> lines;
    for (std::string line; list.NextPiece(line);) lines.push_back(std::move(line));
    const std::string inFolder = FolderLine(lines, 0);
    const std::string outFolder = FolderLine(lines, 1);
    JobLedger ledger("join");
    if (SameEntry(inFolder, outFolder)) {
        ShowUserMessage(kJoinSameFolderMessage);
        ledger.Failed(outFolder, "the output folder is the input folder");
        ledger.Close(job);
        return -2;
    }
    ledger.AddInput(job.list);
    size_t files = 0;
    for (size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].empty() || lines[i][0] == '#') continue;
        ++files;
        ledger.AddInput(inFolder + FirstToken(lines[i]));
    }

    const FeatExtr& rec = myFeatExtr[0];
    JoinedGroup group(ListWaveName(rec), rec.sampfreq);
    std::vector<int16_t> buffer, interleave;
    size_t reached = 0;
    std::string groupProblem;  // why the current group's outputs cannot be written
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            group.Close();
            groupProblem.clear();
            continue;
        }
        if (line[0] == '#') continue;
        ReportEntry(job, ++reached, files);
        const std::string listed = FirstToken(line);
        if (listed.empty()) continue;
        const std::string path = inFolder + listed;
        JoinInput in;
        if (!OpenJoinInput(path, in)) {
            ledger.Skipped(path, "missing, unreadable or not 16-bit PCM in one or two channels");
            continue;
        }
        if (!group.Started()) {
            const std::string outputPath = ledger.Claim(outFolder + listed);
            groupProblem = ledger.WriteProblem(outputPath);
            if (groupProblem.empty()) groupProblem = ledger.WriteProblem(outputPath + ".ctr");
            if (!groupProblem.empty())
                group.Refuse(outputPath);
            else if (!group.Start(outputPath, in.header))
                groupProblem = kCannotBeWritten;
        }
        if (!group.Writing()) {
            ledger.Failed(path, "not joined, " + group.Path() + ": " + groupProblem);
            continue;
        }
        const size_t n = ReadFirstChannel(in, buffer, interleave);
        group.Append(buffer.data(), n, listed);
        ledger.Written();
    }
    group.Close();
    ledger.Close(job);
    return 0;
}

}  // namespace kelvora
