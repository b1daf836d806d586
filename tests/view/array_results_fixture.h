// Stored localisation results of a loaded array written where the array
// openers read them back (kept apart from the audio tracker's header, whose
// result-file type shares the name of the array's).
#pragma once

#include <string>
#include <vector>

namespace kelvora::testing {

// Gives array k `counts[b]` sources in block b (azimuth 100 b + 10 s in 0.1
// degree, elevation 300, range 0, power 500 + b) and writes its source table
// and a text MUSIC spectrogram below `paramDir`. 0, or -1.
int WriteStoredArrayResults(int k, const std::string& paramDir, const std::vector<int>& counts);

}  // namespace kelvora::testing
