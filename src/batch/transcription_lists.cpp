#include "batch/transcription_lists.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "analysis/evaluate/detector_evaluation.h"
#include "base/c_file.h"
#include "base/plain_file_name.h"
#include "batch/batch_lists.h"
#include "batch/job_ledger.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

// The entry lines of a big-transcription list are read in pieces this long.
constexpr size_t kBigListPiece = 127;
// Segments the big transcription's scratch tier holds for the whole job.
constexpr int kBigTranscriptionCapacity = 8000;
// Every joined file is read at this offset (s); a non-zero offset makes the
// reader append to the segments already held.
constexpr double kJoinOffset = -1.0;

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsCtrExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = path.substr(dot + 1);
    return ext == "ctr" || ext == "CTR";
}

// Reads a label file into the tier behind the segments it holds, times moved
// by `offset`; returns the index of the first segment read, or -1 when the
// file cannot be opened. Other formats than ".ctr" have no appending reader:
// they replace the tier's segments.
int ReadAppending(LabelTier& tier, const std::string& path, double offset) {
    if (!IsCtrExtension(path)) {
        if (tier.ReadLabelFile(path, 0, offset) != 0) return -1;
        return 0;
    }
    if (!tier.file.Open(path)) return -1;
    const size_t dot = path.rfind('.');
    tier.ext = CutSjisCopy(path.substr(dot + 1), kExtMax);
    tier.baseName = CutSjisCopy(LabelTier::GetBaseName(path), kBaseNameMax);
    tier.readPath = path;
    tier.droppedRows = tier.skippedRows = tier.shiftedOutRows = 0;
    const int first = tier.nLabels;
    tier.ReadCtrFile(offset);
    return first;
}

// Appends segments first..nLabels-1 of the tier to a label file as rows;
// false when the file cannot be written.
bool AppendRows(const LabelTier& tier, int first, std::string& path) {
    if (first >= tier.nLabels) return true;
    LabelTier rows = tier;
    rows.ForEachLabelArray([first](auto& v) { v.erase(v.begin(), v.begin() + first); });
    rows.sortIndex.erase(rows.sortIndex.begin(), rows.sortIndex.begin() + first);
    rows.capacity -= first;
    rows.nLabels -= first;
    return rows.WriteCtrFile(path, 0, 1) == 0;
}

// Counts what the read of one joined file left out.
void NoteLeftOut(JobLedger& ledger, const LabelTier& tier, const std::string& path) {
    if (tier.droppedRows > 0)
        ledger.Noted(path,
                     std::to_string(tier.droppedRows) + " rows beyond the " +
                         std::to_string(kBigTranscriptionCapacity) +
                         " segments the job holds, left out",
                     "rows cut at " + std::to_string(kBigTranscriptionCapacity), tier.droppedRows);
    if (tier.shiftedOutRows > 0)
        ledger.Noted(path,
                     std::to_string(tier.shiftedOutRows) +
                         " segments ending before 0 after the -1 s shift, left out",
                     "segments before 0 left out", tier.shiftedOutRows);
}

// The folder of a big-transcription list and its entry lines.
struct BigList {
    std::string folder;
    std::vector<std::string> entries;
};

bool ReadBigList(const std::string& listPath, BigList& list) {
    ListLineReader in(kBigListPiece);
    if (!in.Open(listPath)) return false;
    std::string line;
    if (!in.Next(line)) return true;
    if (EndsWith(TextBeforeTab(line), ".ctr")) {
        list.folder = ListFolder(listPath);
        list.entries.push_back(line);
    } else {
        list.folder = WithFolderSeparator(TextBeforeTab(line));
    }
    while (in.Next(line)) list.entries.push_back(line);
    return true;
}

// Copies a whole file to `out`, with a line end after a last line that lacks
// one; the number of lines copied, or -1 when it cannot be opened.
int CopyTextLines(const std::string& path, std::FILE* out) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return -1;
    int lines = 0;
    int last = '\n';
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        std::fwrite(buffer, 1, n, out);
        for (size_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
        last = static_cast<unsigned char>(buffer[n - 1]);
    }
    std::fclose(in);
    if (last != '\n') {
        std::fputc('\n', out);
        ++lines;
    }
    return lines;
}

// Records a listed text file's base name (between the last separator and the
// last '.') and extension in the tier.
void RecordNameParts(LabelTier& tier, const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t nameEnd = dot == std::string::npos ? name.size() : dot;
    const size_t sep = nameEnd == 0 ? std::string::npos : name.find_last_of("/\\", nameEnd - 1);
    const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    tier.ext = dot == std::string::npos ? "" : CutSjisCopy(name.substr(dot + 1), kExtMax);
    tier.baseName = CutSjisCopy(name.substr(nameStart, nameEnd - nameStart), kBaseNameMax);
}

void RemoveLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// The folder and name suffix of split files from the header's first cell.
void SplitTarget(const std::string& cell, std::string& folder, std::string& suffix) {
    folder = WithFolderSeparator(cell);
    const size_t sep = cell.find_last_of("/\\");
    suffix = sep == std::string::npos ? "-" : "-" + cell.substr(sep + 1);
}

// The plain stem of a row's first token (up to its last '.'); "" when the
// row names nothing usable. A reduced or refused name is reported once.
std::string RowStem(const std::string& token) {
    const size_t dot = token.rfind('.');
    const std::string stem = dot == std::string::npos ? token : token.substr(0, dot);
    const std::string plain = PlainFileName(stem);
    if (plain.empty()) {
        std::cerr << "[SplitTranscriptionList] row skipped: no file name in \"" << token << "\"\n";
    } else if (plain != stem) {
        std::cerr << "[SplitTranscriptionList] \"" << token << "\" written as \"" << plain
                  << "\"\n";
    }
    return plain;
}

// Writes `text` to a file, created anew or appended to; false when any of it
// could not be written.
bool WriteLines(const std::string& path, const char* mode, const std::string& text) {
    std::FILE* out = std::fopen(path.c_str(), mode);
    if (out == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int CreateBigTranscription(BatchJob& job, LabelTier& scratch) {
    BigList list;
    if (!ReadBigList(job.list, list)) return 1;

    scratch.Allocate(kBigTranscriptionCapacity);
    scratch.nLabels = 0;
    scratch.labelFolder = "filebase";
    scratch.globaltime = 0.0;
    JobLedger ledger("big transcription");
    ledger.AddInput(job.list);
    for (const std::string& entry : list.entries) ledger.AddInput(list.folder + FirstToken(entry));
    std::string out = ListOutputPath(job.list, "-listout.ctr");
    const std::string why = ledger.WriteProblem(out);
    if (!why.empty() || scratch.WriteCtrFile(out, 0, 0) != 0) {
        ledger.Failed(out, why.empty() ? kCannotBeWritten : why);
        ledger.Close(job);
        return 1;
    }

    for (size_t i = 0; i < list.entries.size(); ++i) {
        ReportEntry(job, i + 1, list.entries.size());
        const std::string name = FirstToken(list.entries[i]);
        if (name.empty()) continue;
        job.leftPath = list.folder + name;
        const int first = ReadAppending(scratch, job.leftPath, kJoinOffset);
        if (first < 0) {
            ledger.Skipped(job.leftPath, WhyUnreadable(job.leftPath));
            continue;
        }
        NoteLeftOut(ledger, scratch, job.leftPath);
        if (AppendRows(scratch, first, out))
            ledger.Written();
        else
            ledger.Failed(job.leftPath, std::string("rows ") + kCannotBeWritten + " into " + out);
    }
    ledger.Close(job);
    return 0;
}

int ConcatenateTextFiles(BatchJob& job, LabelTier& scratch) {
    std::vector<std::string> lines;
    if (!ReadListLines(job.list, lines)) return 1;
    std::string folder = lines.empty() ? std::string() : lines[0];
    if (!folder.empty() && (folder.back() == '\t' || folder.back() == ' ')) folder.pop_back();
    folder = WithFolderSeparator(folder);

    scratch.Allocate(kBigTranscriptionCapacity);
    scratch.nLabels = 0;
    // Closed also when the job is stopped between two files.
    CFile out(std::fopen(ListOutputPath(job.list, "-listout.txt").c_str(), "wb"));
    if (!out) return 1;
    for (size_t i = 1; i < lines.size(); ++i) {
        ReportEntry(job, i, lines.size() - 1);
        const std::string name = TextBeforeTab(lines[i]);
        if (name.empty()) continue;
        RecordNameParts(scratch, name);
        job.leftPath = folder + name;
        const int copied = CopyTextLines(job.leftPath, out.get());
        // The count stays within the tier, which holds no more segments.
        if (copied > 0) scratch.nLabels = std::min(scratch.nLabels + copied, scratch.capacity);
    }
    return 0;
}

int SplitTranscriptionList(BatchJob& job, LabelTier& scratch) {
    std::ifstream list(job.list, std::ios::binary);
    std::string header;
    if (!list || !std::getline(list, header)) return 0;
    std::string cell = header;
    RemoveLineEnd(cell);
    std::string folder, suffix;
    SplitTarget(TextBeforeTab(cell), folder, suffix);

    JobLedger ledger("split");
    ledger.AddInput(job.list);
    std::string previous;
    std::string path;  // the current stem's file; "" when it could not be started
    std::string row;
    bool started = false;
    while (std::getline(list, row)) {
        std::string text = row;
        RemoveLineEnd(text);
        if (text.empty() || text[0] == '#') continue;
        const std::string token = FirstToken(text);
        const size_t dot = token.rfind('.');
        scratch.ext = dot == std::string::npos ? "" : CutSjisCopy(token.substr(dot + 1), kExtMax);
        const std::string stem = RowStem(token);
        if (stem.empty()) continue;
        // Rows of one stem stand together: a new stem starts its own file,
        // and one that comes back starts a second one beside the first.
        if (!started || stem != previous) {
            started = true;
            previous = stem;
            path.clear();
            ledger.Write(folder + stem + suffix + ".ctr", "", [&](const std::string& name) {
                path = name;
                return WriteLines(name, "wb", header + "\n") ? 0 : 1;
            });
        }
        if (!path.empty() && !WriteLines(path, "ab", row + "\n"))
            ledger.Failed(path, kCannotBeWritten);
    }
    ledger.Close(job);
    return 0;
}

}  // namespace kelvora
