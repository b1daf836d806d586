// The JSON-like job lists of the batch separation and the batch inter-channel
// suppression: one key and its value per line, the key being the line's first
// word exactly (quotes and colon included), the value following on the line:
//
//   "in_dir": "/data/rec/"
//   "azimuth": [30, -60]
//   "wav": "20240101-101010-000-c01.wav"
//   "wav": ["a-c01.wav", "a-c02.wav", "a-c03.wav"]
//
//   JobListReader list;
//   if (!list.Open(path)) return -1;
//   JobLine line;
//   while (list.Next(line)) {
//       if (line.key == "\"in_dir\":") inDir = JobFolder(QuotedValue(line, kJobNameMax));
//       ...
//   }
//
// Lines are read up to 1023 characters (the rest of a longer line is dropped);
// empty lines and lines beginning with "#" are skipped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/sys/line_reader.h"

namespace kelvora {

constexpr size_t kJobLineMax = 1023;  // characters of a list line
constexpr size_t kJobNameMax = 127;   // characters of a quoted value or a wave name
constexpr size_t kJobItemMax = 255;   // characters of a list's number item

// One line of a job list: its first word and the whole line.
struct JobLine {
    std::string key;
    std::string text;
    size_t valueFrom = 0;  // position after the key
};

class JobListReader {
  public:
    bool Open(const std::string& path) { return in_.Open(path); }
    // The next line that is neither empty nor a comment; false at the end.
    bool Next(JobLine& line);

  private:
    sys::LineReader in_;
};

// The text after the first double quote at or after the key, up to the next
// double quote, tab or end of line, cut at `limit` characters; "" without a quote.
std::string QuotedValue(const JobLine& line, size_t limit);

// The items after the first "[" at or after the key, separated by spaces, tabs
// or commas and ending at "]", each cut at `limit` characters.
std::vector<std::string> ListItems(const JobLine& line, size_t limit = kJobItemMax);

// The numbers of ListItems, each converted, multiplied by `scale` and truncated
// towards zero; kept within -32768 .. 32767 (they are 16-bit fields).
std::vector<int> ScaledNumbers(const JobLine& line, double scale);

// The quoted names of a list ["a.wav", "b.wav"], each cut at `limit` characters.
std::vector<std::string> QuotedItems(const JobLine& line, size_t limit);

// A folder value with "/" appended unless it ends in "/" or "\".
std::string JobFolder(const std::string& value);

// One line on standard error: the key's surplus values were ignored.
void WarnSurplus(const char* who, const std::string& key, size_t kept);

// Keeps the first `count` entries of `values`; when there were more, one line on
// standard error names the key and the count kept.
template <typename T>
void KeepFirst(std::vector<T>& values, size_t count, const char* who, const std::string& key) {
    if (values.size() <= count) return;
    values.resize(count);
    WarnSurplus(who, key, count);
}

}  // namespace kelvora
