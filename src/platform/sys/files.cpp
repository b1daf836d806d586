#include "platform/sys/files.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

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
    return ::fnmatch(pattern.c_str(), name.c_str(), flags) == 0;
}

std::vector<std::string> ListWildcard(const std::string& pattern, bool ignoreCase) {
    PathParts parts = SplitPath(pattern);
    std::string folder = parts.folder.empty() ? std::string(".") : ToNativeSeparators(parts.folder);
    std::string namePattern = FileNameOf(pattern);
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (WildcardMatch(namePattern, name, ignoreCase)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelvora::sys
