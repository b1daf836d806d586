/*
 * Reads a text file line by line through one stdio stream that LineReader owns. Open closes an
 * earlier stream first, ReadLine fetches a line with getline and trims it with StripLineEnd, and
 * the destructor closes what is still open.
 */
#include "platform/sys/line_reader.h"

#include <sys/types.h>

#include <cstdlib>

#include "platform/sys/files.h"

namespace kelvora::sys {

void StripLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    while (!line.empty() && line.back() == '\r') line.pop_back();
}

LineReader::~LineReader() {
    Close();
}

bool LineReader::Open(const std::string& path) {
    Close();
    // On Linux fopen can open a folder for reading, so the kind is checked first.
    if (!IsRegularFile(path)) return false;
    file_ = std::fopen(path.c_str(), "rb");
    return file_ != nullptr;
}

void LineReader::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool LineReader::ReadLine(std::string& line) {
    line.clear();
    if (file_ == nullptr) return false;
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t n = ::getline(&buffer, &capacity, file_);
    if (n >= 0) line.assign(buffer, static_cast<size_t>(n));
    // getline may allocate the buffer even when it fails, so it is freed before the result is
    // tested.
    std::free(buffer);
    if (n < 0) return false;
    StripLineEnd(line);
    return true;
}

}  // namespace kelvora::sys
