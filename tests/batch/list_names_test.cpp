/*
 * Checks the string helpers that turn a list's path into an output name and a list line into a
 * folder to which file names can be appended.
 */
#include "batch/list_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvora {
namespace {

TEST(ReplaceExtension, TheFileNamesLastDotStartsTheExtension) {
    const struct {
        const char* path;
        const char* out;
    } cases[] = {
        {"/c/list.txt", "/c/list-hist.txt"},
        {"/c/list.v2.txt", "/c/list.v2-hist.txt"},
        {"/c.d/list", "/c.d/list-hist.txt"},  // a dot in a folder is no extension
        {"c\\d.e\\list", "c\\d.e\\list-hist.txt"},
        {"/c/.hidden", "/c/.hidden-hist.txt"},  // nor is a name's first character
        {"list.", "list-hist.txt"},
        {"", "-hist.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceExtension(c.path, "-hist.txt"), c.out) << c.path;
}

TEST(FolderLine, TextBeforeTheTabWithASeparator) {
    const std::vector<std::string> lines = {"/w\tcomment", "/l/", "c:\\x\\", "", "rel dir"};
    EXPECT_EQ(FolderLine(lines, 0), "/w/");
    EXPECT_EQ(FolderLine(lines, 1), "/l/");
    EXPECT_EQ(FolderLine(lines, 2), "c:\\x\\");
    // A blank line stays empty, because a separator added to it would name the root folder. Index
    // 5 lies past the last line and gives the same result.
    EXPECT_EQ(FolderLine(lines, 3), "");
    EXPECT_EQ(FolderLine(lines, 4), "rel dir/");
    EXPECT_EQ(FolderLine(lines, 5), "");
}

}  // namespace
}  // namespace kelvora
