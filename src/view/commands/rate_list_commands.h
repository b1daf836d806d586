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

class CKelvoraView;

struct RateList {
    int rate = 0;                    // Hz; 17415 when line 1 holds no number
    std::string folder;              // with "/" added unless it ends in "/" or "\"
    std::vector<std::string> files;  // names in that folder, whole lines
};

// Reads a rate list; false when it cannot be opened.
bool ReadRateList(const std::string& path, RateList& list);

// Rate lists: the sampling rate written in
// the headers of the listed waves, or the times of the listed label files
// rescaled from the list's rate to record 0's.
void OnChangeWavSamplingFrequency(CKelvoraView& view);
void OnChangeLabSamplingFrequency(CKelvoraView& view);

}  // namespace kelvora
