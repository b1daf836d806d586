#include "batch/crop_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/time_stamp.h"
#include "batch/batch_lists.h"
#include "batch/job_ledger.h"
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

void CropLabels(JobLedger& ledger, const ScratchTier& scratch, const CropRow& row,
                const std::string& inFolder, const std::string& outFolder,
                const std::string& source) {
    if (!scratch.Available()) {
        ledger.Skipped(inFolder + source, "every label tier is in use");
        return;
    }
    LabelTier& tier = scratch.Tier();
    if (tier.ReadLabelFile(inFolder + source, 0, 0.0) != 0) {
        ledger.Skipped(inFolder + source, WhyUnreadable(inFolder + source));
        return;
    }
    // The label times are seconds; the trip through whole samples at the
    // first record's rate only truncates them to a sample.
    const float rate = myFeatExtr[0].sampfreq;
    const double startSamples = std::atof(row.start.c_str()) * rate;
    const double endSamples = std::atof(row.end.c_str()) * rate;
    const float from = static_cast<float>(TruncateToInt(startSamples) / rate);
    const float to = static_cast<float>(TruncateToInt(endSamples) / rate);
    ledger.Write(WithCtrExtension(outFolder + row.output), inFolder + source,
                 [&](std::string out) { return tier.WriteCtrRange(out, 0, from, to); });
}

void CropWave(JobLedger& ledger, const CropRow& row, const std::string& inFolder,
              const std::string& outFolder, const std::string& source, size_t rowNo) {
    FeatExtr& rec = myFeatExtr[0];
    const std::string input = inFolder + source;
    if (rec.ReadWaveFile(input, false, 0) != 0) {
        ledger.Skipped(input, WhyUnreadable(input));
        return;
    }
    const double startSeconds = std::atof(row.start.c_str());
    const double rate = rec.sampfreq;
    const double startSamples = startSeconds * rate;
    const double endSamples = std::atof(row.end.c_str()) * rate;
    if (!(endSamples >= startSamples)) {  // also a time that is not a number
        ledger.Skipped(input, "row " + std::to_string(rowNo) + ": end before start");
        return;
    }
    // The piece is clipped to the signal; the writer only gets samples in it.
    const double lastSample = rec.nstotal - 1.0;
    if (rec.nstotal <= 0 || startSamples > lastSample || endSamples < 0.0) {
        ledger.Skipped(input, "row " + std::to_string(rowNo) + ": piece outside the signal");
        return;
    }
    const int first = TruncateToInt(std::max(startSamples, 0.0));
    const int last = TruncateToInt(std::min(endSamples, lastSample));
    ledger.Write(outFolder + CropWaveName(row, startSeconds), input, [&](const std::string& out) {
        return rec.WriteWaveFile(out, rec.samples, first, last);
    });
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
    JobLedger ledger("crop");
    ledger.AddInput(job.list);
    ListLineReader in;
    if (!in.Open(job.list)) return -1;
    std::string inFolder, outFolder;
    if (!in.NextPiece(inFolder) || !in.NextPiece(outFolder)) return 0;
    inFolder = WithFolderSeparator(TextBeforeTab(inFolder));
    outFolder = WithFolderSeparator(TextBeforeTab(outFolder));
    std::vector<std::string> rows;
    for (std::string line; in.Next(line);) {
        rows.push_back(line);
        // No row's output may replace a file another row reads.
        std::string source = ParseCropRow(line).source;
        IsLabelRow(source);
        ledger.AddInput(inFolder + source);
    }

    for (size_t i = 0; i < rows.size(); ++i) {
        ReportEntry(job, i + 1, rows.size());
        const CropRow row = ParseCropRow(rows[i]);
        std::string source = row.source;
        if (IsLabelRow(source))
            CropLabels(ledger, scratch, row, inFolder, outFolder, source);
        else
            CropWave(ledger, row, inFolder, outFolder, source, i + 1);
    }
    ledger.Close(job);
    return 0;
}

}  // namespace kelvora
