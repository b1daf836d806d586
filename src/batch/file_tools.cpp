#include "batch/file_tools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "base/c_file.h"
#include "batch/batch_lists.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// The channel number starts at this character of a listed path, and is at
// most this many characters long.
constexpr size_t kChannelNumberAt = 6;
constexpr size_t kChannelNumberMax = 7;

// Source files are read in lines of at most this many characters; a longer
// line goes on as lines of its own.
constexpr size_t kSourceLineMax = 1023;
// Each line of a source list holds at most this many characters.
constexpr size_t kSourceListLineMax = 511;

constexpr char kMessageBoxCall[] = "AfxMessageBox(";
constexpr char kStderrPrint[] = "fprintf(stderr,";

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

constexpr DroppedBlocks kLinuxBlocks = {"// -- Remove Start", "// -- Remove End", nullptr, nullptr,
                                        "linux/"};
constexpr DroppedBlocks kRealTimeBlocks = {"// -- RT Remove Start", "// -- RT Remove End",
                                           "// -- Remove Start", "// -- Remove End", "realtime/"};

// Writes a line with every message box call turned into a print on stderr.
void WriteWithoutMessageBoxes(std::FILE* out, std::string_view line) {
    const size_t callLength = std::strlen(kMessageBoxCall);
    for (size_t at = 0; at < line.size();) {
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
    CFile in(std::fopen(source.c_str(), "rb"));
    if (!in) return -1;
    const std::string target = workFolder + blocks.targetFolder + sys::FileNameOf(source);
    CFile out(std::fopen(target.c_str(), "wb"));
    if (!out) return -2;
    char buffer[kSourceLineMax + 1];
    bool dropping = false;
    while (std::fgets(buffer, sizeof buffer, in.get()) != nullptr) {
        const std::string_view line(buffer);
        if (dropping) {
            if (StartsWith(line, blocks.end)) dropping = false;
            continue;
        }
        if (StartsWith(line, blocks.start)) {
            dropping = true;
            continue;
        }
        if (blocks.markerStart != nullptr &&
            (StartsWith(line, blocks.markerStart) || StartsWith(line, blocks.markerEnd))) {
            continue;
        }
        WriteWithoutMessageBoxes(out.get(), line);
    }
    return 0;
}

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
        copy(sources[i], "");
    }
    return 0;
}

}  // namespace

std::string CopyListFolder(std::string_view line) {
    std::string folder = sys::ToNativeSeparators(TextBeforeTab(line));
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

int CopyRenameFromList(BatchJob& job, int pauseMs) {
    std::vector<std::string> lines;
    if (!ReadListLines(job.list, lines)) return -1;
    if (lines.size() < 2) return 0;
    const std::string from = CopyListFolder(lines[0]);
    const std::string to = CopyListFolder(lines[1]);
    const size_t rows = lines.size() - 2;
    for (size_t i = 0; i < rows; ++i) {
        ReportEntry(job, i + 1, rows);
        const std::string& row = lines[i + 2];
        std::istringstream names(row);
        std::string oldName, newName;
        if (!(names >> oldName >> newName)) continue;
        if (!sys::CopyFile(from + oldName, to + newName, true)) {
            std::fprintf(stderr, "[copy list] cannot copy %s to %s\n", (from + oldName).c_str(),
                         (to + newName).c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return 0;
}

std::string ChannelNamePrefix(std::string_view listPath) {
    std::string folder = ListFolder(listPath);
    if (!folder.empty()) folder.pop_back();  // the separator after the folder's name
    const size_t cut = folder.rfind('_');
    if (cut == std::string::npos) return "";
    const std::string_view head = std::string_view(folder).substr(0, cut);
    const size_t separator = head.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? head : head.substr(separator + 1));
}

std::string ChannelFileName(std::string_view prefix, std::string_view path) {
    if (path.size() <= kChannelNumberAt) return "";
    size_t end = path.find_first_of(".-", kChannelNumberAt);
    if (end == std::string_view::npos) end = path.size();
    const std::string digits(
        path.substr(kChannelNumberAt, std::min(end - kChannelNumberAt, kChannelNumberMax)));
    const int number = std::atoi(digits.c_str());
    char channel[16];
    std::snprintf(channel, sizeof channel, "-c%02d", number + 1);
    return ListFolder(path) + std::string(prefix) + channel + std::string(path.substr(end));
}

int RenameFromList(BatchJob& job) {
    std::vector<std::string> paths;
    if (!ReadListLines(job.list, paths)) return -1;
    const std::string prefix = ChannelNamePrefix(job.list);
    if (prefix.empty()) {
        std::fprintf(stderr, "[rename list] the folder of %s holds no '_'; nothing renamed\n",
                     job.list.c_str());
        return 0;
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        ReportEntry(job, i + 1, paths.size());
        const std::string& path = paths[i];
        const std::string renamed = ChannelFileName(prefix, path);
        if (renamed.empty()) {
            std::fprintf(stderr, "[rename list] %s is too short to rename\n", path.c_str());
            continue;
        }
        // Never over an existing file; a missing source is skipped without a word.
        if (!sys::RenameNoReplace(path, renamed) && sys::FileExists(renamed)) {
            std::fprintf(stderr, "[rename list] %s exists; %s not renamed\n", renamed.c_str(),
                         path.c_str());
        }
    }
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
