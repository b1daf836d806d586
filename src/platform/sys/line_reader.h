// Line input for text files written on Windows or Linux: each line is returned
// without its "\r\n" or "\n".
//
//   LineReader in;
//   if (!in.Open(path)) return -1;
//   std::string line;
//   while (in.ReadLine(line)) { ... }
#pragma once

#include <cstdio>
#include <string>

namespace kelvora::sys {

// Removes one trailing "\n" and any "\r" before it.
void StripLineEnd(std::string& line);

class LineReader {
  public:
    LineReader() = default;
    explicit LineReader(const std::string& path) { Open(path); }
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens a file for reading; false when it cannot be opened or is not a regular file.
    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    void Close();

    // Reads the next line into `line` without its line end; false at the end of the file.
    // A last line without a line end is still returned.
    bool ReadLine(std::string& line);

  private:
    std::FILE* file_ = nullptr;
};

}  // namespace kelvora::sys
