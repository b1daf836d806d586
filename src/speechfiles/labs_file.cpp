// ".labs" files (see labs_file.h).

#include "speechfiles/labs_file.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "base/missing_values.h"
#include "base/settings_file.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

// LinePieces hands the text over in pieces bounded by this many bytes.
constexpr size_t kLabsLineBytes = 2047;
constexpr char kLabsFilebasePrefix[] = "NUV0";

// A cell time plus the offset, as a float label time (-1 when it does not fit).
float ShiftedTime(const std::string& cell, double offset) {
    // The sum is formed in double, so it is rounded to float only once: a cell of 1.5 with offset
    // 10 gives 11.5001.
    double value = static_cast<double>(LabelTimeOf(cell)) + offset + 0.0001;
    // Converting a double beyond float's range is undefined, so the test must come before the
    // cast.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return kMissingTime;
    return static_cast<float>(value);
}

}  // namespace

// Next consumes cells from left to right, so the order of the calls is the column order. "7
// rec-12.5 1.0 2.0 L hello" gives filebase "NUV0rec", start 13.5001 and end 14.5001. On false,
// `out` is left as it was.
bool ParseLabsLine(std::string_view line, LabsLine& out) {
    CellScanner cells(line, " \t");
    cells.Next();
    std::string nameOffset = cells.Next();
    size_t dash = FindChar(nameOffset, '-');
    if (dash == std::string::npos) return false;
    double offset = LabelTimeOf(std::string_view(nameOffset).substr(dash + 1));
    // The prefix counts towards the kFileBaseMax limit.
    out.filebase = CutSjisCopy(kLabsFilebasePrefix + nameOffset.substr(0, dash), kFileBaseMax);
    out.start = ShiftedTime(cells.Next(), offset);
    out.end = ShiftedTime(cells.Next(), offset);
    for (std::string& cell : out.cells) cell = cells.Next(kLabelTextMax);
    return true;
}

void LabelTier::ReadLabsFile() {
    nLabels = 0;
    LinePieces lines(file, kLabsLineBytes);
    std::string line;
    LabsLine labs;
    // Capacity is tested first, so a full tier reads no further line.
    while (nLabels < capacity && lines.Next(line)) {
        if (!ParseLabsLine(line, labs)) break;
        int i = BeginLabel(*this);
        filebase[i] = labs.filebase;
        ti[i] = labs.start;
        tf[i] = labs.end;
        const std::string& side = labs.cells[0];
        // A missing or unknown side falls to speaker 1, as do "L", "1" and "0".
        speakerNo[i] = side == "R" || side == "2" ? 2 : 1;
        // Without a side cell the texts sit one column further left: "hello", "world" become text1
        // and text2, and the third cell is ignored.
        bool hasSide = side == "L" || side == "1" || side == "0" || side == "R" || side == "2";
        text1[i] = hasSide ? labs.cells[1] : labs.cells[0];
        text2[i] = hasSide ? labs.cells[2] : labs.cells[1];
        ++nLabels;
    }
    file.Close();
}

}  // namespace kelvora
