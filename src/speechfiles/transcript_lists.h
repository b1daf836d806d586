// List files made from transcriptions:
//
//   WriteCleanTextList("out/session", 0, "");   // "out/session.txt", one clean text per label
//   ConvertLabsList("lists/a.labs");            // "lists/a-listout.txt" with the total hours
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

// Writes the clean text (CleanTranscriptText in `mode`) of every label of the
// first tier, each followed by `suffix` and a line end, to `path` (".txt" is
// appended unless the path ends so). The labels' text1 lose their tabs and line
// ends. 1 when the file cannot be written, else 0.
int WriteCleanTextList(std::string path, int mode, std::string_view suffix);

// Reads a list in the ".labs" layout and writes beside it, with "-listout.txt"
// in place of the extension, "file base, start, end, side" for each line whose
// start is before its end, then the summed duration in hours. Stops at a line
// whose second cell has no '-'. The first tier's `ext` takes the list's
// extension. 1 when either file cannot be opened, else 0.
int ConvertLabsList(const std::string& path);

}  // namespace kelvora
