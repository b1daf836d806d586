// The lines of ".labs" files and of the lists in the same layout: seven cells
// separated by white space,
//   index  name-offset  start  end  side  text  second-text
// where a label's times are start and end plus the offset in seconds (and 0.1 ms).
// A line whose second cell has no '-' ends the file.
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

struct LabsLine {
    std::string filebase;  // "NUV0" and the name part of cell 2
    float start = 0;       // cell 3 + offset + 0.0001, s
    float end = 0;         // cell 4 + offset + 0.0001, s
    std::string cells[3];  // cells 5, 6 and 7 (missing ones empty)
};

// Splits one line; false when its second cell has no '-' (the end of the list).
bool ParseLabsLine(std::string_view line, LabsLine& out);

}  // namespace kelvora
