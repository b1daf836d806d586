// Reader of the program's settings files. A setting is a line that begins with a
// bracketed key, such as "[NFFT]", followed by its value on the next line. A key
// matches any line that begins with the key's text. Lines with other keys are
// ignored and the last occurrence of a key wins. Some files allow "#" comment
// lines between a key and its value.
//
// Each configuration reader sets its record's defaults, opens the file, reads the
// keys it knows, then clamps out-of-range values:
//
//   SettingsFile file;
//   if (!file.Open(path, SettingsFile::kSkipComments)) return -1;   // defaults stay
//   file.GetInt("[NFFT]", options.nfft);
//   file.GetDouble("[alpha]", options.alpha);
//
// Numbers are parsed in the C locale whatever the user's locale. A value that is
// not a number reads as 0, as the C conversion functions do.
#pragma once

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

class SettingsFile {
  public:
    enum CommentMode { kTakeNextLine, kSkipComments };

    // Reads the whole file; false when it cannot be opened (the caller keeps its defaults).
    bool Open(const std::string& path, CommentMode mode = kTakeNextLine);

    // Uses text already in memory (for tests and for settings embedded in other files).
    void SetText(std::string_view text, CommentMode mode = kTakeNextLine);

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

    // Every value of `key` in file order (for keys that may repeat, such as lists).
    std::vector<std::string> Values(std::string_view key) const;

    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    CommentMode mode_ = kTakeNextLine;
};

}  // namespace kelvora
