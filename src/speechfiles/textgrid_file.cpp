// Praat TextGrid files in the long text form. Every interval of every interval
// tier with a non-empty text becomes a label, tier after tier:
//   intervals [1]:
//       xmin = 0.25
//       xmax = 1.3333
//       text = "はい"
// Praat writes these files in UTF-8 or UTF-16. A file that begins with a
// byte-order mark, or that is well-formed UTF-8 with non-ASCII bytes, is decoded
// into Shift_JIS first; any other file is read as Shift_JIS bytes.

#include <cstdio>
#include <string>
#include <string_view>

#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr size_t kTextGridLineBytes = 2047;
constexpr size_t kTextGridTimeChars = 31;
constexpr size_t kTextGridTextBytes = 255;

// The file's text in Shift_JIS bytes.
std::string TextGridToShiftJis(const std::string& bytes, const std::string& name) {
    const LabelFileEncoding encoding = DetectLabelFileEncoding(bytes);
    if (encoding == LabelFileEncoding::kShiftJis) return bytes;
    int replaced = 0;
    std::string out = LabelFileTextToShiftJis(bytes, encoding, replaced);
    if (replaced > 0) {
        std::fprintf(stderr,
                     "[ReadTextGridFile] %s: %d characters without a Shift_JIS form were "
                     "replaced by a full-width question mark\n",
                     name.c_str(), replaced);
    }
    return out;
}

// The text after `key` in `line`, or nothing.
bool After(std::string_view line, std::string_view key, std::string_view& value) {
    size_t at = line.find(key);
    if (at == std::string_view::npos) return false;
    value = line.substr(at + key.size());
    return true;
}

}  // namespace

void LabelTier::ReadTextGridFile() {
    nLabels = 0;
    std::string bytes;
    file.ReadRest(bytes);
    file.Close();
    std::string text = TextGridToShiftJis(bytes, baseName);

    LinePieces lines(std::string_view(text), kTextGridLineBytes);
    std::string line;
    bool inIntervals = false;
    float start = -1;
    float end = -1;
    while (nLabels < capacity && lines.Next(line)) {
        std::string_view view(line);
        if (!inIntervals) {
            inIntervals = view.find("intervals:") != std::string_view::npos;
            continue;
        }
        std::string_view value;
        if (After(view, "text = ", value)) {
            // The opening quote, then one final space and one final quote go.
            if (!value.empty()) value.remove_prefix(1);
            if (value.ends_with(' ')) value.remove_suffix(1);
            if (value.ends_with('"')) value.remove_suffix(1);
            if (value.empty()) continue;
            int i = BeginLabel(*this);
            ti[i] = start;
            tf[i] = end;
            text1[i] = CutSjisCopy(value, kTextGridTextBytes);
            ++nLabels;
        } else if (After(view, "xmin = ", value)) {
            start = LabelTimeOf(CutSjisCopy(value, kTextGridTimeChars));
        } else if (After(view, "xmax = ", value)) {
            end = LabelTimeOf(CutSjisCopy(value, kTextGridTimeChars));
        }
    }
}

}  // namespace kelvora
