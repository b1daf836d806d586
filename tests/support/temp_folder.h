// A temporary folder for one test, removed with everything in it when the test ends.
//
//   TempFolder tmp;
//   std::string path = tmp.Write("a.txt", "[NFFT]\n512\n");
//
// Every folder of a test process lies in one private folder that the process
// makes with mkdtemp under the system's temporary directory ($TMPDIR, else
// /tmp) and removes at exit, so tests never depend on where the checkout or the
// build folder lies, and processes that run side by side never meet.
#pragma once

// Kept for the tests that use them through this header.
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvora::testing {

// The process's private folder, made on first use.
class TempRoot {
  public:
    static const std::filesystem::path& Path();

  private:
    TempRoot();
    ~TempRoot();
    std::filesystem::path path_;
};

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing "/".
    const std::string& Path() const { return path_; }

    // path + name
    std::string operator/(std::string_view name) const { return path_ + std::string(name); }

    // Writes bytes to a file in the folder (creating subfolders) and returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const;

    // Reads a whole file as bytes ("" when missing).
    static std::string Read(const std::string& file);

  private:
    std::string path_;
};

}  // namespace kelvora::testing
