/*
 * Gives each TempFolder a numbered subfolder of one root that mkdtemp makes on first use. The root
 * is a function-local static, so normal process exit removes it along with anything left inside.
 * Both destructors pass an error_code, so a failed removal is ignored instead of thrown.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kelvora::testing {

const std::filesystem::path& TempRoot::Path() {
    static TempRoot root;
    return root.path_;
}

TempRoot::TempRoot() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder from " + pattern);
    path_ = pattern;
}

TempRoot::~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    path_ = (TempRoot::Path() / std::to_string(counter++)).string();
    std::filesystem::create_directories(path_);
    // Path() and operator/ rely on this slash.
    path_ += "/";
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
    std::string file = *this / name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::string TempFolder::Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kelvora::testing
