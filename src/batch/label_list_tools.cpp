/*
 * Five list jobs read label files into a tier one at a time, rework or select their segments and
 * write the result to a file. Four of them go through ForEachReadEntry, which fills the global
 * labelTiers[0] before it calls the job's own step; that step must be done with the tier when it
 * returns, because the next read replaces the contents. ShiftLabelTimesFromList works on the tier
 * it is given instead and tracks its rows in a JobLedger, as it can also rewrite an input in
 * place.
 */
#include "batch/label_list_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/segment/segment_analysis.h"
#include "batch/batch_lists.h"
#include "batch/job_ledger.h"
#include "platform/sys/files.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_lists.h"
#include "speechfiles/transcript_units.h"

namespace kelvora {

namespace {

// Room the last-syllable tier has at least.
constexpr int kLastSyllableCapacity = 4000;
// Header lines a clean-text list may use for options and its folder.
constexpr size_t kCleanTextHeaderLines = 3;

// The folder of a folder-headed list and the names listed under it.
struct FolderList {
    std::string folder;  // with its separator; "" for none
    std::vector<std::string> names;
};

// The folder from the first line's first token, the names from the others.
bool ReadTokenFolderList(const std::string& path, FolderList& list) {
    std::vector<std::string> lines;
    if (!ReadListLines(path, lines)) return false;
    // An empty list counts as read: the folder and names stay empty, so the callers process
    // nothing and return 0.
    if (lines.empty()) return true;
    list.folder = WithFolderSeparator(FirstToken(lines[0]));
    list.names.assign(lines.begin() + 1, lines.end());
    return true;
}

// The match is exact and case-sensitive: "a.ctr" passes, while "a.CTR", "a.ctr.bak" and a name
// without a dot do not.
bool HasCtrExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && path.compare(dot + 1, std::string::npos, "ctr") == 0;
}

// Runs `work` on each listed file read into the first tier; files that
// cannot be read are passed over.
template <class F>
void ForEachReadEntry(BatchJob& job, const FolderList& list, F&& work) {
    for (size_t i = 0; i < list.names.size(); ++i) {
        ReportEntry(job, i + 1, list.names.size());
        // Set before the read, so job.leftPath names the entry being tried even when it turns out
        // to be unreadable.
        job.leftPath = list.folder + list.names[i];
        if (labelTiers[0].ReadLabelFile(job.leftPath, 0, 0.0) != 0) continue;
        work(list.names[i]);
    }
}

// The text after the last separator.
std::string LastPathElement(const std::string& path) {
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Options and folder of a clean-text list; the names follow.
struct CleanTextOptions {
    std::string separator;
    int mode = 0;
};

bool ReadCleanTextList(const std::string& path, CleanTextOptions& options, FolderList& list) {
    std::vector<std::string> lines;
    if (!ReadListLines(path, lines)) return false;
    // `used` ends as the index of the first name. With "symbol=2", "/d", "a.ctr" the option leaves
    // it at 1, the folder line raises it to 2, and the names start at "a.ctr". Three option lines
    // leave it at 3 with no folder.
    size_t used = 0;
    for (; used < std::min(lines.size(), kCleanTextHeaderLines); ++used) {
        const std::string& line = lines[used];
        if (line.rfind("sep=", 0) == 0) {
            options.separator = line.substr(4, 1);
        } else if (line.rfind("symbol=", 0) == 0) {
            // A value other than 1 or 2 keeps the mode as it was, but the line is still consumed
            // as an option.
            if (line.size() > 7 && (line[7] == '1' || line[7] == '2')) options.mode = line[7] - '0';
        } else {
            list.folder = WithFolderSeparator(FirstToken(line));
            ++used;
            break;
        }
    }
    list.names.assign(lines.begin() + static_cast<long>(used), lines.end());
    return true;
}

// "<path>.bak", or "<path>-2.bak", "-3" ... when that exists.
std::string FreeBackupName(const std::string& path) {
    std::string name = path + ".bak";
    // The number is put on the plain ".bak" name in each round, so suffixes do not pile up into
    // "-2-3".
    for (int n = 2; sys::FileExists(name); ++n) name = WithNumberSuffix(path + ".bak", n);
    return name;
}

}  // namespace

// The product is formed in double and cut, not rounded: "0.12345" at 8000 Hz is 987.6 samples, so
// 987, which gives 0.123375 s. The negated test also sends a NaN rate to the plain value.
float WholeSampleSeconds(const std::string& field, float rate) {
    const double seconds = std::atof(field.c_str());
    if (!(rate > 0)) return static_cast<float>(seconds);
    return static_cast<float>(std::trunc(seconds * rate) / rate);
}

int ShiftLabelTimesFromList(BatchJob& job, float rate, LabelTier& tier) {
    std::vector<std::vector<std::string>> rows;
    if (!ReadTabRows(job.list, rows)) return -1;
    JobLedger ledger("label times");
    ledger.AddInput(job.list);
    // All inputs are registered before the first write, so that an output can be checked against
    // rows that come later in the list.
    for (const std::vector<std::string>& row : rows) ledger.AddInput(row[0]);
    for (size_t i = 0; i < rows.size(); ++i) {
        ReportEntry(job, i + 1, rows.size());
        std::vector<std::string>& row = rows[i];
        // Short rows are padded so that cells 1 to 3 exist: a missing time reads as 0 and a
        // missing output selects the rewrite in place. The resize must come before `input` is
        // bound, since it can move the strings.
        row.resize(std::max<size_t>(row.size(), 4));
        const std::string& input = row[0];
        if (!HasCtrExtension(input)) {
            ledger.Skipped(input, "not a .ctr file");
            continue;
        }
        const float from = WholeSampleSeconds(row[1], rate);
        const float to = WholeSampleSeconds(row[2], rate);
        if (tier.ReadLabelFile(input, 0, 0.0) != 0) {
            ledger.Skipped(input, WhyUnreadable(input));
            continue;
        }
        // Shared by both ways of writing. The labels are already in the tier by now, so the input
        // file can be overwritten.
        const auto write = [&](std::string out) { return tier.WriteCtrRange(out, 0, from, to); };
        if (!row[3].empty()) {
            ledger.Write(WithCtrExtension(row[3]), input, write);
            continue;
        }
        // Rewritten in place: the file as it was is kept beside it first.
        const std::string backup = FreeBackupName(input);
        // The rewrite runs only after the copy succeeded; a failed copy leaves the input
        // untouched. This path reports to the ledger itself, because its output is deliberately
        // one of the registered inputs.
        if (!sys::CopyFile(input, backup, false))
            ledger.Failed(input, "no backup " + backup + " could be made, not rewritten");
        else if (write(input) != 0)
            ledger.Failed(input, kCannotBeWritten);
        else
            ledger.Written();
    }
    ledger.Close(job);
    return 0;
}

int MergeSegmentsToIpus(BatchJob& job) {
    FolderList list;
    if (!ReadTokenFolderList(job.list, list)) return -1;
    ForEachReadEntry(job, list, [&list](const std::string& name) {
        // Takes no arguments: the segments just read into labelTiers[0] are the input, and the
        // units written below come from the same tier.
        BuildIpuLabels();
        std::string out = EntryOutputPath(list.folder, name, "-ipu.ctr");
        labelTiers[0].WriteCtrFile(out, 0, 0);
    });
    return 0;
}

int MergeLaughSegments(BatchJob& job, const std::string& wavOutDir) {
    FolderList list;
    if (!ReadTokenFolderList(job.list, list)) return -1;
    ForEachReadEntry(job, list, [&](const std::string& name) {
        BuildLaughterLabels();
        // With an output folder, an entry's own subfolder is dropped: "sub/a.ctr" and "/out" give
        // "/out/a-warai.ctr".
        std::string out = wavOutDir.empty() ? EntryOutputPath(list.folder, name, "-warai.ctr")
                                            : WithFolderSeparator(wavOutDir) +
                                                  LastPathElement(StemOf(name)) + "-warai.ctr";
        labelTiers[0].WriteCtrFile(out, 0, 0);
        labelTiers[0].Free();
    });
    return 0;
}

int SaveCleanTextList(BatchJob& job) {
    CleanTextOptions options;
    FolderList list;
    if (!ReadCleanTextList(job.list, options, list)) return -1;
    ForEachReadEntry(job, list, [&](const std::string& name) {
        WriteCleanTextList(EntryOutputPath(list.folder, name, "-cleantext.txt"), options.mode,
                           options.separator);
    });
    labelTiers[0].Free();
    return 0;
}

int BatchLastSyllableDetection(BatchJob& job, FeatExtr& rec) {
    std::vector<std::string> lines;
    if (!ReadListLines(job.list, lines)) return -1;
    FolderList list;
    // The first line is the folder even if it begins with '#'. Text up to the tab is taken rather
    // than the first token, so folder and file names may hold blanks.
    if (!lines.empty()) list.folder = WithFolderSeparator(TextBeforeTab(lines[0]));
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i][0] != '#') list.names.push_back(TextBeforeTab(lines[i]));

    LabelTier& current = labelTiers[0];
    LabelTier& target = labelTiers[1];
    ForEachReadEntry(job, list, [&](const std::string& name) {
        curLabelTier = 0;
        // Room for every segment of the file, however many it holds.
        target.CreateNew(name, list.folder, job.globalStartTime,
                         std::max(kLastSyllableCapacity, current.nLabels));
        // Set after CreateNew, so that the target has one row for each segment of the current tier
        // when the tones are filled in.
        target.nLabels = current.nLabels;
        ProcessLastSyllableTones(rec, current, target);
        // The whole name is kept, extension included: "a.ctr" becomes "a.ctr-autols.ctr" once the
        // writer has added its extension.
        std::string out = list.folder + name + "-autols";
        target.WriteCtrFile(out, 0, 0);
    });
    current.Free();
    target.Free();
    return 0;
}

}  // namespace kelvora
