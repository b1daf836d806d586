// ".trn" transcriptions: after a first line, entries that begin with a time line
// in fixed columns
//   0-3 number, 5-13 start, 15-23 end, 25 side ('L' or 'R'), 27 '<' for a tag
// followed (unless they are a tag) by text lines "text & second text". Lines
// beginning with '%' are comments. Only the entries of one side become labels.

#include <string>
#include <string_view>

#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr size_t kTrnLineBytes = 2047;

bool IsTimeLine(std::string_view line) {
    return line.size() > 20 && line[10] == '.' && line[14] == '-' && line[20] == '.';
}

std::string_view Columns(std::string_view line, size_t from, size_t count) {
    return from < line.size() ? line.substr(from, count) : std::string_view();
}

// Appends `part` without spaces, within the cell's limit.
void AppendWithoutSpaces(std::string& cell, std::string_view part) {
    for (size_t pos = 0; pos < part.size();) {
        size_t n = SjisCharLength(part, pos);
        if (part[pos] != ' ') {
            if (cell.size() + n > kLabelTextMax) return;
            cell.append(part.substr(pos, n));
        }
        pos += n;
    }
}

struct TrnEntry {
    std::string number;
    float start = 0;
    float end = 0;
    char side = 0;
    bool isTag = false;  // a "<tag>" entry, which has no text lines
    std::string text1;
    std::string text2;
};

TrnEntry ParseTimeLine(std::string_view line) {
    TrnEntry e;
    e.number = std::string(Columns(line, 0, 4));
    e.start = LabelTimeOf(Columns(line, 5, 9));
    e.end = LabelTimeOf(Columns(line, 15, 9));
    e.side = line.size() > 25 ? line[25] : 0;
    if (line.size() > 27 && line[27] == '<') {
        e.isTag = true;
        size_t close = FindChar(line, '>', 28);
        std::string_view tag =
            line.substr(28, close == std::string_view::npos ? std::string_view::npos : close - 28);
        e.text1 = '<';
        e.text1 += tag;
        e.text1 += '>';
        CutSjisText(e.text1, kLabelTextMax);
    }
    return e;
}

void AddTextLine(TrnEntry& e, std::string_view line) {
    size_t amp = FindChar(line, '&');
    if (amp == std::string_view::npos) {
        e.text1 = CutSjisCopy(e.text1 + std::string(line), kLabelTextMax);
        return;
    }
    AppendWithoutSpaces(e.text1, line.substr(0, amp));
    AppendWithoutSpaces(e.text2, line.substr(amp + 1));
}

}  // namespace

void LabelTier::ReadTrnFile(signed char channel) {
    nLabels = 0;
    auto finish = [&](const TrnEntry& e) {
        if (e.side == 0 || e.side != channel || nLabels >= capacity) return;
        int i = BeginLabel(*this);
        if (filebase[i] == "filebase" || e.start < 0 || e.end <= 0) return;
        ti[i] = e.start;
        orig_ti[i] = e.start;
        tf[i] = e.end;
        orig_tf[i] = e.end;
        orig_filebase[i] = e.number;
        speakerNo[i] = 1;
        lsti[i] = ti[i];
        lstf[i] = tf[i];
        text1[i] = e.text1;
        text2[i] = e.text2;
        ++nLabels;
    };

    LinePieces lines(file, kTrnLineBytes);
    std::string line;
    lines.Next(line);  // the first line is a header
    TrnEntry entry;
    bool inEntry = false;
    bool takesText = false;
    while (nLabels < capacity && lines.Next(line)) {
        if (IsTimeLine(line)) {
            if (inEntry) finish(entry);
            entry = ParseTimeLine(line);
            inEntry = true;
            takesText = !entry.isTag;
            continue;
        }
        if (!line.empty() && line[0] == '%') {
            takesText = false;
            continue;
        }
        if (inEntry && takesText) AddTextLine(entry, line);
    }
    if (inEntry) finish(entry);
    file.Close();
}

}  // namespace kelvora
