// ".lcf" transcriptions: "start end speaker: text" lines whose text is in
// Shift_JIS or in ISO-2022-JP (JIS escape sequences). Only the double-byte
// characters of a text are kept. Labels are ordered by start time through
// `sortIndex`, and the gaps between two labels of one speaker become pause
// labels "＄" placed after all labels of the file.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"
#include "speechfiles/transcript_tags.h"

namespace kelvora {

namespace {

constexpr size_t kLcfLineBytes = 1023;
constexpr size_t kLcfTextBytes = 1023;
const char kFullWidthQuestion[] = "\x81\x48";  // "？"
const char kFullWidthAt[] = "\x81\x97";        // "＠"
const char kPauseText[] = "\x81\x90";          // "＄"

// Speaker letters: A or L 0, B or R 1, C 2, D 3; -1 for any other.
int SpeakerOfLetter(char c) {
    switch (c) {
        case 'A':
        case 'L':
            return 0;
        case 'B':
        case 'R':
            return 1;
        case 'C':
            return 2;
        case 'D':
            return 3;
        default:
            return -1;
    }
}

void AppendWithin(std::string& out, std::string_view bytes) {
    if (out.size() + bytes.size() <= kLcfTextBytes) out.append(bytes);
}

// ISO-2022-JP escapes: JIS X 0208 pairs become Shift_JIS; other bytes are copied.
// A pair with a byte outside 0x21..0x7E ends the text.
std::string DecodeJis(std::string_view in) {
    std::string out;
    bool doubleByte = false;
    for (size_t pos = 0; pos < in.size() && out.size() < kLcfTextBytes;) {
        std::string_view rest = in.substr(pos);
        if (rest.starts_with("\x1b$@") || rest.starts_with("\x1b$B")) {
            doubleByte = true;
            pos += 3;
            continue;
        }
        if (rest.starts_with("\x1b(B")) {
            doubleByte = false;
            pos += 3;
            continue;
        }
        if (!doubleByte) {
            AppendWithin(out, rest.substr(0, 1));
            ++pos;
            continue;
        }
        if (rest.size() < 2) break;
        uint16_t sjis =
            JisPairToSjis(static_cast<unsigned char>(rest[0]), static_cast<unsigned char>(rest[1]));
        if (sjis == 0) break;
        char pair[2] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
        AppendWithin(out, std::string_view(pair, 2));
        pos += 2;
    }
    return out;
}

// Keeps the double-byte characters; '?' and '\' become "？" and "＠"; every other
// single byte is dropped.
std::string KeepDoubleByte(std::string_view in) {
    std::string out;
    for (size_t pos = 0; pos < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[pos]);
        if (c & 0x80) {
            // A high byte takes the byte after it along, unless it is the last one.
            size_t n = pos + 1 < in.size() ? 2 : 1;
            AppendWithin(out, in.substr(pos, n));
            pos += n;
            continue;
        }
        if (c == '?') AppendWithin(out, kFullWidthQuestion);
        if (c == '\\') AppendWithin(out, kFullWidthAt);
        ++pos;
    }
    return out;
}

// Orders `sortIndex[0, n)` by start time with an exchange sort.
void SortByStart(LabelTier& t, int n) {
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (t.ti[t.sortIndex[i]] > t.ti[t.sortIndex[j]])
                std::swap(t.sortIndex[i], t.sortIndex[j]);
        }
    }
}

// Appends a pause label for each gap between a label and the next label of the
// same speaker in file order, while the tier has room.
void AddPauses(LabelTier& t) {
    int fileLabels = t.nLabels;
    for (int k = 0; k < fileLabels && t.nLabels < t.capacity; ++k) {
        int a = t.sortIndex[k];
        int b = a + 1;
        while (b < fileLabels && t.speakerNo[b] != t.speakerNo[a]) ++b;
        if (b >= fileLabels || !(t.ti[b] > t.tf[a])) continue;
        int p = t.nLabels;
        t.ResetLabel(p);
        t.filebase[p] = t.filebase[a];
        t.ti[p] = t.tf[a];
        t.tf[p] = t.ti[b];
        t.speakerNo[p] = t.speakerNo[a];
        t.text1[p] = kPauseText;
        t.sortIndex[p] = p;
        ++t.nLabels;
    }
}

}  // namespace

void LabelTier::ReadLcfFile() {
    nLabels = 0;
    int speaker = 0;
    LinePieces lines(file, kLcfLineBytes);
    std::string line;
    while (nLabels < capacity && lines.Next(line)) {
        if (line.size() <= 1) continue;
        CellScanner cells(line, " ");
        float start = LabelTimeOf(cells.Next());
        float end = LabelTimeOf(cells.Next());
        std::string_view rest = cells.Rest();
        size_t colon = FindChar(rest, ':');
        if (colon == std::string_view::npos) continue;
        int letter = colon > 0 ? SpeakerOfLetter(rest[0]) : -1;
        if (letter >= 0) speaker = letter;
        std::string_view text = rest.substr(colon + 1);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        if (!(end > start)) continue;

        int i = BeginLabel(*this);
        ti[i] = start;
        tf[i] = end;
        speakerNo[i] = speaker;
        text1[i] = KeepDoubleByte(DecodeJis(text));
        sortIndex[i] = i;
        ++nLabels;
    }
    file.Close();

    SortByStart(*this, nLabels);
    AddPauses(*this);
    SortByStart(*this, nLabels);
}

}  // namespace kelvora
