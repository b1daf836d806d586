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
    static const std::filesystem::path& Path() {
        static TempRoot root;
        return root.path_;
    }

  private:
    TempRoot() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvora-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder from " + pattern);
        path_ = pattern;
    }
    ~TempRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path path_;
};

class TempFolder {
  public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = (TempRoot::Path() / std::to_string(counter++)).string();
        std::filesystem::create_directories(path_);
        path_ += "/";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing "/".
    const std::string& Path() const { return path_; }

    // path + name
    std::string operator/(std::string_view name) const { return path_ + std::string(name); }

    // Writes bytes to a file in the folder (creating subfolders) and returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        std::string file = *this / name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    // Reads a whole file as bytes ("" when missing).
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::string path_;
};

}  // namespace kelvora::testing
