// The corpus commands of the view: the utterance search (no menu entry; the
// database and wave folder are the main configuration's "[utt search
// database]" and "[utt search wave dir]", the patterns "tgtuttlist.txt" in the
// working folder, the lists go to the parameter folder), "Arrange perceptual
// SA" (its table's path does not become dlgFilePath; "testout.txt" in the
// working folder) and "Count labels", which opens pairs of label files as
// tiers and totals their label distribution in "distribution.txt".
//
//   RegisterCorpusCommands(view);   // once, when the view is built
//
// The count-labels list: line 1's first token is the folder ('/' added when
// it ends in no separator); every further line names two label files there.
// Each pair is opened as two tiers through "Open label", counted, and every
// tier is closed again, last first.
#pragma once

#include <string>

namespace kelvora {

class CKelvoraView;
struct LabelDistribution;

// The tables start empty and "distribution.txt" is created with its header
// at the start of every run, then each pair is counted and the table
// appended. -1 (nothing written) when the list cannot be opened.
int CountLabelsOfList(CKelvoraView& view, const std::string& listPath, LabelDistribution& tables);

void RegisterCorpusCommands(CKelvoraView& view);

}  // namespace kelvora
