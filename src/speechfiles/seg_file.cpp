// ".seg" files: a header that ends with the first line beginning with '#', then
// "end-time  ignored  text" lines; each label starts where the previous one ended.

#include <string>

#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr size_t kSegLineBytes = 127;
constexpr size_t kSegTimeChars = 15;

}  // namespace

void LabelTier::ReadSegFile() {
    nLabels = 0;
    LinePieces lines(file, kSegLineBytes);
    std::string line;
    bool inHeader = true;
    while (inHeader && lines.Next(line)) inHeader = line.empty() || line[0] != '#';
    float previousEnd = 0;
    while (!inHeader && nLabels < capacity && lines.Next(line)) {
        CellScanner cells(line, " \t");
        float end = LabelTimeOf(cells.Next(kSegTimeChars));
        cells.Next();
        std::string text = cells.Next();
        if (!(end > 0)) continue;
        int i = BeginLabel(*this);
        ti[i] = previousEnd;
        tf[i] = end;
        text1[i] = text;
        speakerNo[i] = 1;
        previousEnd = end;
        ++nLabels;
    }
    file.Close();
}

}  // namespace kelvora
