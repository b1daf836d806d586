// Transcription files for the reader tests, written as UTF-8 text and converted
// at test time: to Shift_JIS through platform/text, to other encodings with the
// iconv tool.
//
//   TempFolder tmp;
//   LabelTier tier;
//   ASSERT_EQ(ReadTranscript(tier, tmp, "a.lab", "0 1.5 はい\n"), 0);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/process.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

inline std::string S(std::string_view utf8) {
    return text::Utf8ToCp932(utf8);
}
inline std::string U(std::string_view cp932) {
    return text::Cp932ToUtf8(cp932);
}

// Writes `utf8` converted by iconv to `encoding` as `name`; returns the path.
inline std::string WriteConverted(const TempFolder& tmp, const std::string& name,
                                  std::string_view utf8, const std::string& encoding) {
    std::string source = tmp.Write(name + ".utf8", utf8);
    std::string path = tmp / name;
    EXPECT_EQ(sys::RunAndWait({"iconv", "-f", "UTF-8", "-t", encoding, "-o", path, source}), 0);
    return path;
}

// Writes `utf8` in Shift_JIS as `name` and reads it into `tier`.
inline int ReadTranscript(LabelTier& tier, const TempFolder& tmp, const std::string& name,
                          std::string_view utf8, signed char channel = 0) {
    return tier.ReadLabelFile(tmp.Write(name, S(utf8)), channel, 0.0);
}

// The labels' texts in UTF-8.
inline std::vector<std::string> Texts(const LabelTier& tier) {
    std::vector<std::string> out;
    for (int i = 0; i < tier.nLabels; ++i) out.push_back(U(tier.text1[i]));
    return out;
}

using TextList = std::vector<std::string>;

}  // namespace kelvora::testing
