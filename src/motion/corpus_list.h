// The list file of a concatenated corpus and the corpus folder it names. A
// tier read from a corpus' label file ("<name>-list....ctr") keeps in its
// header the folder of the list "<name>-list.txt", whose first line names the
// folder of the source recordings; the segment readers (angles, videos) find
// a segment's source files under it.
//
//   std::string folder = ReadCorpusFolder(CorpusListPath(tier));   // "" when missing
#pragma once

#include <string>

namespace kelvora {

struct LabelTier;

// The tier's header folder, a separator, its base name up to and including
// "-list" (the whole name when it holds none), and ".txt".
std::string CorpusListPath(const LabelTier& tier);

// The first line of the list up to its first tab, with "/" for "\" and a
// trailing "/"; "" when the list cannot be read.
std::string ReadCorpusFolder(const std::string& listPath);

// The source file of a corpus segment under the corpus folder: the folder
// part of `origFilebase` (separators of either kind), `kindFolder`, the file
// name of `origFilebase` and `tail`.
std::string CorpusSegmentFile(const std::string& corpusFolder, const std::string& origFilebase,
                              const std::string& kindFolder, const std::string& tail);

}  // namespace kelvora
