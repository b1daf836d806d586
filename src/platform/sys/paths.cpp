/*
 * Takes paths apart and joins them as text, accepting both separators; only AbsoluteFolder asks
 * the system, for the working folder. SplitPath and FileNameOf cut where LastSeparator points.
 * Folder names built here end with a separator unless empty, so a file name can be appended
 * directly.
 */
#include "platform/sys/paths.h"

#include <filesystem>
#include <system_error>

namespace kelvora::sys {

namespace {

// Index of the last separator, or npos.
size_t LastSeparator(std::string_view path) {
    // i stays one above the index it tests, because an unsigned index could not go below 0 to end
    // the loop.
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

}  // namespace

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    size_t sep = LastSeparator(path);
    std::string_view name = path;
    if (sep != std::string_view::npos) {
        parts.folder = std::string(path.substr(0, sep + 1));
        name = path.substr(sep + 1);
    }
    // Searches the file name only, from its end: "f.tar.gz" gives base "f.tar" and ext "gz", while
    // ".profile" gives an empty base and ext "profile".
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        parts.base = std::string(name);
    } else {
        parts.base = std::string(name.substr(0, dot));
        parts.ext = std::string(name.substr(dot + 1));
    }
    return parts;
}

std::string FileNameOf(std::string_view path) {
    size_t sep = LastSeparator(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
    // The empty folder has returned above, so back() is valid. "a/" and "/b" give "a/b".
    if (!IsSeparator(out.back())) out += '/';
    out += name;
    return out;
}

std::string ToNativeSeparators(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

std::string WithTrailingSeparator(std::string_view folder) {
    std::string out(folder);
    if (!out.empty() && !IsSeparator(out.back())) out += '/';
    return out;
}

std::string AbsoluteFolder(std::string_view folder) {
    std::error_code error;
    const std::filesystem::path base =
        folder.empty() ? std::filesystem::path(".") : std::filesystem::path(std::string(folder));
    const std::filesystem::path absolute = std::filesystem::absolute(base, error);
    if (error) return WithTrailingSeparator(folder);
    // Normalising works on the text alone and does not resolve links: "/a/./b/../c" gives "/a/c/".
    return WithTrailingSeparator(absolute.lexically_normal().string());
}

std::string ParentFolder(std::string_view folder) {
    size_t end = folder.size();
    while (end > 0 && IsSeparator(folder[end - 1])) --end;
    if (end == 0) return folder.empty() ? "../" : std::string(folder);  // here, or the root
    // For "a/b/c/" end is 5 and cut stops at 4, just after a separator, so last is "c" and the
    // result "a/b/".
    size_t cut = end;
    while (cut > 0 && !IsSeparator(folder[cut - 1])) --cut;
    const std::string_view last = folder.substr(cut, end - cut);
    // "." and ".." cannot be cut away.
    if (last == "." || last == "..") return std::string(folder.substr(0, end)) + "/../";
    return cut == 0 ? std::string("./") : std::string(folder.substr(0, cut));
}

}  // namespace kelvora::sys
