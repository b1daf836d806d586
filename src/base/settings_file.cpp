/*
 * Loads settings text as lines and finds a value on the line after its key. Open and SetText fill
 * lines_ and leave the search to Values, which repeats it at each lookup; the sequential forms go
 * on to build entries_ once, and sequential_ tells Values which of the two to use. Value takes the
 * last match, and the typed getters pass it through the number parsers, leaving the caller's
 * variable alone when the key is absent.
 */
#include "base/settings_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/sys/line_reader.h"

namespace kelvora {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

}  // namespace

int ParseInt(std::string_view text) {
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Stopping once past INT_MAX + 1 keeps value from overflowing however many digits follow,
        // yet lets "-2147483648" through exactly; "2147483648" is held at INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double ParseDouble(std::string_view text) {
    text = SkipBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value unchanged here, so the direction is read from the text: a '-' right
    // after the exponent letter means too small. "1e-999" gives 0 and "-1e999" gives -HUGE_VAL.
    if (result.ec == std::errc::result_out_of_range) {
        // Like strtod: overflow gives the largest value with its sign, underflow 0.
        bool negative = !text.empty() && text.front() == '-';
        size_t e = text.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        if (tiny) return 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return result.ec == std::errc() ? value : 0.0;
}

bool SettingsFile::Open(const std::string& path, CommentMode mode) {
    // The old content goes before the file is tried, so after a failed Open the getters find no
    // key and the caller's values stay.
    lines_.clear();
    mode_ = mode;
    sequential_ = false;
    entries_.clear();
    sys::LineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    while (in.ReadLine(line)) lines_.push_back(line);
    return true;
}

void SettingsFile::SetText(std::string_view text, CommentMode mode) {
    lines_.clear();
    mode_ = mode;
    sequential_ = false;
    entries_.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        sys::StripLineEnd(line);
        lines_.push_back(line);
        start = end + 1;
    }
}

bool SettingsFile::OpenSequential(const std::string& path,
                                  const std::vector<std::string_view>& keys) {
    if (!Open(path)) return false;
    ReadSequentially(keys);
    return true;
}

void SettingsFile::SetTextSequential(std::string_view text,
                                     const std::vector<std::string_view>& keys) {
    SetText(text);
    ReadSequentially(keys);
}

void SettingsFile::ReadSequentially(const std::vector<std::string_view>& keys) {
    // Long lines count in pieces, as a fixed line buffer reads them.
    std::vector<std::string> pieces;
    for (const std::string& line : lines_) {
        // Besides saving the split, this branch keeps empty lines, for which the loop below would
        // add no piece. A line of 2500 characters becomes pieces of 1023, 1023 and 454, and a
        // later piece can itself match a key.
        if (line.size() <= kSequentialLineWidth) {
            pieces.push_back(line);
            continue;
        }
        for (size_t at = 0; at < line.size(); at += kSequentialLineWidth)
            pieces.push_back(line.substr(at, kSequentialLineWidth));
    }
    lines_ = std::move(pieces);
    sequential_ = true;
    entries_.clear();
    for (size_t i = 0; i < lines_.size(); ++i) {
        for (std::string_view key : keys) {
            // The first key in the list that begins the line wins, so where one key is the start
            // of another, the longer one must come first.
            if (key.empty() || lines_[i].compare(0, key.size(), key) != 0) continue;
            // The entry holds a view of the caller's key text, not a copy, so that text must
            // outlive the entries.
            if (i + 1 < lines_.size()) entries_.push_back({key, lines_[i + 1]});
            ++i;  // the value line is taken, never read as a key
            break;
        }
    }
}

std::vector<std::string> SettingsFile::Values(std::string_view key) const {
    std::vector<std::string> values;
    if (key.empty()) return values;
    // Sequential entries are compared with the whole key, while the search below takes a line that
    // merely begins with it.
    if (sequential_) {
        for (const Entry& e : entries_) {
            if (e.key == key) values.push_back(e.value);
        }
        return values;
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].compare(0, key.size(), key) != 0) continue;
        size_t v = i + 1;
        // An empty line ends the skipping and is itself the value. In this mode a value cannot
        // begin with '#', as it would be passed over.
        if (mode_ == kSkipComments) {
            while (v < lines_.size() && !lines_[v].empty() && lines_[v][0] == '#') ++v;
        }
        // Nothing but comments followed the key, so it adds no value and an earlier occurrence
        // still counts.
        if (v >= lines_.size()) break;
        values.push_back(lines_[v]);
        i = v;  // the value line is taken, never read as a key
    }
    return values;
}

void SettingDefaultOutsideItsRange() {
    std::fputs("a settings table entry has its default outside its own range\n", stderr);
    std::abort();
}

int TruncateToInt(double value) {
    // Casting NaN or a value outside the int range is undefined, so these tests must come before
    // the cast.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT_MAX;
    if (value <= -2147483648.0) return INT_MIN;
    return static_cast<int>(value);
}

short ParseInt16(std::string_view text) {
    // ParseInt saturates first and the wrap follows: "40000" gives -25536, and "3000000000"
    // becomes INT_MAX, whose low 16 bits read as -1.
    return static_cast<int16_t>(ParseInt(text));
}

short ParseRealInt16(std::string_view text) {
    return static_cast<int16_t>(TruncateToInt(ParseDouble(text)));
}

std::optional<std::string> SettingsFile::Value(std::string_view key) const {
    std::vector<std::string> values = Values(key);
    if (values.empty()) return std::nullopt;
    return values.back();
}

bool SettingsFile::GetString(std::string_view key, std::string& out) const {
    auto v = Value(key);
    if (!v) return false;
    out = *v;
    return true;
}

bool SettingsFile::GetInt(std::string_view key, int& out) const {
    auto v = Value(key);
    if (!v) return false;
    out = ParseInt(*v);
    return true;
}

bool SettingsFile::GetDouble(std::string_view key, double& out) const {
    auto v = Value(key);
    if (!v) return false;
    out = ParseDouble(*v);
    return true;
}

bool SettingsFile::GetFloat(std::string_view key, float& out) const {
    auto v = Value(key);
    if (!v) return false;
    out = static_cast<float>(ParseDouble(*v));
    return true;
}

bool SettingsFile::GetInt16(std::string_view key, int& out) const {
    auto v = Value(key);
    if (!v) return false;
    out = ParseInt16(*v);
    return true;
}

bool SettingsFile::GetTruncated(std::string_view key, double scale, int& out) const {
    double v = 0.0;
    if (!GetDouble(key, v)) return false;
    // Scaling before truncating keeps the fraction: "0.25" with a scale of 1000 gives 250, not 0.
    out = TruncateToInt(v * scale);
    return true;
}

bool SettingsFile::GetSwitch(std::string_view key, short& out) const {
    int v = 0;
    if (!GetTruncated(key, 1.0, v)) return false;
    // The value is already truncated, so "0.9" is off, as are negative numbers and text that is no
    // number.
    out = v < 1 ? 0 : 1;
    return true;
}

bool SettingsFile::GetClamped(std::string_view key, int low, int high, short& out) const {
    int v = 0;
    if (!GetInt16(key, v)) return false;
    // The 16-bit wrap happens before the clamp: with limits 0 and 100, "70000" arrives as 4464 and
    // gives 100, but "40000" arrives as -25536 and gives 0. low must not exceed high, as
    // std::clamp requires.
    out = static_cast<short>(std::clamp(v, low, high));
    return true;
}

}  // namespace kelvora
