/*
 * Wraps std::filesystem and stdio so that failures come back as false, -1 or a text: the
 * filesystem calls that touch the disk are given an error_code instead of throwing. A save goes
 * through a temporary file beside its target: Open creates it, the caller writes to the stream,
 * and Commit either renames it into place or removes it. ListWildcard cuts its pattern up with the
 * path helpers and tests each entry with WildcardMatch.
 */
#include "platform/sys/files.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/sys/paths.h"

namespace fs = std::filesystem;

namespace kelvora::sys {

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool CreateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Judged by a fresh look rather than by ec, so a folder that was already there counts as
    // success and a regular file of that name as failure.
    return IsDirectory(path);
}

bool DeleteFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    return !FileExists(path);
}

bool CopyFile(const std::string& from, const std::string& to, bool overwrite) {
    std::error_code ec;
    auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
    return fs::copy_file(from, to, options, ec) && !ec;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (FileExists(to)) return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

bool RenameReplace(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

bool ReplacingFile::Open(const std::string& path) {
    // Reopening drops an uncommitted save first, so that its stream and temporary file are not
    // left behind.
    Discard();
    // The process id and a counter keep temporary names of parallel saves apart;
    // "x" refuses to reuse a name that exists.
    static std::atomic<unsigned> counter{0};
    path_ = path;
    temp_ = path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    stream_ = std::fopen(temp_.c_str(), "wbx");
    if (stream_ == nullptr) {
        temp_.clear();
        return false;
    }
    struct stat old;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 gives
    // 0644. Without an old file the mode set by fopen stays.
    if (::stat(path.c_str(), &old) == 0) ::fchmod(::fileno(stream_), old.st_mode & 07777);
    return true;
}

bool ReplacingFile::Commit(bool written) {
    if (stream_ == nullptr) return false;
    bool ok = written && std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    // fclose stands left of && so that the stream is closed even after a failed write. Closing can
    // itself report a write error, so it must come before the rename.
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    if (ok) ok = RenameReplace(temp_, path_);
    if (!ok) DeleteFile(temp_);
    temp_.clear();
    return ok;
}

void ReplacingFile::Discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    // Commit clears temp_, so the destructor's call finds nothing to delete after a finished save.
    if (!temp_.empty()) DeleteFile(temp_);
    temp_.clear();
}

std::string RegularFileProblem(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec) return ec.message();
    if (fs::is_directory(st)) return std::make_error_code(std::errc::is_a_directory).message();
    if (!fs::is_regular_file(st)) return "not a regular file";
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

long long FileSize(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return -1;
    auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(size);
}

bool WildcardMatch(const std::string& pattern, const std::string& name, bool ignoreCase) {
    int flags = ignoreCase ? FNM_CASEFOLD : 0;
    // No FNM_PERIOD here, so "*" also matches names that start with a dot.
    return ::fnmatch(pattern.c_str(), name.c_str(), flags) == 0;
}

std::vector<std::string> ListWildcard(const std::string& pattern, bool ignoreCase) {
    PathParts parts = SplitPath(pattern);
    std::string folder = parts.folder.empty() ? std::string(".") : ToNativeSeparators(parts.folder);
    std::string namePattern = FileNameOf(pattern);
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty list; an error on the way ends the
    // listing with the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (WildcardMatch(namePattern, name, ignoreCase)) names.push_back(name);
    }
    // The system returns entries in no fixed order. The sort compares bytes even when matching
    // ignores case, so "B.wav" comes before "a.wav".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelvora::sys
