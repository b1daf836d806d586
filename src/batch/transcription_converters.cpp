/*
 * Turns transcriptions from other sources into ".ctr" rows in two separate ways.
 * ConvertExportedTranscription parses one exported line at a time, finds the label of the mapping
 * tier that covers each of its times, and shifts the time by that label's offset.
 * ConvertTranscriptionList instead lets the label tier read and write whole files, using
 * labelTiers[0] as scratch space and changing the global nLabelTiers, so tiers loaded before do
 * not survive it.
 */
#include "batch/transcription_converters.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/batch_lists.h"
#include "batch/list_names.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

// The limits of the exported columns, bytes (a Shift_JIS character is kept whole).
constexpr size_t kIdMax = 15;
constexpr size_t kTimeMax = 63;
constexpr size_t kTextMax = 511;
constexpr size_t kExtraMax = 31;
constexpr int kExtraFields = 4;

// One line of an exported transcription.
struct ExportedLine {
    std::string id, text1, text2;
    double start = -1.0, end = -1.0;
    std::string extra[kExtraFields];
};

// A time cell: -1 when empty.
double TimeCell(const std::string& cell) {
    const std::string text = CutSjisCopy(cell, kTimeMax);
    return text.empty() ? -1.0 : std::strtod(text.c_str(), nullptr);
}

ExportedLine ParseExportedLine(const std::string& line) {
    std::vector<std::string> cells = SplitTabRow(line);
    // Short lines are filled up with empty cells and surplus cells are dropped, so the fixed
    // indices below exist.
    cells.resize(5 + kExtraFields);
    ExportedLine e;
    e.id = CutSjisCopy(cells[0], kIdMax);
    e.start = TimeCell(cells[1]);
    e.text1 = CutSjisCopy(cells[2], kTextMax);
    e.text2 = CutSjisCopy(cells[3], kTextMax);
    // An empty end is -1 here, so with a start of 150.0 it becomes 150.5 below.
    e.end = TimeCell(cells[4]);
    for (int k = 0; k < kExtraFields; ++k) e.extra[k] = CutSjisCopy(cells[5 + k], kExtraMax);
    // An end before the start stands for a short stretch after it.
    if (e.start > e.end) e.end = e.start + 0.5;
    return e;
}

// Moves `i` forward while the next label exists and `t` is after its orig_ti.
// False when `t` lies after the last label's orig_tf.
bool AdvanceTo(const LabelTier& tier, double t, int& i) {
    while (i + 1 < tier.nLabels && t > tier.orig_ti[i + 1]) ++i;
    // Only the last label's end is a limit. With labels at 100-160 and 200-260, 180 stays with the
    // first and passes, while 270 fails.
    return !(i == tier.nLabels - 1 && t > tier.orig_tf[i]);
}

double MappedTime(const LabelTier& tier, int i, double t) {
    return tier.ti[i] + (t - tier.orig_ti[i]);
}

void WriteExportedRow(std::FILE* out, const std::string& base, const ExportedLine& e, double ti,
                      double tf) {
    // The columns follow the row order CountMoraInList reads: the id stands in filebase_orig, the
    // logger's times in ti_orig and tf_orig, and -1 in lsti, lstf and ls_dur. The extra fields
    // fall on label1 to label4.
    std::fprintf(out, "%s\t%.03f\t%.03f\t%s\t%s\t%.03f\t%.03f\t-1\t-1\t%s\t%.03f\t-1\t",
                 base.c_str(), ti, tf, e.text1.c_str(), e.id.c_str(), e.start, e.end,
                 e.text2.c_str(), tf - ti);
    for (const std::string& field : e.extra) std::fprintf(out, "%s\t", field.c_str());
    std::fputc('\n', out);
}

// Appends side `channel` of `path` to `output`; false when nothing was read.
bool AppendLabelFile(LabelTier& tier, const std::string& path, signed char channel,
                     std::string& output) {
    if (tier.ReadLabelFile(path, channel, 0.0) != 0) return false;
    nLabelTiers = 1;
    tier.WriteCtrFile(output, 0, 1);
    tier.Free();
    return true;
}

}  // namespace

int ConvertExportedTranscription(const BatchJob& job, const LabelTier& tier) {
    ListLineReader in;
    if (!in.Open(job.list)) return -1;
    const std::string& base = myFeatExtr[0].wavBase;
    std::FILE* out = std::fopen((base + "-text.ctr").c_str(), "w");
    if (out == nullptr) return -2;
    int i = 0;
    std::string line;
    while (i < tier.nLabels && in.Next(line)) {
        if (line[0] == '#') continue;
        const ExportedLine e = ParseExportedLine(line);
        // Written as a negation so that a start parsed as NaN is skipped too.
        if (!(e.start > tier.orig_ti[i])) continue;
        if (!AdvanceTo(tier, e.start, i)) break;
        // The start is mapped before `i` moves on for the end, which may lie in a later label. The
        // next line then begins its search from the end's label.
        const double ti = MappedTime(tier, i, e.start);
        if (!AdvanceTo(tier, e.end, i)) break;
        WriteExportedRow(out, base, e, ti, MappedTime(tier, i, e.end));
    }
    std::fclose(out);
    return 0;
}

int ConvertExportedTranscription(BatchJob& job) {
    static const LabelTier none;
    // The index is checked before labelTiers is accessed, since nLabelTiers equals the array size
    // when every tier is in use.
    const bool free = nLabelTiers >= 0 && nLabelTiers < kLabelTierCount;
    return ConvertExportedTranscription(job, free ? labelTiers[nLabelTiers] : none);
}

int ConvertTranscriptionList(BatchJob& job) {
    std::vector<std::string> files;
    if (!ReadListEntries(job.list, ListForm::kFolderByToken, files)) return -1;
    std::string output = ReplaceExtension(job.list, ".ctr");
    LabelTier& tier = labelTiers[0];
    tier.Free();
    if (tier.WriteCtrFile(output, 0, 0) != 0) return -2;
    for (size_t k = 0; k < files.size(); ++k) {
        ReportEntry(job, k + 1, files.size());
        // The extension is tested after AppendLabelFile has freed the tier, so Free must leave
        // `ext` in place. Side 'R' is tried only when side 'L' could be read.
        if (AppendLabelFile(tier, files[k], 'L', output) && tier.ext == "trn")
            AppendLabelFile(tier, files[k], 'R', output);
    }
    nLabelTiers = 0;
    return 0;
}

}  // namespace kelvora
