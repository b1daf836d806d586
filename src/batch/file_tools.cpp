/*
 * Works through text lists that name files, copying or renaming what the rows name, and filters
 * source text line by line while copying it. The recording copy and the rename read their whole
 * list first, then take the rows in order and record each outcome in a JobLedger, whose status
 * ends up in the job. The source copies keep no ledger; they share one filter driven by a
 * DroppedBlocks table, so the Linux and real-time copies differ only in their markers and target
 * folder.
 */
#include "batch/file_tools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "base/c_file.h"
#include "batch/batch_lists.h"
#include "batch/job_ledger.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// The channel number starts at this character of a listed path, and is at
// most this many characters long.
constexpr size_t kChannelNumberAt = 6;
// Seven digits keep the parsed number, and that number plus 1, within an int and within the
// sixteen bytes the new channel text is built in.
constexpr size_t kChannelNumberMax = 7;

// Source files are read in lines of at most this many characters; a longer
// line goes on as lines of its own.
constexpr size_t kSourceLineMax = 1023;
// Each line of a source list holds at most this many characters.
constexpr size_t kSourceListLineMax = 511;

constexpr char kMessageBoxCall[] = "AfxMessageBox(";
constexpr char kStderrPrint[] = "fprintf(stderr,";

// substr clips at the end of the text, so a text shorter than the prefix compares unequal instead
// of being read past its end.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Which lines a source copy leaves out.
struct DroppedBlocks {
    const char* start;        // first line of a dropped block
    const char* end;          // its last line
    const char* markerStart;  // marker lines dropped alone (nullptr: none)
    const char* markerEnd;
    const char* targetFolder;  // below the working folder
};

// The two sets of markers begin differently ("// -- Remove" against "// -- RT Remove"), so outside
// its own blocks the Linux copy keeps the RT marker lines and what stands between them.
constexpr DroppedBlocks kLinuxBlocks = {"// -- Remove Start", "// -- Remove End", nullptr, nullptr,
                                        "linux/"};
constexpr DroppedBlocks kRealTimeBlocks = {"// -- RT Remove Start", "// -- RT Remove End",
                                           "// -- Remove Start", "// -- Remove End", "realtime/"};

// Writes a line with every message box call turned into a print on stderr.
void WriteWithoutMessageBoxes(std::FILE* out, std::string_view line) {
    const size_t callLength = std::strlen(kMessageBoxCall);
    for (size_t at = 0; at < line.size();) {
        // compare clips at the end of the line, so a tail shorter than the call is copied as it
        // is. Only the opening of the call is replaced: AfxMessageBox("x"); becomes
        // fprintf(stderr,"x"); with the arguments unchanged.
        if (line.compare(at, callLength, kMessageBoxCall) == 0) {
            std::fputs(kStderrPrint, out);
            at += callLength;
        } else {
            std::fputc(line[at++], out);
        }
    }
}

int CopySource(const std::string& source, const std::string& workFolder,
               const DroppedBlocks& blocks) {
    // The source is opened before the copy is created, so a source that cannot be opened leaves an
    // earlier copy untouched.
    CFile in(std::fopen(source.c_str(), "rb"));
    if (!in) return -1;
    const std::string target = workFolder + blocks.targetFolder + sys::FileNameOf(source);
    CFile out(std::fopen(target.c_str(), "wb"));
    if (!out) return -2;
    char buffer[kSourceLineMax + 1];
    bool dropping = false;
    while (std::fgets(buffer, sizeof buffer, in.get()) != nullptr) {
        const std::string_view line(buffer);
        // Inside a dropped block only the end marker counts, so blocks do not nest: a second start
        // line is swallowed and the first end line closes the block. Without an end line,
        // everything up to the end of the file is left out.
        if (dropping) {
            if (StartsWith(line, blocks.end)) dropping = false;
            continue;
        }
        if (StartsWith(line, blocks.start)) {
            dropping = true;
            continue;
        }
        // The null test must come first: the Linux set has no such markers, and a string_view
        // cannot be built from a null pointer.
        if (blocks.markerStart != nullptr &&
            (StartsWith(line, blocks.markerStart) || StartsWith(line, blocks.markerEnd))) {
            continue;
        }
        WriteWithoutMessageBoxes(out.get(), line);
    }
    return 0;
}

// Both source list workers come here and differ only in the copy function they pass. The list is
// read to its end first because ReportEntry is given the total with each source.
int CopySourcesOfList(BatchJob& job, int (*copy)(const std::string&, const std::string&)) {
    ListLineReader in(kSourceListLineMax);
    if (!in.Open(job.list)) return -1;
    std::vector<std::string> sources;
    for (std::string line; in.Next(line);) {
        std::string source = FirstToken(line);
        if (!source.empty()) sources.push_back(std::move(source));
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        ReportEntry(job, i + 1, sources.size());
        job.leftPath = sources[i];
        // The result is not looked at, so a source that cannot be copied does not stop the ones
        // after it.
        copy(sources[i], "");
    }
    return 0;
}

}  // namespace

std::string CopyListFolder(std::string_view line) {
    std::string folder = sys::ToNativeSeparators(TextBeforeTab(line));
    // back() needs a non-empty string, so emptiness is tested first.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

int CopyRenameFromList(BatchJob& job, int pauseMs) {
    std::vector<std::string> lines;
    if (!ReadListLines(job.list, lines)) return -1;
    // Both folder lines must be there before they are indexed and before 2 is taken from the
    // unsigned count. A shorter list is no error, but leaves the job's status as it was.
    if (lines.size() < 2) return 0;
    const std::string from = CopyListFolder(lines[0]);
    const std::string to = CopyListFolder(lines[1]);
    const size_t rows = lines.size() - 2;
    // Every listed source is read by the job: none of them is written over.
    JobLedger ledger("copy list");
    ledger.AddInput(job.list);
    std::vector<std::pair<std::string, std::string>> copies(rows);
    // All sources are registered before the first copy, so an early row cannot overwrite what a
    // later one reads. With one folder for both sides and the rows "a.wav b.wav" and "b.wav
    // c.wav", the first row is refused because b.wav is an input of the second.
    for (size_t i = 0; i < rows; ++i) {
        std::istringstream names(lines[i + 2]);
        names >> copies[i].first >> copies[i].second;
        if (!copies[i].first.empty()) ledger.AddInput(from + copies[i].first);
    }
    for (size_t i = 0; i < rows; ++i) {
        ReportEntry(job, i + 1, rows);
        const auto& [oldName, newName] = copies[i];
        if (newName.empty()) {
            ledger.Skipped(lines[i + 2], "fewer than two names");
            continue;
        }
        const std::string source = from + oldName;
        if (const std::string why = sys::RegularFileProblem(source); !why.empty()) {
            ledger.Skipped(source, why);
            continue;
        }
        // Write may add a suffix to the target, so the copy must use the name it is handed: two
        // rows that both name x.wav as new give x.wav and x-2.wav. The lambda turns a successful
        // copy into the 0 that Write counts as written.
        ledger.Write(to + newName, source, [&source](const std::string& target) {
            return sys::CopyFile(source, target, true) ? 0 : 1;
        });
        // Rows skipped above go on without this pause; a copy that was refused or failed still
        // waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    ledger.Close(job);
    return 0;
}

// For "/rec/array3_20190312/files.txt" the folder is cut at '_' to "/rec/array3", whose last
// element is "array3". An '_' in a parent folder counts as well: "/rec_a/b/files.txt" gives "rec".
std::string ChannelNamePrefix(std::string_view listPath) {
    std::string folder = ListFolder(listPath);
    if (!folder.empty()) folder.pop_back();  // the separator after the folder's name
    const size_t cut = folder.rfind('_');
    if (cut == std::string::npos) return "";
    const std::string_view head = std::string_view(folder).substr(0, cut);
    const size_t separator = head.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? head : head.substr(separator + 1));
}

// With the prefix "array3", mic_ch03.wav has its '.' at 8, so "03" is read from 6, becomes 4 and
// gives array3-c04.wav. A '.' or '-' right at 6 leaves no digits and gives -c01; 100 gives -c101,
// as two digits are only the least width.
std::string ChannelFileName(std::string_view prefix, std::string_view path) {
    // The number is read from the file's own name, never from its folders.
    const std::string folder = ListFolder(path);
    const std::string_view name = path.substr(folder.size());
    if (name.size() <= kChannelNumberAt) return "";
    size_t end = name.find_first_of(".-", kChannelNumberAt);
    if (end == std::string_view::npos) end = name.size();
    const std::string digits(
        name.substr(kChannelNumberAt, std::min(end - kChannelNumberAt, kChannelNumberMax)));
    const int number = std::atoi(digits.c_str());
    char channel[16];
    std::snprintf(channel, sizeof channel, "-c%02d", number + 1);
    return folder + std::string(prefix) + channel + std::string(name.substr(end));
}

int RenameFromList(BatchJob& job) {
    std::vector<std::string> paths;
    if (!ReadListLines(job.list, paths)) return -1;
    const std::string prefix = ChannelNamePrefix(job.list);
    // Tested before any row is touched, since ChannelFileName would otherwise give names that
    // begin with "-c".
    if (prefix.empty()) {
        std::fprintf(stderr, "[rename list] the folder of %s holds no '_'; nothing renamed\n",
                     job.list.c_str());
        return 0;
    }
    JobLedger ledger("rename list");
    for (size_t i = 0; i < paths.size(); ++i) {
        ReportEntry(job, i + 1, paths.size());
        const std::string& path = paths[i];
        const std::string renamed = ChannelFileName(prefix, path);
        if (renamed.empty()) {
            ledger.Skipped(path, "name too short to rename");
        } else if (!sys::FileExists(path)) {
            ledger.Skipped(path, WhyUnreadable(path));
        } else if (sys::RenameNoReplace(path, renamed)) {  // never over an existing file
            // The rename does not go through ledger.Write, so its success is counted here.
            ledger.Written();
        } else {
            // The target is looked up only after the rename has failed, to word the reason; the
            // refusal itself comes from RenameNoReplace.
            ledger.Skipped(path, sys::FileExists(renamed) ? renamed + " exists, not renamed"
                                                          : "cannot be renamed to " + renamed);
        }
    }
    ledger.Close(job);
    return 0;
}

int CopySourceForLinux(const std::string& source, const std::string& workFolder) {
    return CopySource(source, workFolder, kLinuxBlocks);
}

int CopySourceForRealTime(const std::string& source, const std::string& workFolder) {
    return CopySource(source, workFolder, kRealTimeBlocks);
}

int CopySourcesForLinux(BatchJob& job) {
    return CopySourcesOfList(job, CopySourceForLinux);
}

int CopySourcesForRealTime(BatchJob& job) {
    return CopySourcesOfList(job, CopySourceForRealTime);
}

}  // namespace kelvora
