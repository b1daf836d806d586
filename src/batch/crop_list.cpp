#include "batch/crop_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/time_stamp.h"
#include "batch/batch_lists.h"
#include "batch/sample_index.h"
#include "batch/time_stamped_names.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr size_t kNameMax = 255;     // source and output names are cut here
constexpr size_t kStampLength = 19;  // "YYYYMMDD-hhmmss-mmm"

std::string Cut(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

// The text after the last '.' of the source; a source without one is a wave
// and gets ".wav".
bool IsLabelRow(std::string& source) {
    const size_t dot = source.rfind('.');
    if (dot == std::string::npos) {
        source += ".wav";
        return false;
    }
    return source.compare(dot + 1, std::string::npos, "ctr") == 0;
}

// Raises the count of tiers in use by one for the job, so that the free tier
// behind them counts as in use, and restores it whichever way the job ends.
// With every tier in use there is no scratch tier.
class ScratchTier {
  public:
    ScratchTier() : index_(nLabelTiers) {
        if (Available()) ++nLabelTiers;
    }
    ~ScratchTier() { nLabelTiers = index_; }
    ScratchTier(const ScratchTier&) = delete;
    ScratchTier& operator=(const ScratchTier&) = delete;

    bool Available() const { return index_ >= 0 && index_ < kLabelTierCount; }
    LabelTier& Tier() const { return labelTiers[index_]; }

  private:
    int index_;
};

void CropLabels(const ScratchTier& scratch, const CropRow& row, const std::string& inFolder,
                const std::string& outFolder, const std::string& source, size_t rowNo) {
    if (!scratch.Available()) {
        std::fprintf(stderr, "[crop] row %zu (%s): every label tier is in use, row skipped\n",
                     rowNo, source.c_str());
        return;
    }
    LabelTier& tier = scratch.Tier();
    if (tier.ReadLabelFile(inFolder + source, 0, 0.0) != 0) return;
    // The label times are seconds; the trip through whole samples at the
    // first record's rate only truncates them to a sample.
    const float rate = myFeatExtr[0].sampfreq;
    const double startSamples = std::atof(row.start.c_str()) * rate;
    const double endSamples = std::atof(row.end.c_str()) * rate;
    const float from = static_cast<float>(TruncateToInt(startSamples) / rate);
    const float to = static_cast<float>(TruncateToInt(endSamples) / rate);
    std::string out = outFolder + row.output;
    tier.WriteCtrRange(out, 0, from, to);
}

void CropWave(const CropRow& row, const std::string& inFolder, const std::string& outFolder,
              const std::string& source, size_t rowNo) {
    FeatExtr& rec = myFeatExtr[0];
    if (rec.ReadWaveFile(inFolder + source, false, 0) != 0) return;
    const double startSeconds = std::atof(row.start.c_str());
    const double rate = rec.sampfreq;
    const double startSamples = startSeconds * rate;
    const double endSamples = std::atof(row.end.c_str()) * rate;
    if (!(endSamples >= startSamples)) {  // also a time that is not a number
        std::fprintf(stderr, "[crop] row %zu (%s): end before start, row skipped\n", rowNo,
                     source.c_str());
        return;
    }
    // The piece is clipped to the signal; the writer only gets samples in it.
    const double lastSample = rec.nstotal - 1.0;
    if (rec.nstotal <= 0 || startSamples > lastSample || endSamples < 0.0) {
        std::fprintf(stderr, "[crop] row %zu (%s): piece outside the signal, row skipped\n", rowNo,
                     source.c_str());
        return;
    }
    const int first = TruncateToInt(std::max(startSamples, 0.0));
    const int last = TruncateToInt(std::min(endSamples, lastSample));
    rec.WriteWaveFile(outFolder + CropWaveName(row, startSeconds), rec.samples, first, last);
}

}  // namespace

CropRow ParseCropRow(const std::string& line) {
    std::vector<std::string> cells = SplitTabRow(line);
    cells.resize(std::max<size_t>(cells.size(), 5));
    return {Cut(cells[0], kNameMax), cells[1], cells[2], Cut(cells[3], kNameMax), cells[4]};
}

std::string CropWaveName(const CropRow& row, double startSeconds) {
    std::string name = row.output;
    if (name.empty() || name == "auto") {
        double recordingStart = 0.0;
        if (row.source.size() < kStampLength ||
            ParseTimeStampedName(row.source, recordingStart) != 0)
            recordingStart = 0.0;
        const double pieceTime = startSeconds + recordingStart;
        if (pieceTime > 0.0) name = FormatTimeStampedName(pieceTime);
        if (!row.suffix.empty()) name += "-" + row.suffix;
        name += ".wav";
    }
    return name;
}

int CropFilesFromList(BatchJob& job) {
    ScratchTier scratch;
    ListLineReader in;
    if (!in.Open(job.list)) return -1;
    std::string inFolder, outFolder;
    if (!in.NextPiece(inFolder) || !in.NextPiece(outFolder)) return 0;
    inFolder = WithFolderSeparator(TextBeforeTab(inFolder));
    outFolder = WithFolderSeparator(TextBeforeTab(outFolder));
    std::vector<std::string> rows;
    for (std::string line; in.Next(line);) rows.push_back(line);

    for (size_t i = 0; i < rows.size(); ++i) {
        ReportEntry(job, i + 1, rows.size());
        const CropRow row = ParseCropRow(rows[i]);
        std::string source = row.source;
        const size_t rowNo = i + 1;  // for messages: the n-th crop row
        if (IsLabelRow(source))
            CropLabels(scratch, row, inFolder, outFolder, source, rowNo);
        else
            CropWave(row, inFolder, outFolder, source, rowNo);
    }
    return 0;
}

}  // namespace kelvora
