/*
 * Batch jobs over the text tables of a corpus, each reading its input line by line and returning a
 * negative code when a needed file cannot be opened. The utterance search parses all patterns
 * first, splits the database in one pass that holds the matched rows in memory, then runs those
 * rows against the patterns in file order. That order matters, because folder markers and joined
 * patterns act on the lists around them. The joiner appends recordings to one open wave at a time
 * and completes its header on closing.
 */
#include "batch/corpus_search.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

#include "base/c_file.h"
#include "batch/batch_lists.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "speechfiles/transcript_tags.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

// Entry k names the score in field 5 + k of a table row, so the order here must stay that of the
// columns.
const char* const kSpeechActCodes[kSpeechActCount] = {
    "af", "ag", "bc", "em", "th", "sy", "ds", "ev", "ad", "di", "rp", "ue", "su", "sp", "dg", "bl"};

namespace {

// The limit includes the leading marker character, so the key of a marked pattern has at most 510
// characters.
constexpr size_t kPatternLineMax = 511;
constexpr char kRestList[] = "NUV-uttlist-rest-X.txt";
constexpr char kMatchedRows[] = "temp.txt";
// The table of speech acts: five leading fields, then the scores.
constexpr size_t kSaLeadingFields = 5;

// A database row and its utterance text (the fourth blank-delimited token).
struct DatabaseRow {
    std::string line;
    std::string text;
};

// Each read overwrites `token`, which leaves the fourth: "a b c d e" gives "d". A row with fewer
// tokens gives "", which a pattern with an empty key, such as a lone '$', still matches.
std::string FourthToken(const std::string& line) {
    std::istringstream tokens(line);
    std::string token;
    for (int i = 0; i < 4; ++i) {
        if (!(tokens >> token)) return "";
    }
    return token;
}

bool ReadPatterns(const std::string& path, std::vector<UttPattern>& patterns) {
    ListLineReader in(kPatternLineMax);
    if (!in.Open(path)) return false;
    for (std::string line; in.Next(line);) patterns.push_back(ParseUttPattern(line));
    return true;
}

bool MatchesAny(const std::vector<UttPattern>& patterns, std::string_view text) {
    for (const UttPattern& p : patterns) {
        if (MatchesUttPattern(p, text)) return true;
    }
    return false;
}

// The subfolder a marker names, below `outFolder`; "" when it is refused.
std::string MarkedFolder(const std::string& outFolder, const std::string& marker) {
    const std::string relative = sys::ToNativeSeparators(marker);
    bool safe = !relative.empty() && relative.front() != '/';
    std::istringstream parts(relative);
    // Whole path elements are compared, so "a/../b" is refused while "a..b" passes.
    for (std::string part; safe && std::getline(parts, part, '/');) safe = part != "..";
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, which
    // would refuse them as control characters.
    for (char c : relative) safe = safe && static_cast<unsigned char>(c) >= 0x20;
    if (!safe) return "";
    return sys::WithTrailingSeparator(outFolder + relative);
}

// One pattern's list: open while its joined patterns follow.
class UttList {
  public:
    // Starts a list afresh, with the count back at zero. On failure the list stays closed, so the
    // joined patterns that follow it are dropped.
    bool Open(const std::string& path, const std::string& waveFolder) {
        file_.reset(std::fopen(path.c_str(), "w"));
        count_ = 0;
        if (file_) std::fprintf(file_.get(), "%s\n", waveFolder.c_str());
        return static_cast<bool>(file_);
    }
    bool IsOpen() const { return static_cast<bool>(file_); }
    // Needs an open list. Joined patterns append behind the earlier rows and share their count:
    // after "$ab", a following "=abc" writes a row with the text "abc" a second time and counts it
    // twice.
    void Add(const std::vector<DatabaseRow>& rows, const UttPattern& p) {
        for (const DatabaseRow& row : rows) {
            if (!MatchesUttPattern(p, row.text)) continue;
            std::fprintf(file_.get(), "%s\n", row.line.c_str());
            ++count_;
        }
    }
    // Does nothing on a closed list, so WriteLists can call it without checking.
    void Close() {
        if (!file_) return;
        std::fprintf(file_.get(), "number of utterances: %d\n", count_);
        file_.reset();
    }

  private:
    CFile file_;
    int count_ = 0;
};

// Pass 1: the rest list and "temp.txt"; the matched rows are kept for pass 2.
int SplitDatabase(const UtteranceSearch& s, const std::vector<UttPattern>& patterns,
                  sys::LineReader& database, std::vector<DatabaseRow>& matched) {
    CFile rest(std::fopen((s.outFolder + kRestList).c_str(), "w"));
    CFile temp(std::fopen((s.outFolder + kMatchedRows).c_str(), "w"));
    // Checked before the first row is read, so on failure `matched` is still empty.
    if (!rest || !temp) return -3;
    std::fprintf(rest.get(), "%s\n", s.waveFolder.c_str());
    for (std::string line; database.ReadLine(line);) {
        if (line.empty()) continue;
        DatabaseRow row{line, FourthToken(line)};
        // A row is kept once however many patterns it matches; pass 2 tests it against each of
        // them again.
        if (MatchesAny(patterns, row.text)) {
            std::fprintf(temp.get(), "%s\n", row.line.c_str());
            matched.push_back(std::move(row));
        } else {
            std::fprintf(rest.get(), "%s\n", row.line.c_str());
        }
    }
    return 0;
}

// Pass 2: one list per pattern, in order.
void WriteLists(const UtteranceSearch& s, const std::vector<UttPattern>& patterns,
                const std::vector<DatabaseRow>& matched,
                const std::function<void(std::string_view)>& report) {
    std::string folder = s.outFolder;
    UttList list;
    for (const UttPattern& p : patterns) {
        // Every kind but '=' ends the current list, folder markers included, so a '=' line
        // straight after a marker finds no open list and adds nothing.
        if (p.kind != UttPatternKind::kExactJoined) list.Close();
        switch (p.kind) {
            case UttPatternKind::kFolder: {
                // Resolved against the output folder, not the current one, so markers do not nest:
                // "/a" followed by "/b" leads to "b" beside "a". An ignored marker leaves the
                // previous folder in force.
                const std::string marked = MarkedFolder(s.outFolder, p.key);
                if (marked.empty() || !sys::CreateFolder(marked)) {
                    std::fprintf(stderr, "[utt search] folder marker %s ignored\n", p.line.c_str());
                } else {
                    folder = marked;
                }
                break;
            }
            case UttPatternKind::kExactJoined:
                if (list.IsOpen()) list.Add(matched, p);
                break;
            default:
                if (!list.Open(folder + UttListName(p.line), s.waveFolder)) {
                    report(kUttListFailed);
                    break;
                }
                list.Add(matched, p);
        }
    }
    list.Close();
}

// The sample bytes of a recording: after the header of a RIFF file, the whole
// of a headerless one. False when it cannot be read.
bool ReadSampleBytes(const std::string& path, std::vector<char>& bytes) {
    InputFile in;
    if (!in.Open(path)) return false;
    WaveHeader h;
    const long long at = ReadWaveHeader(in.get(), h);
    if (at < 0) return false;
    long long n = in.Length() - at;
    // The header may claim more than the file holds, so the smaller size wins. With samples
    // starting at byte 44 of a 1044-byte file, a dataSize of 800 reads 800 bytes and one of 5000
    // reads 1000.
    if (at > 0 && static_cast<long long>(h.dataSize) < n) n = h.dataSize;
    bytes.resize(static_cast<size_t>(std::max(n, 0LL)));
    std::fseek(in.get(), static_cast<long>(at), SEEK_SET);
    return std::fread(bytes.data(), 1, bytes.size(), in.get()) == bytes.size();
}

// The joined wave being written, with its label file.
class JoinedWave {
  public:
    ~JoinedWave() { Close(); }
    bool Open(const std::string& path) {
        // Must come first: it completes the previous wave's header from bytes_, which is then
        // zeroed for the new wave.
        Close();
        wave_.reset(std::fopen((path + ".wav").c_str(), "wb"));
        label_.reset(std::fopen((path + ".ctr").c_str(), "w"));
        bytes_ = 0;
        if (!wave_ || !label_) return false;
        // Reserves the header's space with a data size of zero; Close() writes it again with the
        // final size.
        WriteHeader();
        std::fputs(
            "filebase\tstart_time\tend_time\tlabel1\torig_filebase\torig_st\torig_et\tls_st\tls_"
            "et\tlabel2\tdur\tls_dur\n",
            label_.get());
        return true;
    }
    bool IsOpen() const { return static_cast<bool>(wave_); }
    int64_t Bytes() const { return bytes_; }
    // Needs an open wave. bytes_ is also the clock of the joined wave, from which JoinRecordings
    // derives the label times.
    void Append(const std::vector<char>& samples) {
        std::fwrite(samples.data(), 1, samples.size(), wave_.get());
        bytes_ += static_cast<int64_t>(samples.size());
    }
    std::FILE* Label() const { return label_.get(); }
    // Writes the final sizes and closes both files.
    void Close() {
        if (wave_) WriteHeader();
        wave_.reset();
        label_.reset();
    }

  private:
    void WriteHeader() {
        uint8_t header[kWaveHeaderBytes];
        EncodeWaveHeader(MakeWaveHeader(1, kJoinedWaveRate, static_cast<uint32_t>(bytes_)), header);
        std::fseek(wave_.get(), 0, SEEK_SET);
        std::fwrite(header, 1, sizeof header, wave_.get());
        // Back to the end, so that the next Append() lands behind the header and samples instead
        // of over them.
        std::fseek(wave_.get(), 0, SEEK_END);
    }
    CFile wave_;
    CFile label_;
    int64_t bytes_ = 0;
};

// Whether `key` occurs in Shift_JIS `text` from the start of one of its
// characters: a trail byte never starts a match, so lead and trail bytes are
// compared together.
bool ContainsSjisText(std::string_view text, std::string_view key) {
    // For the text bytes 83 41 (one two-byte character) and the key 41, position 0 differs and the
    // step of two skips the trail byte, so there is no match. An empty key matches at once.
    for (size_t pos = 0; pos + key.size() <= text.size(); pos += SjisCharLength(text, pos)) {
        if (text.compare(pos, key.size(), key) == 0) return true;
    }
    return false;
}

}  // namespace

UttPattern ParseUttPattern(std::string_view line) {
    UttPattern p;
    p.line = std::string(line.substr(0, kPatternLineMax));
    // A view into p.line, which must not change until the key is copied from it. The offset 0
    // covers an empty line, where substr(1) would throw.
    const std::string_view rest = std::string_view(p.line).substr(p.line.empty() ? 0 : 1);
    switch (p.line.empty() ? '\0' : p.line.front()) {
        case '$':
            p.kind = UttPatternKind::kPrefix;
            break;
        case '&':
            p.kind = UttPatternKind::kPart;
            break;
        case '=':
            p.kind = UttPatternKind::kExactJoined;
            break;
        case '/':
            p.kind = UttPatternKind::kFolder;
            break;
        default:
            p.kind = UttPatternKind::kExact;
            // Without a marker the first character belongs to the text, so the key is the whole
            // line.
            p.key = p.line;
            return p;
    }
    p.key = std::string(rest);
    return p;
}

bool MatchesUttPattern(const UttPattern& p, std::string_view text) {
    switch (p.kind) {
        case UttPatternKind::kPrefix:
            // A text shorter than the key yields a shorter piece, which cannot equal it.
            return text.substr(0, p.key.size()) == p.key;
        case UttPatternKind::kPart:
            return ContainsSjisText(text, p.key);
        case UttPatternKind::kFolder:
            return false;
        // Both exact kinds compare alike; they differ only in which list WriteLists puts the rows
        // into.
        default:
            return text == p.key;
    }
}

std::string UttListName(std::string_view patternLine) {
    std::string name(patternLine);
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') name[i] = '_';
        // Both dots are replaced at once, so "a..b" becomes "a__b" and "..." becomes "__.", while
        // a single dot stays.
        if (c == '.' && i + 1 < name.size() && name[i + 1] == '.') name[i] = name[i + 1] = '_';
    }
    return "list-" + name + ".txt";
}

// Both inputs are opened before any output is created, so the codes -1 and -2 leave existing lists
// untouched.
int SearchUtterances(const UtteranceSearch& search,
                     const std::function<void(std::string_view text)>& report) {
    std::vector<UttPattern> patterns;
    if (!ReadPatterns(search.patternPath, patterns)) {
        report(kUttPatternsMissing);
        return -1;
    }
    sys::LineReader database;
    if (!database.Open(search.databasePath)) {
        report(kUttDatabaseMissing);
        return -2;
    }
    std::vector<DatabaseRow> matched;
    if (SplitDatabase(search, patterns, database, matched) != 0) {
        report(kUttListFailed);
        return -3;
    }
    // A list that cannot be created is reported during this pass but does not change the result:
    // the closing text and 0 still follow.
    WriteLists(search, patterns, matched, report);
    report(kUttSearchDone);
    return 0;
}

int ArrangePerceptualSa(const std::string& tablePath, const std::string& outPath) {
    sys::LineReader in;
    if (!in.Open(tablePath)) return -1;
    CFile out(std::fopen(outPath.c_str(), "w"));
    if (!out) return -2;
    std::string line;
    in.ReadLine(line);  // the header
    while (in.ReadLine(line)) {
        if (line.empty()) continue;
        const std::vector<std::string> fields = SplitTabRow(line);
        std::string codes;
        for (int k = 0; k < kSpeechActCount; ++k) {
            const size_t f = kSaLeadingFields + k;
            // Columns missing from a short row count as not scored, as does text that is not a
            // number, which atoi turns into 0. Scores of 3, 1 and 2 in fields 5, 6 and 7 give
            // "af,bc".
            if (f >= fields.size() || std::atoi(fields[f].c_str()) <= 1) continue;
            if (!codes.empty()) codes += ',';
            codes += kSpeechActCodes[k];
        }
        // Written even when no code qualifies, so the output keeps one line for each non-empty
        // table row.
        std::fprintf(out.get(), "%s\n", codes.c_str());
    }
    return 0;
}

int JoinRecordings(const std::string& listPath, const std::string& siteFolder, int64_t byteLimit) {
    sys::LineReader in;
    if (!in.Open(listPath)) return -1;
    const std::string listName = sys::SplitPath(listPath).base;
    JoinedWave joined;
    std::string date;  // of the joined wave being written
    int number = 0;
    char letter = 'a';
    double previousT1 = 0.0;
    for (std::string line; in.ReadLine(line);) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        double t1 = 0.0, t2 = 0.0;
        std::string path;
        if (!(fields >> t1 >> t2 >> path)) continue;
        const size_t slash = path.find('/');
        const std::string rowDate = slash == std::string::npos ? "nodate" : path.substr(0, slash);

        bool begin = false;
        // Tested before appending, so a wave can exceed the limit by part of its last recording.
        // This case comes before the gap test and keeps the number: "-01a" is followed by "-01b".
        if (joined.IsOpen() && joined.Bytes() >= byteLimit) {
            ++letter;
            begin = true;
        } else if (t1 - t2 > previousT1 + t2) {
            // Reached when the gap is wide enough: after a row with t1 = 100, a row with t1 = 112
            // and t2 = 5 begins a wave (107 > 105), while t1 = 108 continues the current one (103
            // < 105).
            number = rowDate != date || !joined.IsOpen() ? 1 : number + 1;
            letter = 'a';
            begin = true;
        } else if (!joined.IsOpen()) {
            // A first row is measured against a previous t1 of 0: t1 = 3, t2 = 2 comes here (1 <
            // 2) and gets number 0, while t1 = 10, t2 = 2 gets number 1 above.
            number = 0;
            letter = 'a';
            begin = true;
        }
        previousT1 = t1;
        if (begin) {
            // Set only after the number is chosen, which compares the row with the date of the
            // wave before.
            date = rowDate;
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%02d%c", number, letter);
            if (!joined.Open(siteFolder + date + suffix)) return -2;
        }
        std::vector<char> samples;
        // An unreadable recording is left out, but its t1 already counts for the next gap test and
        // a wave begun for it stays open.
        if (!ReadSampleBytes(siteFolder + path, samples)) continue;
        // Taken before Append() moves the byte count. At two bytes a sample, 64000 bytes already
        // written put the start at 2.000 s.
        const double start = static_cast<double>(joined.Bytes()) / (2.0 * kJoinedWaveRate);
        const double seconds = static_cast<double>(samples.size()) / (2.0 * kJoinedWaveRate);
        joined.Append(samples);
        std::fprintf(joined.Label(), "%s\t%.03f\t%.03f\t%s\t%s\t%.03f\t%.03f\t\t\t%.2f\t%.03f\t\n",
                     listName.c_str(), start, start + seconds, sys::SplitPath(path).base.c_str(),
                     path.c_str(), t1 - t2, t1, seconds * 1000.0, seconds);
    }
    return 0;
}

}  // namespace kelvora
