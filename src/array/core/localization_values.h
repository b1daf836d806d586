// The report of the values derived from an array's localisation settings: the
// frame, block and band values that the settings reader and the set-up file
// reader both write to standard error once they have read their file.
#pragma once

namespace kelvora {

struct MicArray;

// Writes the derived frame, block and band values to standard error; the set-up
// file reader spells the first line as its files do ("lenght").
void PrintLocalizationValues(const MicArray& array, bool setupFileSpelling = false);

}  // namespace kelvora
