/*
 * Checks that CopyMembers assigns just the members named in a tuple of member pointers, from the
 * second record to the first. The members differ in type, so the list has to be a tuple and not an
 * array.
 */
#include "base/member_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>

namespace kelvora {
namespace {

struct Record {
    int count = 3;
    short level = -1;
    std::string name = "start";
    std::array<int, 3> slots{1, 2, 3};
    double untouched = 0.5;
};

TEST(CopyMembers, CopiesEveryListedMemberOfAnyTypeAndNoOther) {
    constexpr std::tuple kListed{&Record::count, &Record::level, &Record::name, &Record::slots};
    const Record defaults;
    Record r;
    r.count = 40;
    r.level = 7;
    r.name = "changed";
    r.slots = {9, 9, 9};
    r.untouched = 8.25;

    CopyMembers(r, defaults, kListed);

    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.level, -1);
    EXPECT_EQ(r.name, "start");
    EXPECT_EQ(r.slots, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(r.untouched, 8.25);  // not in the list: kept
}

TEST(CopyMembers, AnEmptyListChangesNothing) {
    // Differs from the defaults in the members compared below, so a stray copy would show.
    const Record from{.count = 1, .level = 2, .name = "x", .slots = {}, .untouched = 3.0};
    Record to;
    CopyMembers(to, from, std::tuple<>{});
    EXPECT_EQ(to.count, 3);
    EXPECT_EQ(to.name, "start");
    EXPECT_EQ(to.untouched, 0.5);
}

}  // namespace
}  // namespace kelvora
