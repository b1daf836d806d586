/*
 * Builds text lists, one from the labels of the first tier and one from a list file on disk. Both
 * routines gather their whole output in a string and write it in one go at the end, so the target
 * stays untouched while input is still being processed.
 */
#include "speechfiles/transcript_lists.h"

#include <string>

#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/labs_file.h"
#include "speechfiles/transcript_clean.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

int WriteCleanTextList(std::string path, int mode, std::string_view suffix) {
    if (!path.ends_with(".txt")) path += ".txt";
    LabelTier& t = labelTiers[0];
    std::string out;
    std::string clean;
    int morae, colons, carets;
    int count = std::max(0, std::min(t.nLabels, t.capacity));
    for (int i = 0; i < count; ++i) {
        CleanTranscriptText(t.text1[i], morae, colons, carets, clean, mode);
        out += clean;
        out += suffix;
        out += "\n";
    }
    return WriteWholeFile(path, out) ? 0 : 1;
}

int ConvertLabsList(const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return 1;
    sys::PathParts parts = sys::SplitPath(path);
    labelTiers[0].ext = CutSjisCopy(parts.ext, kExtMax);
    std::string outPath = parts.folder + parts.base + "-listout.txt";

    std::string out;
    double seconds = 0;
    std::string line;
    LabsLine labs;
    // A line that fails to parse ends the loop, but the rows gathered so far and their total are
    // still written.
    while (in.ReadLine(line) && ParseLabsLine(line, labs)) {
        if (!(labs.start < labs.end)) continue;
        AppendFormat(out, "%s\t%.4f\t%.4f\t%s\n", labs.filebase.c_str(), labs.start, labs.end,
                     labs.cells[0].c_str());
        seconds += static_cast<double>(labs.end) - labs.start;
    }
    // Two rows of 2700 s each sum to 5400 s and give 1.5000 hours.
    AppendFormat(out, "total length =\t%.4f\thours.\n", seconds / 3600.0);
    return WriteWholeFile(outPath, out) ? 0 : 1;
}

}  // namespace kelvora
