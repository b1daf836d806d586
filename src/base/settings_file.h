// Reader of the program's settings files. A setting is a line that begins with a
// bracketed key, such as "[NFFT]", followed by its value on the next line. A key
// matches any line that begins with the key's text. Lines with other keys are
// ignored and the last occurrence of a key wins. Some files allow "#" comment
// lines between a key and its value.
//
// Each settings file has one table of Setting entries (key, default, range)
// beside the record it fills; the record's fields start from the table's
// defaults. Its reader restores the defaults, opens the file, reads the keys
// it knows, then brings out-of-range values back by the table's limits:
//
//   o.nfft = kTable.nfft.defaultValue;
//   SettingsFile file;
//   if (!file.Open(path, SettingsFile::kSkipComments)) return -1;   // defaults stay
//   if (file.GetInt(kTable.nfft.key, o.nfft)) o.nfft = kTable.nfft.Held(o.nfft);
//
// Numbers are parsed in the C locale whatever the user's locale. A value that is
// not a number reads as 0, as the C conversion functions do.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// atoi-like: skips leading blanks, reads an optional sign and digits; 0 when there are none.
// The result saturates at the int range.
int ParseInt(std::string_view text);

// atof-like in the C locale: skips leading blanks and an optional "+"; 0 when no number.
double ParseDouble(std::string_view text);

// Truncation toward zero, held inside the int range (NaN gives 0).
int TruncateToInt(double value);

// The low 16 bits of ParseInt, as a 16-bit field receives an integer setting.
short ParseInt16(std::string_view text);

// The low 16 bits of the integer part of a real number.
short ParseRealInt16(std::string_view text);

// Stops the build of a constant settings table whose entry has a default
// outside its own range (it is no constant expression); aborts when such an
// entry is built while the program runs.
void SettingDefaultOutsideItsRange();

// Marks a table entry whose default is a special value outside the range the
// file may give (such as "estimate it from the signal").
struct SpecialDefault {};
inline constexpr SpecialDefault kSpecialDefault;

// The smallest value above zero: a range that starts there takes every
// positive value and refuses 0 (and, for reals, not-a-number).
template <class T>
inline constexpr T kAboveZero = std::numeric_limits<T>::is_integer
                                    ? T{1}
                                    : std::numeric_limits<T>::denorm_min();

// One key of a settings file: its text, the value its field holds when the
// file does not give it, and the range [low, high] of values it accepts, in
// the field's unit. What becomes of a value outside the range is the key's
// own rule, written in its reader with these limits: held at the nearer limit
// (Held), replaced by the default (OrDefault, DefaultIfBelow), or left unread.
// The limits of a range open at that end: the type's extremes, infinity for reals.
template <class T>
inline constexpr T kNoLowLimit = std::numeric_limits<T>::has_infinity
                                     ? -std::numeric_limits<T>::infinity()
                                     : std::numeric_limits<T>::lowest();
template <class T>
inline constexpr T kNoHighLimit = std::numeric_limits<T>::has_infinity
                                      ? std::numeric_limits<T>::infinity()
                                      : std::numeric_limits<T>::max();

template <class T>
struct Setting {
    std::string_view key;
    T defaultValue;
    T low;
    T high;

    constexpr Setting(std::string_view k, T initial, T lowest = kNoLowLimit<T>,
                      T highest = kNoHighLimit<T>)
        : key(k), defaultValue(initial), low(lowest), high(highest) {
        if (!Accepts(initial)) SettingDefaultOutsideItsRange();
    }
    constexpr Setting(std::string_view k, T special, T lowest, T highest, SpecialDefault)
        : key(k), defaultValue(special), low(lowest), high(highest) {
        if (Accepts(special) || highest < lowest) SettingDefaultOutsideItsRange();
    }

    // Inside the range; false for not-a-number.
    constexpr bool Accepts(T v) const { return low <= v && v <= high; }
    // The nearer limit for a value outside the range; not-a-number stays.
    constexpr T Held(T v) const { return v < low ? low : (v > high ? high : v); }
    // The default for a value outside the range (and for not-a-number).
    constexpr T OrDefault(T v) const { return Accepts(v) ? v : defaultValue; }
    // The default for a value below the range, the highest for one above it.
    constexpr T DefaultIfBelow(T v) const { return v < low ? defaultValue : Held(v); }
};

class SettingsFile {
  public:
    enum CommentMode { kTakeNextLine, kSkipComments };

    // Reads the whole file; false when it cannot be opened (the caller keeps its defaults).
    bool Open(const std::string& path, CommentMode mode = kTakeNextLine);

    // Uses text already in memory (for tests and for settings embedded in other files).
    void SetText(std::string_view text, CommentMode mode = kTakeNextLine);

    // Sequential reading, for files whose reader knows every key: the lines
    // are read once in order; a line that begins with one of `keys` takes the
    // very next line as its value whatever it holds, and reading resumes
    // after that value line, so a value line is never read as a key. A key
    // on the last line has no value. Lines longer than kSequentialLineWidth
    // characters count as several lines of that width. Entries() lists the
    // keys found with their values in file order; Value and the Get
    // functions then give the last value of a key.
    static constexpr size_t kSequentialLineWidth = 1023;
    struct Entry {
        std::string_view key;  // one of the keys given
        std::string value;
    };
    bool OpenSequential(const std::string& path, const std::vector<std::string_view>& keys);
    void SetTextSequential(std::string_view text, const std::vector<std::string_view>& keys);
    const std::vector<Entry>& Entries() const { return entries_; }

    // The value line of the last occurrence of `key`, or nothing.
    std::optional<std::string> Value(std::string_view key) const;

    // Each sets `out` only when the key is present; true when it was.
    bool GetString(std::string_view key, std::string& out) const;
    bool GetInt(std::string_view key, int& out) const;
    bool GetDouble(std::string_view key, double& out) const;
    bool GetFloat(std::string_view key, float& out) const;

    // An integer taken as its low 16 bits (see ParseInt16).
    bool GetInt16(std::string_view key, int& out) const;
    // A real number times `scale`, truncated toward zero (see TruncateToInt).
    bool GetTruncated(std::string_view key, double scale, int& out) const;
    // A real number as an on/off switch: below 1 is off (0), otherwise on (1).
    bool GetSwitch(std::string_view key, short& out) const;
    // A 16-bit integer held inside [low, high].
    bool GetClamped(std::string_view key, int low, int high, short& out) const;
    // The same, with the key and limits of a table entry.
    bool GetClamped(const Setting<short>& setting, short& out) const {
        return GetClamped(setting.key, setting.low, setting.high, out);
    }

    // Every value of `key` in file order (for keys that may repeat, such as lists).
    std::vector<std::string> Values(std::string_view key) const;

    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    void ReadSequentially(const std::vector<std::string_view>& keys);

    std::vector<std::string> lines_;
    CommentMode mode_ = kTakeNextLine;
    bool sequential_ = false;
    std::vector<Entry> entries_;
};

// Hands each entry of a sequential reading to the first rule with its key:
// `rules` is an array of {key, apply} with apply(record, value).
template <class Record, class Rule, size_t N>
void ApplyKeyRules(const SettingsFile& file, const Rule (&rules)[N], Record& record) {
    for (const SettingsFile::Entry& entry : file.Entries()) {
        for (const Rule& rule : rules) {
            if (rule.key == entry.key) {
                rule.apply(record, entry.value);
                break;
            }
        }
    }
}

}  // namespace kelvora
