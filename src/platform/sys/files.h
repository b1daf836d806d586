// File and folder operations.
#pragma once

#include <string>
#include <vector>

namespace kelvora::sys {

bool FileExists(const std::string& path);      // a file or folder of that name exists
bool IsRegularFile(const std::string& path);   // exists and is a regular file (not a folder)
bool IsDirectory(const std::string& path);

// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateFolder(const std::string& path);

// Deletes a file; true when it is gone afterwards.
bool DeleteFile(const std::string& path);

// Copies a file, replacing the target when `overwrite` is set.
bool CopyFile(const std::string& from, const std::string& to, bool overwrite = true);

// Renames a file; fails (false) when the target exists.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Renames a file over an existing target (atomic on one file system).
bool RenameReplace(const std::string& from, const std::string& to);

// True when both paths name one existing file (also through links or another
// spelling of the path).
bool SameFile(const std::string& a, const std::string& b);

// The size of a regular file in bytes, or -1.
long long FileSize(const std::string& path);

// Names (not paths) of the entries of a folder that match a wildcard pattern with
// "*" and "?", sorted. The pattern may carry the folder: "dir/*.wav". Matching
// ignores case when `ignoreCase` is set, as Windows listings do.
std::vector<std::string> ListWildcard(const std::string& pattern, bool ignoreCase = true);

// True when `name` matches the wildcard pattern.
bool WildcardMatch(const std::string& pattern, const std::string& name, bool ignoreCase = true);

}  // namespace kelvora::sys
