// Path helpers. Paths the program builds use "/"; paths it parses (from files,
// settings or the command line) may use "/" or "\" as separator.
//
//   PathParts p = SplitPath("dir\\sub\\f.raw");   // folder "dir\\sub\\", base "f", ext "raw"
//   std::string out = JoinPath(ProgramDir(), "config/config-sigproc.txt");
#pragma once

#include <string>
#include <string_view>

namespace kelvora::sys {

// True for both separators.
inline bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

struct PathParts {
    std::string folder;  // up to and including the last separator; "" when there is none
    std::string base;    // the file name without its extension
    std::string ext;     // after the last "." of the file name, without the dot; "" when none
};

// Splits a path into folder, base name and extension. A "." inside a folder name
// never starts an extension.
PathParts SplitPath(std::string_view path);

// The file name: everything after the last separator.
std::string FileNameOf(std::string_view path);

// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// Turns every "\" into "/" so that a path read from a Windows-made file opens here.
std::string ToNativeSeparators(std::string_view path);

// The folder above `folder` (a name ending with a separator), ending with "/":
// "a/b/c/" gives "a/b/", "c/" gives "./"; a folder ending in "." or ".." gets
// "../" appended, "" (the working folder) gives "../" and the root stays.
std::string ParentFolder(std::string_view folder);

// A folder name with a trailing "/" (an empty name stays empty).
std::string WithTrailingSeparator(std::string_view folder);

// The folder as an absolute name with a trailing "/", a relative one taken
// from the working folder ("" is the working folder itself).
std::string AbsoluteFolder(std::string_view folder);

}  // namespace kelvora::sys
