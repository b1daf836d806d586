// ".lab" files: "start end text" per line, cells separated by spaces.

#include <string>

#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr size_t kLabLineBytes = 1023;
constexpr size_t kLabTimeChars = 15;
constexpr size_t kLabTextBytes = 255;

}  // namespace

void LabelTier::ReadLabFile() {
    nLabels = 0;
    LinePieces lines(file, kLabLineBytes);
    std::string line;
    while (nLabels < capacity && lines.Next(line)) {
        // An empty line or one of a single byte holds no label.
        if (line.size() <= 1) continue;
        CellScanner cells(line, " ");
        std::string start = cells.Next(kLabTimeChars);
        // A line with a start time alone is passed over before BeginLabel, so it leaves the tier
        // as it was.
        if (!cells.HasMore()) continue;
        std::string end = cells.Next(kLabTimeChars);

        int i = BeginLabel(*this);
        ti[i] = LabelTimeOf(start);
        tf[i] = LabelTimeOf(end);
        // The cut at 255 bytes falls between characters, so half of a double-byte character is not
        // stored.
        text1[i] = CutSjisCopy(cells.Rest(), kLabTextBytes);
        speakerNo[i] = 1;
        ++nLabels;
    }
    file.Close();
}

}  // namespace kelvora
