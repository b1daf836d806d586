/*
 * Common steps for reading label files and writing lists. Readers draw bounded pieces from
 * LinePieces, split them with CellScanner or FindChar, convert times with LabelTimeOf and fill a
 * slot prepared by BeginLabel. Scanning moves by whole Shift_JIS characters, while LinePieces cuts
 * by bytes.
 */
#include "speechfiles/transcript_reader.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/missing_values.h"
#include "base/settings_file.h"
#include "speechfiles/label_text.h"

namespace kelvora {

bool LinePieces::NextLine(std::string& line) {
    if (file_ != nullptr) {
        std::string_view piece;
        if (!file_->ReadPiece(piece)) return false;
        line.assign(piece);
        return true;
    }
    if (text_.empty()) return false;
    size_t end = text_.find('\n');
    line.assign(text_.substr(0, end));
    // A last line without '\n' consumes the remainder, and text ending in '\n' yields no extra
    // empty line.
    text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// With a limit of 127, a 300-byte line comes out as pieces of 127, 127 and 46 bytes over three
// calls.
bool LinePieces::Next(std::string& piece) {
    if (!hasRest_) {
        if (!NextLine(rest_)) return false;
        hasRest_ = true;
    }
    if (rest_.size() <= maxBytes_) {
        piece = std::move(rest_);
        rest_.clear();
        hasRest_ = false;
    } else {
        piece.assign(rest_, 0, maxBytes_);
        rest_.erase(0, maxBytes_);
    }
    return true;
}

void CellScanner::SkipSeparators() {
    while (pos_ < text_.size() && IsSeparator(text_[pos_])) ++pos_;
}

std::string CellScanner::Next(size_t limit) {
    SkipSeparators();
    std::string cell;
    bool storing = true;
    while (pos_ < text_.size() && !IsSeparator(text_[pos_])) {
        size_t n = SjisCharLength(text_, pos_);
        if (storing && cell.size() + n <= limit) {
            cell.append(text_.substr(pos_, n));
        } else {
            // Once one character does not fit, later shorter ones are dropped too, so the cell
            // stays a true prefix. Scanning still runs to the separator, so the next call starts
            // at the next cell.
            storing = false;
        }
        pos_ += n;
    }
    return cell;
}

bool CellScanner::HasMore() {
    SkipSeparators();
    return pos_ < text_.size();
}

std::string_view CellScanner::Rest() {
    SkipSeparators();
    return text_.substr(pos_);
}

double LabelSecondsOf(std::string_view text) {
    double value = ParseDouble(text);
    return std::isfinite(value) ? value : kMissingTime;
}

float LabelTimeOf(std::string_view text) {
    double value = LabelSecondsOf(text);
    // A finite double such as 1e39 exceeds the float range, and converting it would be undefined.
    if (std::fabs(value) > FLT_MAX) return kMissingTime;
    return static_cast<float>(value);
}

size_t FindChar(std::string_view text, char c, size_t from) {
    // A Shift_JIS trail byte can equal an ASCII character such as '[', so `from` must lie on a
    // character boundary.
    for (size_t pos = from; pos < text.size(); pos += SjisCharLength(text, pos)) {
        if (text[pos] == c) return pos;
    }
    return std::string_view::npos;
}

// The caller checks capacity beforehand and raises nLabels once the fields are filled.
int BeginLabel(LabelTier& tier) {
    int i = tier.nLabels;
    tier.ResetLabel(i);
    tier.filebase[i] = CutSjisCopy(tier.baseName, kFileBaseMax);
    return i;
}

void AppendFormat(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof(buffer)) {
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it is started again. The extra byte in
    // `big` holds the terminating zero and is then removed.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    big.pop_back();
    out += big;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that it runs even after a short write; it can also
    // report a failed flush.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace kelvora
