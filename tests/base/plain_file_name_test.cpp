/*
 * Checks that PlainFileName keeps what follows the last slash or backslash, and gives an empty
 * name when that is nothing, a single dot or two dots.
 */
#include "base/plain_file_name.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(PlainFileName, NamesFromContentStayInTheirFolder) {
    const struct {
        const char* in;
        const char* out;
    } table[] = {
        {"../x", "x"},
        {"a\\b\\c.txt", "c.txt"},
        {"..", ""},
        {"dir/", ""},
        {"r.txt", "r.txt"},
        {"/etc/passwd", "passwd"},
        {"", ""},
        {"a/.", ""},
        // "\x95\x5c" is one Shift_JIS character whose second byte is 0x5C.
        {"\x95\x5c.ctr", "\x95\x5c.ctr"},
        {"dir\\\x95\x5c\x95\x5c", "\x95\x5c\x95\x5c"},
        {"\x95\x5c/..\\y", "y"},
    };
    // The input is printed on failure, as the rows have no names.
    for (const auto& c : table) EXPECT_EQ(PlainFileName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kelvora
