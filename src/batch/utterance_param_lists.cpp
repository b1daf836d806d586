#include "batch/utterance_param_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "analysis/extract/power_thresholds.h"
#include "analysis/files/parameter_files.h"
#include "analysis/files/utterance_params.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/segment/utterance_segmentation.h"
#include "analysis/segment/utterance_segmentation_file.h"
#include "analysis/track/fry_band_signal.h"
#include "analysis/track/post_process.h"
#include "base/c_file.h"
#include "batch/batch_lists.h"
#include "batch/time_stamped_names.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// The tokens of a parameter row that hold the group key, start and end (1-based).
constexpr size_t kKeyToken = 7;
constexpr size_t kStartToken = 8;
constexpr size_t kEndToken = 9;
constexpr double kNoPause = -10000.0;
constexpr double kPauseGap = 0.01;  // s taken off every pause
// A time-stamped base name is longer than its bare date and time.
constexpr size_t kShortestStampedBase = 19;
constexpr short kUnsetThreshold = -10000;

// One row of a parameter table, with the tokens it is sorted and grouped by.
struct ParamRow {
    std::string line;
    std::string key;
    double start = 0.0;
    double end = 0.0;
};

// Token n (from 1) of a row split at blanks; an empty field is no token.
std::string Token(const std::string& line, size_t n) {
    size_t at = 0;
    for (size_t k = 1;; ++k) {
        at = line.find_first_not_of(" \t\r\n\v\f", at);
        if (at == std::string::npos) return {};
        const size_t end = std::min(line.find_first_of(" \t\r\n\v\f", at), line.size());
        if (k == n) return line.substr(at, end - at);
        at = end;
    }
}

ParamRow ReadParamRow(std::string line) {
    ParamRow row;
    row.key = Token(line, kKeyToken);
    row.start = std::atof(Token(line, kStartToken).c_str());
    row.end = std::atof(Token(line, kEndToken).c_str());
    row.line = std::move(line);
    return row;
}

// Moves every later row that starts earlier into each position in turn; equal
// starts keep their order at that position.
void SortByStart(std::vector<ParamRow>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[j].start < rows[i].start) std::swap(rows[i], rows[j]);
        }
    }
}

std::string Pause(double seconds) {
    if (seconds == kNoPause) return "-10000";
    char cell[64];
    std::snprintf(cell, sizeof cell, "%.3f", seconds);
    return cell;
}

// Sorts one group and writes its rows with the pauses before and after each.
void WriteGroup(std::FILE* out, std::vector<ParamRow>& group) {
    SortByStart(group);
    for (size_t i = 0; i < group.size(); ++i) {
        const double before = i == 0 ? kNoPause : group[i].start - group[i - 1].end - kPauseGap;
        const double after =
            i + 1 == group.size() ? kNoPause : group[i + 1].start - group[i].end - kPauseGap;
        std::fprintf(out, "%s\t%s\t%s\n", group[i].line.c_str(), Pause(before).c_str(),
                     Pause(after).c_str());
    }
    group.clear();
}

// The global start time of a time-stamped base name, s since 1970; 0 for any
// other name.
double GlobalStartOf(const std::string& base) {
    double start = 0.0;
    double duration = 0.0;
    if (base.size() < kShortestStampedBase) return 0.0;
    if (ParseTimeStampedName(base, start, duration) != 0) return 0.0;
    return start;
}

// Stored features of the wave in `rec`, thresholds, sub-bands and the
// post-processing, then the utterance states over all frames.
void SegmentStoredFeatures(FeatExtr& rec) {
    FeatExtrOptions& o = rec.options;
    rec.nframes = rec.frameshift > 0 ? rec.nstotal / rec.frameshift : 0;
    if (rec.nframes > 0) {
        ResizeFrameArrays(rec, rec.nframes);
        LoadFrameParameters(rec, rec.wavBase, rec.nframes - 1);
        if (o.powerThreshold == kUnsetThreshold && o.powerHfThreshold == kUnsetThreshold)
            EstimatePowerThresholds(rec, kNoiseFirstFrame, kNoiseLastFrame);
        if (rec.calcSubBands == 1) ComputeSubBandsFor(rec, SubBandReader::kPostProcessing);
        PostProcessFeatures(rec);
    }
    SegmentUtterances(rec, rec.nframes, o.afterRoll / 1000.0, o.pauseDur / 1000.0,
                      o.minUtteranceDur / 1000.0, o.preRoll / 1000.0);
}

// The folder and the wave names of a segmentation list.
struct WaveNames {
    std::string folder;
    std::vector<std::string> names;
};

bool ReadSegmentationList(const std::string& path, WaveNames& list) {
    ListLineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    if (in.NextPiece(line)) list.folder = WithFolderSeparator(TextBeforeTab(line));
    while (in.Next(line)) {
        if (line[0] == '#') continue;
        std::string name = TextBeforeTab(line);
        if (!name.empty()) list.names.push_back(std::move(name));
    }
    return true;
}

}  // namespace

int ExtractUtteranceParamsOfList(BatchJob& job, int mode) {
    return ExtractUtteranceParams(myFeatExtr[0], job.list, mode);
}

int ExtractUtteranceParamsList(BatchJob& job) {
    std::vector<std::string> lists;
    if (!ReadListEntries(job.list, ListForm::kFolderBeforeTab, lists)) return -1;
    for (size_t i = 0; i < lists.size(); ++i) {
        ReportEntry(job, i + 1, lists.size());
        job.leftPath = lists[i];
        ExtractUtteranceParams(myFeatExtr[0], lists[i], kUttParamsLoad);
    }
    return 0;
}

std::string SortedParamPath(std::string_view path) {
    const size_t nameStart = sys::SplitPath(path).folder.size();
    const size_t dot = path.rfind('.');
    const size_t cut = dot != std::string_view::npos && dot >= nameStart ? dot : path.size();
    return std::string(path.substr(0, cut)) + "-sort.txt";
}

int SortUtteranceParams(BatchJob& job) {
    sys::LineReader in;
    if (!in.Open(job.list)) return -1;
    job.leftPath = SortedParamPath(job.list);
    CFile out(std::fopen(job.leftPath.c_str(), "wb"));
    if (!out) return -2;
    std::vector<ParamRow> group;
    std::string line;
    bool header = true;
    while (in.ReadLine(line)) {
        if (line.empty()) continue;
        ParamRow row = ReadParamRow(std::move(line));
        if (!group.empty() && row.key != group.back().key) WriteGroup(out.get(), group);
        group.push_back(std::move(row));
        // The header stands alone.
        if (header) WriteGroup(out.get(), group);
        header = false;
    }
    if (!group.empty()) WriteGroup(out.get(), group);
    return 0;
}

int BatchUtteranceSegmentation(BatchJob& job) {
    WaveNames list;
    if (!ReadSegmentationList(job.list, list)) return -1;
    FeatExtr& rec = myFeatExtr[0];
    for (size_t i = 0; i < list.names.size(); ++i) {
        ReportEntry(job, i + 1, list.names.size());
        if (rec.ReadWaveFile(list.folder + list.names[i], false, 0) != 0) continue;
        const std::string base = sys::SplitPath(list.names[i]).base;
        job.globalStartTime = GlobalStartOf(base);
        SegmentStoredFeatures(rec);
        job.leftPath = list.folder + base + "-autoseg.ctr";
        WriteUtteranceSegmentation(job.leftPath, rec, rec.nframes, job.globalStartTime, "filebase");
    }
    return 0;
}

}  // namespace kelvora
