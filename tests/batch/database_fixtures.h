// Label files and tables for the database tests, written in UTF-8 and turned
// into Shift_JIS (CP932) with iconv, as the corpus files are.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/process.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

// `utf8` as Shift_JIS bytes, through a file in `tmp`.
inline std::string Sjis(const TempFolder& tmp, const std::string& utf8) {
    const std::string in = tmp.Write("iconv-in.txt", utf8);
    const std::string out = tmp / "iconv-out.txt";
    EXPECT_EQ(sys::RunAndWait({"iconv", "-f", "UTF-8", "-t", "CP932", "-o", out, in}), 0);
    return TempFolder::Read(out);
}

// Writes `utf8` as a Shift_JIS file and returns its path.
inline std::string WriteSjis(const TempFolder& tmp, const std::string& name,
                             const std::string& utf8) {
    return tmp.Write(name, Sjis(tmp, utf8));
}

// A ".ctr" row: file base, times, text1, text2 (column 10) and label1..label5.
inline std::string CtrRow(const std::string& filebase, const char* ti, const char* tf,
                          const std::string& text1, const std::string& text2 = "",
                          const std::string& label1 = "", const std::string& label2 = "") {
    return filebase + "\t" + ti + "\t" + tf + "\t" + text1 + "\t\t\t\t\t\t" + text2 + "\t\t\t" +
           label1 + "\t" + label2 + "\t\t\t\n";
}

}  // namespace kelvora::testing
