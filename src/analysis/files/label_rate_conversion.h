// Rescaling of a label file made for another sampling rate.
//
//   ChangeLabelSamplingRate(folder + name, oldRate, myFeatExtr[0].sampfreq);
#pragma once

#include <string>

namespace kelvora {

// Reads the label file at `path` through the label-file reader into a scratch
// tier of its own (the program's tiers are not touched), replaces every
// label's start and end, and its last syllable's, t by t / rate x recordRate (single precision) and
// writes the tier back as a ".ctr" file at `path` (".ctr" appended when the
// path does not end so). 0 done; -1 the file cannot be read, the rate is not
// positive, or a ".ctr" row carries feature or prediction columns that the
// label writer would not keep (the file is then left untouched, with a
// message on standard error); 1 the file cannot be written.
int ChangeLabelSamplingRate(const std::string& path, int rate, float recordRate);

}  // namespace kelvora
