/*
 * Reads a job list line by line and extracts the values of each line. JobListReader::Next fills a
 * JobLine, and the value functions then search its text from valueFrom on, behind the key, so
 * quotes around the key are not taken for those of a value. A missing opening mark gives an empty
 * result, not an error.
 */
#include "array/jobs/job_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvora {

namespace {

bool IsItemSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
}

// Position after the first `mark` at or after the key, or npos.
size_t After(const JobLine& line, char mark) {
    const size_t at = line.text.find(mark, line.valueFrom);
    return at == std::string::npos ? at : at + 1;
}

}  // namespace

bool JobListReader::Next(JobLine& line) {
    std::string text;
    while (in_.ReadLine(text)) {
        if (text.size() > kJobLineMax) text.resize(kJobLineMax);
        if (text.empty() || text[0] == '#') continue;
        const size_t from = text.find_first_not_of(" \t");
        if (from == std::string::npos) continue;
        const size_t to = std::min(text.find_first_of(" \t", from), text.size());
        // The key runs to the first blank and keeps its punctuation: a line starting with "gain":
        // yields the key with both quotes and the colon.
        line.key = text.substr(from, to - from);
        line.valueFrom = to;
        line.text = std::move(text);
        return true;
    }
    return false;
}

std::string QuotedValue(const JobLine& line, size_t limit) {
    const size_t from = After(line, '"');
    if (from == std::string::npos) return {};
    // Without a closing quote the value ends at a tab, a newline or the end of the line.
    const size_t to = std::min(line.text.find_first_of("\"\t\n", from), line.text.size());
    return line.text.substr(from, std::min(to - from, limit));
}

std::vector<std::string> ListItems(const JobLine& line, size_t limit) {
    std::vector<std::string> items;
    size_t p = After(line, '[');
    if (p == std::string::npos) return items;
    const std::string& t = line.text;
    while (p < t.size() && t[p] != ']') {
        if (IsItemSeparator(t[p])) {
            ++p;
            continue;
        }
        const size_t from = p;
        while (p < t.size() && t[p] != ']' && !IsItemSeparator(t[p])) ++p;
        // Overlong items are shortened to limit characters, not dropped; quotes stay part of an
        // item.
        items.push_back(t.substr(from, std::min(p - from, limit)));
    }
    return items;
}

std::vector<int> ScaledNumbers(const JobLine& line, double scale) {
    std::vector<int> values;
    for (const std::string& item : ListItems(line)) {
        // Truncates toward zero, then limits to the 16-bit range before the cast: 1.5 at scale 100
        // gives 150, 40000 at scale 1 gives 32767. Text that is no number counts as 0.
        const double v = std::trunc(std::atof(item.c_str()) * scale);
        values.push_back(static_cast<int>(std::clamp(v, -32768.0, 32767.0)));
    }
    return values;
}

std::vector<std::string> QuotedItems(const JobLine& line, size_t limit) {
    std::vector<std::string> names;
    size_t p = After(line, '[');
    if (p == std::string::npos) return names;
    const std::string& t = line.text;
    while (p < t.size() && t[p] != ']') {
        if (t[p] != '"') {
            ++p;
            continue;
        }
        const size_t from = p + 1;
        const size_t to = std::min(t.find_first_of("\"\t\n", from), t.size());
        names.push_back(t.substr(from, std::min(to - from, limit)));
        // Steps over the closing quote, which would otherwise open the next name. Since the scan
        // jumps from quote to quote, a blank, comma or ] inside a name does not end it.
        p = to + 1;
    }
    return names;
}

std::string JobFolder(const std::string& value) {
    if (!value.empty() && (value.back() == '/' || value.back() == '\\')) return value;
    return value + "/";
}

void WarnSurplus(const char* who, const std::string& key, size_t kept) {
    std::fprintf(stderr, "[%s] %s holds more than %zu values; the others are ignored\n", who,
                 key.c_str(), kept);
}

}  // namespace kelvora
