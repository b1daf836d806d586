// Segment time-mark (".stm") files, one label per line:
//   name "speaker" start end <attributes> [1] text [2] ...
// The text keeps neither spaces nor anything in angle or square brackets.

#include <string>
#include <string_view>

#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr size_t kStmLineBytes = 1023;

// The text of a line from `pos`: up to "[2]" or the end, without spaces and
// bracketed parts; double-byte characters are copied whole.
std::string StmText(std::string_view line, size_t pos) {
    std::string text;
    while (pos < line.size()) {
        std::string_view rest = line.substr(pos);
        if (rest.starts_with("[2]")) break;
        char c = line[pos];
        if (c == '<' || c == '[') {
            size_t close = FindChar(line, c == '<' ? '>' : ']', pos + 1);
            pos = close == std::string_view::npos ? line.size() : close + 1;
            continue;
        }
        size_t n = SjisCharLength(line, pos);
        if (c != ' ' && text.size() + n <= kLabelTextMax) text.append(line.substr(pos, n));
        pos += n;
    }
    return text;
}

}  // namespace

void LabelTier::ReadStmFile() {
    nLabels = 0;
    LinePieces lines(file, kStmLineBytes);
    std::string line;
    while (nLabels < capacity && lines.Next(line)) {
        std::string_view view(line);
        // The first cell, then the quoted cell and the character after it.
        size_t pos = FindChar(view, ' ');
        if (pos == std::string_view::npos) continue;
        size_t open = FindChar(view, '"', pos);
        if (open == std::string_view::npos) continue;
        size_t close = FindChar(view, '"', open + 1);
        if (close == std::string_view::npos) continue;
        pos = close + 2;
        // Start and end, each up to the next space.
        size_t space1 = FindChar(view, ' ', pos);
        if (space1 == std::string_view::npos) continue;
        size_t space2 = FindChar(view, ' ', space1 + 1);
        if (space2 == std::string_view::npos) continue;
        float start = LabelTimeOf(view.substr(pos, space1 - pos));
        float end = LabelTimeOf(view.substr(space1 + 1, space2 - space1 - 1));
        // The text begins two characters after the attributes' '>'.
        size_t gt = FindChar(view, '>', space2);
        if (gt == std::string_view::npos) continue;
        pos = gt + 2;
        if (pos < view.size() && view.substr(pos).starts_with(" [1]")) pos += 4;

        int i = nLabels;
        ResetLabel(i);
        ti[i] = start;
        tf[i] = end;
        text1[i] = StmText(view, pos);
        speakerNo[i] = 0;
        ++nLabels;
    }
    file.Close();
}

}  // namespace kelvora
