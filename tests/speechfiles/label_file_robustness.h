// Checks that a label-file reader survives corrupt and truncated files: every
// truncation of a fixture and fixed-seed mutants of it (flipped bytes, lead bytes
// before line ends and at the end of the file, cells of 5000 bytes, NUL bytes,
// lines of 10,000 bytes without a line end, time cells that are not numbers,
// stretches cut out, separators put in) are read into a tier, which must keep its
// invariants, and the reader must close the file.
//
//   ExpectReadsSafely(fixture, [](LabelTier& t) { t.ReadLabFile(); });
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "speechfiles/label_tier.h"

namespace kelvora::testing {

// A stream over bytes in memory, as a reader sees a file.
inline std::FILE* MemoryStream(const std::string& bytes) {
    if (bytes.empty()) return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
}

// Every invariant a read must keep, whatever the file held.
inline ::testing::AssertionResult TierIsSound(const LabelTier& tier) {
    if (tier.nLabels < 0 || tier.nLabels > tier.capacity) {
        return ::testing::AssertionFailure() << "count " << tier.nLabels;
    }
    for (int i = 0; i < tier.nLabels; ++i) {
        bool sizes = tier.filebase[i].size() <= kFileBaseMax &&
                     tier.orig_filebase[i].size() <= kFileBaseMax &&
                     tier.text1[i].size() <= kLabelTextMax && tier.text2[i].size() <= kLabelTextMax &&
                     tier.speaker[i].size() <= kParticipantMax &&
                     tier.listener[i].size() <= kParticipantMax;
        for (const std::string& column : tier.labelColumns[i]) {
            sizes = sizes && column.size() <= kLabelColumnMax;
        }
        if (!sizes) return ::testing::AssertionFailure() << "label " << i << " over its limits";
        bool finite = std::isfinite(tier.ti[i]) && std::isfinite(tier.tf[i]) &&
                      std::isfinite(tier.lsti[i]) && std::isfinite(tier.lstf[i]) &&
                      std::isfinite(tier.orig_ti[i]) && std::isfinite(tier.orig_tf[i]);
        if (!finite) return ::testing::AssertionFailure() << "label " << i << " time not finite";
    }
    return ::testing::AssertionSuccess();
}

// One corruption of `bytes`, chosen by `random`.
inline void Mutate(std::string& bytes, std::mt19937& random) {
    auto at = [&] { return static_cast<size_t>(random() % (bytes.size() + 1)); };
    auto lineEnds = [&] {
        std::vector<size_t> ends;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' || bytes[i] == '\n') ends.push_back(i);
        }
        return ends;
    };
    static const char* const kTimes[] = {"nan", "1e300", "-inf", "inf", "-1e39", "NAN(0x1)", "1e-400"};
    switch (random() % 9) {
        case 0:  // flipped bytes
            for (int k = 0, n = 1 + random() % 8; k < n && !bytes.empty(); ++k) {
                bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
            }
            break;
        case 1: {  // lead bytes before line ends
            std::vector<size_t> ends = lineEnds();
            for (int k = 0, n = 1 + random() % 6; k < n && !ends.empty(); ++k) {
                bytes.insert(ends[random() % ends.size()], 1, static_cast<char>(0x81 + random() % 16));
                ends = lineEnds();
            }
            break;
        }
        case 2:  // a lead byte at the end of the file
            bytes.push_back(static_cast<char>(0xE0 + random() % 32));
            break;
        case 3: {  // a cell of 5000 bytes
            std::string cell(5000, static_cast<char>('a' + random() % 26));
            if (random() % 2) {
                for (size_t k = 0; k + 1 < cell.size(); k += 2) cell[k] = '\x88';
            }
            bytes.insert(at(), cell + (random() % 2 ? "\t" : " "));
            break;
        }
        case 4:  // NUL bytes
            for (int k = 0, n = 1 + random() % 4; k < n; ++k) bytes.insert(at(), 1, '\0');
            break;
        case 5: {  // a line of 10,000 bytes without a line end
            std::string line(10000, 'q');
            for (size_t k = 0; k < line.size(); k += 1 + random() % 400) line[k] = " \t\"<>&-:"[random() % 8];
            if (random() % 2) {
                bytes += line;
            } else {
                bytes.insert(at(), line);
            }
            break;
        }
        case 6: {  // a number that is not finite after a separator
            size_t separator = bytes.find_first_of(" \t\"=", at());
            if (separator != std::string::npos) bytes.insert(separator + 1, kTimes[random() % 7]);
            break;
        }
        case 7: {  // a stretch cut out
            size_t from = at();
            bytes.erase(from, random() % 300);
            break;
        }
        default:  // separators and line ends put in
            for (int k = 0, n = 1 + random() % 6; k < n; ++k) {
                static const char kBreaks[] = {'\t', '\n', '\r', '#', ' ', '"', '<', '>', '&', '%'};
                bytes.insert(at(), 1, kBreaks[random() % sizeof(kBreaks)]);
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
        ASSERT_TRUE(TierIsSound(tier));
    };
    for (size_t length = 0; length <= fixture.size(); ++length) {
        readOnce(fixture.substr(0, length));
        if (::testing::Test::HasFatalFailure()) FAIL() << "truncated at " << length;
    }
    std::mt19937 random(20210315);
    for (int mutant = 0; mutant < mutants; ++mutant) {
        std::string bytes = fixture;
        for (int k = 0, n = 1 + random() % 3; k < n; ++k) Mutate(bytes, random);
        readOnce(bytes);
        if (::testing::Test::HasFatalFailure()) FAIL() << "mutant " << mutant;
    }
}

}  // namespace kelvora::testing
