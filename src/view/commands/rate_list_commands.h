// The rate lists of "Change Wav Sampling Frequency" and "Change Lab Sampling
// Frequency" (CKelvoraView::OnChangeWavSamplingFrequency and
// OnChangeLabSamplingFrequency, rate_list_commands.cpp).
//
// A rate list is plain text: line 1 the rate in Hz, line 2 the folder of the
// files, every further line the name of one file in that folder; empty lines
// are skipped.
//
//   RateList list;
//   if (ReadRateList(path, list)) for (const std::string& name : list.files) ... list.folder + name
#pragma once

#include <string>
#include <vector>

namespace kelvora {

struct RateList {
    int rate = 0;                    // Hz; 17415 when line 1 holds no number
    std::string folder;              // with "/" added unless it ends in "/" or "\"
    std::vector<std::string> files;  // names in that folder, whole lines
};

// Reads a rate list; false when it cannot be opened.
bool ReadRateList(const std::string& path, RateList& list);

}  // namespace kelvora
