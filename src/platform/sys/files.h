// File and folder operations.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kelvora::sys {

bool FileExists(const std::string& path);     // a file or folder of that name exists
bool IsRegularFile(const std::string& path);  // exists and is a regular file (not a folder)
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

// A new version of a file, written under a temporary name in the target's
// folder and renamed over the target only by Commit, so that a failed save
// never destroys the previous file. The new file takes the permission bits of
// the one it replaces; destroying it uncommitted deletes the temporary file.
//
//   sys::ReplacingFile out;
//   if (!out.Open(path)) return 1;                    // no such folder, no rights
//   bool written = std::fwrite(bytes, 1, n, out.Stream()) == n;
//   if (!out.Commit(written)) return 1;              // `path` keeps its old bytes
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { Discard(); }

    // Creates the temporary file beside `path`; false when it cannot be made.
    bool Open(const std::string& path);
    // The temporary file's stream while open, else null.
    std::FILE* Stream() const { return stream_; }
    // Flushes and closes the temporary file and renames it over the target.
    // False, with the temporary file deleted and the target as it was, when
    // `written` is false (the caller's writes failed) or any step fails.
    bool Commit(bool written = true);
    // Closes and deletes the temporary file; the target stays as it was.
    void Discard();

  private:
    std::string path_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
};

// Why `path` cannot be read as a regular file: empty when it is one, else the
// system's reason ("No such file or directory", "Is a directory", ...) or
// "not a regular file".
std::string RegularFileProblem(const std::string& path);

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
