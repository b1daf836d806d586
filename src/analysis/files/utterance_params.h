// The utterance parameter table: every utterance of an utterance list (a label
// file in the ".ctr" layout whose header line names the folder of the waves)
// is measured on analysis record 0 and written as one row of 71 tab-separated
// columns into "<list name>-param.txt" beside the list.
//
//   int rc = ExtractUtteranceParams("/data/lists/utts.txt", kUttParamsLoad);
//   // 0 done, -1 list not opened, -2 table not created
//
// In compute mode each utterance's own samples are read from its wave (16 kHz
// mono only) and its frame features extracted from scratch; in load mode each
// wave is read whole, once per run of lines with the same file base, and its
// stored parameter files are loaded. Either way the segment F0, voice-quality
// and non-lexical label analyses run over the utterance, and record 0 is left
// holding the last utterance (in compute mode marked as holding no signal,
// `nChannels` 0). Rows of utterances that could not be analysed carry -100 in
// every measured column.
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

struct FeatExtr;

constexpr int kUttParamsCompute = 0;
constexpr int kUttParamsLoad = 1;

// The table's name: the list path with everything from the last "." of its
// file name on replaced by "-param.txt"; a file name without a "." gets
// "-param.txt" appended (a "." inside a folder name is no cut point).
std::string UtteranceParamPath(std::string_view listPath);

// Runs the list through `rec` in mode 0 (compute) or 1 (load).
int ExtractUtteranceParams(FeatExtr& rec, const std::string& listPath, int mode);
// The same on analysis record 0.
int ExtractUtteranceParams(const std::string& listPath, int mode);

}  // namespace kelvora
