// Tools over the text tables of an utterance corpus:
//
// - the utterance search sorts the rows of a corpus database (four
//   blank-delimited tokens, the fourth the utterance text) into one list per
//   pattern of a pattern file, and the rows that match no pattern into a rest
//   list;
// - the perceptual speech-act arrangement turns a table of speech-act scores
//   into one line of codes per utterance;
// - the recording joiner (no command runs it) joins many short recordings into
//   numbered hour-long waves, each with a label file.
//
//   UtteranceSearch s{"tgtuttlist.txt", database, waveFolder, paramDir};
//   int rc = SearchUtterances(s, [](std::string_view text) { ShowBox(text); });
//   ArrangePerceptualSa("/corpus/sa.txt", "testout.txt");
//   JoinRecordings("/site/day-list.txt", "/site/");
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelvora {

// What the utterance search reports, as the user sees it.
constexpr char kUttSearchDone[] = "utterance search finito!";
constexpr char kUttPatternsMissing[] = "can't ope tgt utt file";
constexpr char kUttDatabaseMissing[] = "can't open utt database file";
constexpr char kUttListFailed[] = "Error opening tgt output file";

struct UtteranceSearch {
    std::string patternPath;   // one pattern a line
    std::string databasePath;  // the corpus database
    std::string waveFolder;    // the first line of every list written
    std::string outFolder;     // where the lists go, with its trailing separator
};

// The kinds of pattern, by the pattern line's first character.
enum class UttPatternKind {
    kPrefix,       // '$': the text begins with the rest of the line
    kPart,         // '&': the text contains the rest of the line
    kExactJoined,  // '=': the text equals the rest; rows go into the list before
    kFolder,       // '/': the rest names a subfolder for the lists after it
    kExact         // any other: the text equals the whole line
};

struct UttPattern {
    std::string line;  // as written, at most 511 characters
    UttPatternKind kind = UttPatternKind::kExact;
    std::string key;  // what the text is compared with
};

// The pattern of a pattern-file line.
UttPattern ParseUttPattern(std::string_view line);
// True when `text` matches the pattern (a folder marker matches nothing).
bool MatchesUttPattern(const UttPattern& p, std::string_view text);
// The file name of a pattern's list: "list-" + the line + ".txt", with '/',
// '\\', ".." and control characters written as '_' so that a pattern never
// names a path.
std::string UttListName(std::string_view patternLine);

// First pass: every row that matches no pattern goes to
// "NUV-uttlist-rest-X.txt" after the wave-folder line, the others to
// "temp.txt". Second pass, pattern by pattern: each list holds the wave-folder
// line, the matching rows (a row once per pattern, joined '=' patterns added)
// and "number of utterances: %d". A folder marker must name a relative path
// without ".." (else it is ignored with a line on standard error); it is
// created below the output folder and receives the lists after it.
// `report` gets kUttListFailed for every list that cannot be created (its
// pattern is skipped), and at the end one of the other texts.
// 0 done; -1 the pattern file, -2 the database cannot be opened; -3 the rest
// list or "temp.txt" cannot be created.
int SearchUtterances(const UtteranceSearch& search,
                     const std::function<void(std::string_view text)>& report);

// The speech-act codes in the table's column order.
constexpr int kSpeechActCount = 16;
extern const char* const kSpeechActCodes[kSpeechActCount];

// The table (a header line, then rows of 21 tab-separated fields whose last
// 16 are the scores) as one line per row of the codes scored above 1, joined
// by ','. 0 done, -1 the table, -2 the output cannot be opened.
int ArrangePerceptualSa(const std::string& tablePath, const std::string& outPath);

// A joined wave moves to its next letter at this many bytes of samples: one
// hour of 16 kHz 16-bit audio.
constexpr int64_t kJoinedWaveBytes = 115200000;
// The rate written in the joined waves' headers and used for their times, Hz.
constexpr int kJoinedWaveRate = 16000;

// Joins the recordings of a list of rows "t1 t2 path" (times in s; the path
// relative to `siteFolder`; '#' lines and empty lines skipped) into the waves
// siteFolder + date + "-%02d%c.wav" (date: the path's first element, or
// "nodate"), each with its label file ".ctr". A new wave begins with the next
// letter when the current one holds `byteLimit` bytes; with the letter 'a' when
// the row's t1 - t2 lies more than t2 after the previous row's t1 (number 1
// for a new date, else the next number); and for the first row with number 0
// when that does not apply. 0 done, -1 the list cannot be opened, -2 a joined
// wave or label file cannot be created.
int JoinRecordings(const std::string& listPath, const std::string& siteFolder,
                   int64_t byteLimit = kJoinedWaveBytes);

}  // namespace kelvora
