// ".esp" files: seven cells per line separated by white space: file base, start,
// end, side, text, second text and an ignored cell.

#include <string>

#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr size_t kEspLineBytes = 1023;
constexpr size_t kEspFilebaseBytes = 127;
constexpr size_t kEspTimeChars = 15;
constexpr size_t kEspTextBytes = 255;

}  // namespace

void LabelTier::ReadEspFile() {
    nLabels = 0;
    LinePieces lines(file, kEspLineBytes);
    std::string line;
    while (nLabels < capacity && lines.Next(line)) {
        CellScanner cells(line, " \t");
        if (!cells.HasMore()) continue;  // a blank line holds no label
        std::string base = cells.Next(kEspFilebaseBytes);
        std::string start = cells.Next(kEspTimeChars);
        std::string end = cells.Next(kEspTimeChars);
        std::string side = cells.Next();
        bool hasText = cells.HasMore();
        std::string text = cells.Next(kEspTextBytes);
        std::string second = cells.Next(kEspTextBytes);

        int i = BeginLabel(*this);
        filebase[i] = base;
        ti[i] = LabelTimeOf(start);
        tf[i] = LabelTimeOf(end);
        text1[i] = hasText ? text : "#";
        text2[i] = second;
        speakerNo[i] = !side.empty() && (side[0] == 'B' || side[0] == 'R') ? 2 : 1;
        ++nLabels;
    }
    file.Close();
}

}  // namespace kelvora
