// Checks that a label-file reader survives corrupt and truncated files: every
// truncation of a fixture and fixed-seed mutants of it (flipped bytes, lead bytes
// before line ends and at the end of the file, cells of 5000 bytes, NUL bytes,
// lines of 10,000 bytes without a line end, numbers that are not finite, stretches
// cut out, separators put in) are read into a tier, which must keep its
// invariants, and the reader must close the file.
//
//   ExpectReadsSafely(fixture, [](LabelTier& t) { t.ReadLabFile(); });
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "speechfiles/label_tier.h"
#include "speechfiles/label_tier_checks.h"

namespace kelvora::testing {

// A stream over bytes in memory, as a reader sees a file. Its buffer is given,
// so that opening it allocates next to nothing; one stream is open at a time.
inline std::FILE* MemoryStream(const std::string& bytes) {
    static char buffer[BUFSIZ];
    std::FILE* stream = bytes.empty()
                            ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    if (stream != nullptr) setvbuf(stream, buffer, _IOFBF, sizeof(buffer));
    return stream;
}

// The bytes a format gives meaning to: after which a number is put that is not
// finite, and which are put in at random places.
struct MutationAlphabet {
    std::string_view numberAfter;
    std::string_view breaks;
};

// Tab-separated rows with '#' comment lines.
inline constexpr MutationAlphabet kTabRows{"\t", "\t\n\r#"};
// Line-oriented transcriptions with space-separated cells, quotes, tags and
// comment marks.
inline constexpr MutationAlphabet kTranscriptLines{" \t\"=", "\t\n\r# \"<>&%"};

// One corruption of `bytes`, chosen by `random`. The insertions are cut from
// fixed filler so that a mutant costs few allocations.
inline void Mutate(std::string& bytes, std::mt19937& random,
                   const MutationAlphabet& alphabet = kTabRows) {
    static const std::string kLetters(10000, 'q');
    static const std::string kLeadPairs = [] {
        std::string pairs;
        for (int k = 0; k < 2500; ++k) pairs += "\x88q";
        return pairs;
    }();
    static const std::string kTabbed = [] {
        std::string line(10000, 'w');
        for (size_t k = 0; k < line.size(); k += 37) line[k] = '\t';
        return line;
    }();
    static const char* const kNumbers[] = {"nan",   "1e300",    "-inf",  "inf",
                                           "-1e39", "NAN(0x1)", "1e-400"};
    auto at = [&] { return static_cast<size_t>(random() % (bytes.size() + 1)); };
    // A line end, or the end of the text when there is none.
    auto lineEnd = [&] {
        size_t end = bytes.find_first_of("\r\n", at());
        return end == std::string::npos ? bytes.size() : end;
    };
    switch (random() % 9) {
        case 0:  // flipped bytes
            for (int k = 0, n = 1 + random() % 8; k < n && !bytes.empty(); ++k) {
                bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
            }
            break;
        case 1:  // lead bytes before line ends
            for (int k = 0, n = 1 + random() % 6; k < n; ++k) {
                bytes.insert(lineEnd(), 1, static_cast<char>(0x81 + random() % 16));
            }
            break;
        case 2:  // a lead byte at the end of the file
            bytes.push_back(static_cast<char>(0xE0 + random() % 32));
            break;
        case 3: {  // a cell of 5000 bytes, single- or double-byte
            const std::string& filler = random() % 2 ? kLetters : kLeadPairs;
            size_t pos = at();
            bytes.insert(pos, 1, '\t');
            bytes.insert(pos, filler, 0, 5000);
            break;
        }
        case 4:  // NUL bytes
            for (int k = 0, n = 1 + random() % 4; k < n; ++k) bytes.insert(at(), 1, '\0');
            break;
        case 5:  // a line of 10,000 bytes without a line end, inside or at the end
            if (random() % 2) {
                bytes.append(random() % 2 ? kLetters : kTabbed);
            } else {
                bytes.insert(at(), random() % 2 ? kLetters : kTabbed);
            }
            break;
        case 6: {  // a number that is not finite after a separator
            size_t separator = bytes.find_first_of(alphabet.numberAfter, at());
            if (separator != std::string::npos) bytes.insert(separator + 1, kNumbers[random() % 7]);
            break;
        }
        case 7:  // a stretch cut out
            bytes.erase(at(), random() % 300);
            break;
        default:  // separators, line ends and marks put in
            for (int k = 0, n = 1 + random() % 6; k < n; ++k) {
                bytes.insert(at(), 1, alphabet.breaks[random() % alphabet.breaks.size()]);
            }
            break;
    }
}

// Reads every truncation of `fixture` and `mutants` mutants of it (fixed seed)
// with `read` into a tier of `capacity` labels named `name`.
inline void ExpectReadsSafely(const std::string& fixture,
                              const std::function<void(LabelTier&)>& read, int mutants = 1500,
                              int capacity = 64, const std::string& name = "fixture") {
    LabelTier tier;
    auto readOnce = [&](const std::string& bytes) {
        tier.Allocate(capacity);
        tier.baseName = name;
        tier.file.Adopt(MemoryStream(bytes));
        read(tier);
        ASSERT_FALSE(tier.file.IsOpen());
        ASSERT_EQ(BrokenTierInvariant(tier), nullptr);
    };
    for (size_t length = 0; length <= fixture.size(); ++length) {
        readOnce(fixture.substr(0, length));
        if (::testing::Test::HasFatalFailure()) FAIL() << "truncated at " << length;
    }
    std::mt19937 random(20210315);
    std::string bytes;
    for (int mutant = 0; mutant < mutants; ++mutant) {
        bytes.assign(fixture);
        for (int k = 0, n = 1 + random() % 3; k < n; ++k) Mutate(bytes, random, kTranscriptLines);
        readOnce(bytes);
        if (::testing::Test::HasFatalFailure()) FAIL() << "mutant " << mutant;
    }
}

}  // namespace kelvora::testing
