// Values that stand for "missing" in the program's records and files.
#pragma once

namespace kelvora {

// In every per-frame feature track and every feature file.
constexpr int kMissingTrackValue = -10000;
// In the utterance parameter file and in the feature columns of label files.
constexpr int kMissingParamValue = -100;
// A label time that is not known (seconds).
constexpr int kMissingTime = -1;

}  // namespace kelvora
