/*
 * Turns a tier's header into the path of its list file, takes the corpus folder from that file's
 * first line and builds segment paths under it. Only the middle step reads from disk; its empty
 * result stands for a list that cannot be read.
 */
#include "motion/corpus_list.h"

#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

std::string CorpusListPath(const LabelTier& tier) {
    const std::string& base = tier.baseName;
    const size_t list = base.find("-list");
    // 5 is the length of "-list": "talk-list03" gives "talk-list".
    const std::string name = list == std::string::npos ? base : base.substr(0, list + 5);
    return sys::WithTrailingSeparator(sys::ToNativeSeparators(tier.labelFolder)) + name + ".txt";
}

std::string ReadCorpusFolder(const std::string& listPath) {
    sys::LineReader in;
    std::string line;
    if (!in.Open(listPath) || !in.ReadLine(line)) return {};
    return sys::WithTrailingSeparator(sys::ToNativeSeparators(line.substr(0, line.find('\t'))));
}

std::string CorpusSegmentFile(const std::string& corpusFolder, const std::string& origFilebase,
                              const std::string& kindFolder, const std::string& tail) {
    // kindFolder goes between folder and file name as it stands, so it must bring its own trailing
    // separator.
    const sys::PathParts parts = sys::SplitPath(sys::ToNativeSeparators(origFilebase));
    return corpusFolder + parts.folder + kindFolder + sys::FileNameOf(origFilebase) + tail;
}

}  // namespace kelvora
