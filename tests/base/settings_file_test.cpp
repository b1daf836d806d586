/*
 * Checks how settings text becomes typed values: a key line is followed by its value line, the
 * value is looked up by key, then parsed, narrowed, truncated or clamped by the getter asked for.
 * A getter returns false and leaves its target alone when the key has no value, so callers can
 * load defaults first. The later tests cover the range rules of single settings and the small
 * helpers for sample clipping and time stamps.
 */
#include "base/settings_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/missing_values.h"
#include "base/sample_clip.h"
#include "base/time_stamp.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

TEST(SettingsFile, ReadsKeysWithEitherLineEnd) {
    for (const char* eol : {"\n", "\r\n"}) {
        TempFolder tmp;
        std::string text = std::string("[NFFT]") + eol + "512" + eol + "[alpha] (0..1)" + eol +
                           "0.25" + eol + "[name]" + eol + "a b" + eol;
        SettingsFile file;
        ASSERT_TRUE(file.Open(tmp.Write("c.txt", text)));
        int nfft = 0;
        double alpha = 0;
        std::string name;
        EXPECT_TRUE(file.GetInt("[NFFT]", nfft));
        EXPECT_EQ(nfft, 512);
        EXPECT_TRUE(file.GetDouble("[alpha]", alpha));  // matched on the key's length
        EXPECT_DOUBLE_EQ(alpha, 0.25);
        EXPECT_TRUE(file.GetString("[name]", name));
        // The numbers would parse even with a carriage return left behind them; the string
        // comparison is what shows that it was removed.
        EXPECT_EQ(name, "a b");
    }
}

TEST(SettingsFile, SkipsCommentLinesOnlyWhenAsked) {
    const char* text = "[order]\n# comment\n# another\n12\n";
    SettingsFile plain;
    plain.SetText(text);
    // Without the flag the line right after the key is the value, whatever it holds.
    EXPECT_EQ(plain.Value("[order]"), "# comment");
    SettingsFile skipping;
    skipping.SetText(text, SettingsFile::kSkipComments);
    int order = 0;
    EXPECT_TRUE(skipping.GetInt("[order]", order));
    EXPECT_EQ(order, 12);
}

TEST(SettingsFile, LastOccurrenceWinsAndUnknownKeysAreIgnored) {
    SettingsFile file;
    file.SetText("[a]\n1\n[other]\n7\n[a]\n2\n[b]\n");
    // The starting values differ from anything in the text, so a getter that wrote on failure
    // would be noticed.
    int a = 0, b = 99, c = 99;
    EXPECT_TRUE(file.GetInt("[a]", a));
    EXPECT_EQ(a, 2);
    EXPECT_FALSE(file.GetInt("[b]", b));  // key on the last line has no value
    EXPECT_EQ(b, 99);
    EXPECT_FALSE(file.GetInt("[c]", c));
    EXPECT_EQ(c, 99);
    EXPECT_EQ(file.Values("[a]"), (std::vector<std::string>{"1", "2"}));
}

TEST(SettingsFile, AValueLineIsNeverReadAsAKey) {
    SettingsFile file;
    // The second line is used up as the value of the first, so it does not open a new pair and 5
    // belongs to no key.
    file.SetText("[a]\n[a]\n5\n");
    EXPECT_EQ(file.Value("[a]"), "[a]");
}

TEST(SettingsFile, SequentialReadingTakesEveryValueLineOnceInFileOrder) {
    // "[b]" after "[a]" is a value; the per-key reading finds it as a key too.
    const std::string text = "[a]\n[b]\n5\n[b] more\r\n7\r\nx\n[b]\n\n[a]";
    SettingsFile perKey;
    perKey.SetText(text);
    EXPECT_EQ(perKey.Values("[b]"), (std::vector<std::string>{"5", "7", ""}));
    SettingsFile sequential;
    sequential.SetTextSequential(text, {"[a]", "[b]"});
    ASSERT_EQ(sequential.Entries().size(), 3u);
    EXPECT_EQ(sequential.Entries()[0].key, "[a]");
    EXPECT_EQ(sequential.Entries()[0].value, "[b]");
    EXPECT_EQ(sequential.Entries()[1].value, "7");
    EXPECT_EQ(sequential.Entries()[2].value, "");
    EXPECT_EQ(sequential.Value("[a]"), "[b]");  // the key on the last line has no value
    EXPECT_EQ(sequential.Values("[b]"), (std::vector<std::string>{"7", ""}));
    // A line over 1023 characters counts as two: its second piece is a key.
    sequential.SetTextSequential(std::string(1023, 'x') + "[a]\n1\n[b]\n" + std::string(1030, 'y'),
                                 {"[a]", "[b]"});
    EXPECT_EQ(sequential.Value("[a]"), "1");
    // The value of 1030 characters is cut to its first 1023; the other 7 form a piece that matches
    // no key.
    EXPECT_EQ(sequential.Value("[b]"), std::string(1023, 'y'));
    // A plain reading afterwards is per key again.
    sequential.SetText(text);
    EXPECT_EQ(sequential.Values("[b]").size(), 3u);
}

TEST(SettingsFile, MissingFileIsReportedAndKeepsDefaults) {
    TempFolder tmp;
    SettingsFile file;
    EXPECT_FALSE(file.Open(tmp / "missing.txt"));
    int v = 42;
    EXPECT_FALSE(file.GetInt("[x]", v));
    EXPECT_EQ(v, 42);
}

TEST(SettingsFile, ParsesNumbersLikeTheCConversions) {
    struct Case {
        const char* text;
        int i;
        double d;
    } cases[] = {
        {"12", 12, 12.0},
        {"  -7x", -7, -7.0},
        {"+3.5", 3, 3.5},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"1e3", 1, 1000.0},
        {"99999999999", 2147483647, 99999999999.0},
        {"-0.5", 0, -0.5},
    };
    for (const auto& c : cases) {
        // The integer reading stops at the first character that cannot belong to an integer, so
        // 1e3 gives 1 where the real reading gives 1000. Text without a leading number gives 0,
        // and a number too large for an int stops at the largest one.
        EXPECT_EQ(ParseInt(c.text), c.i) << c.text;
        EXPECT_DOUBLE_EQ(ParseDouble(c.text), c.d) << c.text;
    }
}

TEST(SettingsFile, NarrowsNumbersAsSixteenBitFieldsReceiveThem) {
    struct Case {
        const char* text;
        short int16;
        short realInt16;
    } cases[] = {
        {"70000", 4464, 4464},   {"-1.9", -1, -1},       {"32768", -32768, -32768},
        {"2.99", 2, 2},          {"nan", 0, 0},          {"1e9", 1, -13824},
        {"99999999999", -1, -1}, {"-99999999999", 0, 0},
    };
    // Narrowing keeps the low sixteen bits: 70000 - 65536 = 4464. Values beyond the int range are
    // held at its ends first, so 99999999999 becomes 2147483647, whose low bits are all set and
    // read as -1. For 1e9 the real reading leaves 51712, which is -13824 as a signed value.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInt16(c.text), c.int16) << c.text;
        EXPECT_EQ(ParseRealInt16(c.text), c.realInt16) << c.text;
    }
    EXPECT_EQ(TruncateToInt(-2.7), -2);
    EXPECT_EQ(TruncateToInt(1e20), 2147483647);
    // Written as a difference because 2147483648 does not fit in an int.
    EXPECT_EQ(TruncateToInt(-1e20), -2147483647 - 1);
    EXPECT_EQ(TruncateToInt(std::nan("")), 0);
}

TEST(SettingsFile, TypedGettersConvertOnlyKeysThatArePresent) {
    SettingsFile file;
    file.SetText("[big]\n70000\n[real]\n1.26\n[half]\n0.9\n[two]\n2\n[minus]\n-3\n");
    int v = 7;
    EXPECT_FALSE(file.GetInt16("[none]", v));
    EXPECT_FALSE(file.GetTruncated("[none]", 10.0, v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(file.GetInt16("[big]", v));
    EXPECT_EQ(v, 4464);
    // The scale is applied before the fraction is dropped: 1.26 * 100 gives 126, while truncating
    // first would give 100.
    EXPECT_TRUE(file.GetTruncated("[real]", 100.0, v));
    EXPECT_EQ(v, 126);

    struct SwitchCase {
        const char* key;
        short on;
    } switches[] = {{"[half]", 0}, {"[real]", 1}, {"[two]", 1}, {"[minus]", 0}, {"[big]", 1}};
    // A switch is on when the truncated number is above zero, so 0.9 and -3 are both off, and any
    // larger number is stored as 1. The field starts at 5 so that a missed write shows.
    for (const auto& c : switches) {
        short field = 5;
        EXPECT_TRUE(file.GetSwitch(c.key, field)) << c.key;
        EXPECT_EQ(field, c.on) << c.key;
    }
    short field = 5;
    EXPECT_FALSE(file.GetSwitch("[none]", field));
    EXPECT_FALSE(file.GetClamped("[none]", 0, 1, field));
    EXPECT_EQ(field, 5);
    // A value outside the limits is moved to the nearer one and still counts as found, unlike a
    // missing key, which leaves the field as it was.
    EXPECT_TRUE(file.GetClamped("[minus]", 0, 1, field));
    EXPECT_EQ(field, 0);
    EXPECT_TRUE(file.GetClamped("[big]", 10, 200, field));  // 70000 reads as 4464
    EXPECT_EQ(field, 200);
    EXPECT_TRUE(file.GetClamped("[two]", 0, 5, field));
    EXPECT_EQ(field, 2);
}

// The readers' rules rest on these: an open end takes infinity, "above zero"
// refuses 0 and not-a-number, and holding keeps not-a-number.
TEST(Setting, RangeRulesTreatInfinityAndNotANumberAsTheReadersNeed) {
    // OrDefault replaces a refused value with the default instead of moving it to the nearest
    // limit, so -2 gives 1.0 here.
    constexpr Setting<double> positive{"[alpha]", 1.0, kAboveZero<double>};
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        double value;
        double orDefault;
    } cases[] = {
        {0.5, 0.5},
        {inf, inf},
        {0.0, 1.0},
        {-0.0, 1.0},
        {-2.0, 1.0},
        {nan, 1.0},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()}};
    for (const Case& c : cases) EXPECT_EQ(positive.OrDefault(c.value), c.orDefault) << c.value;

    constexpr Setting<float> angle{"[ics angle]", 20.0f, 0.0f, 180.0f};
    EXPECT_EQ(angle.Held(-1.0f), 0.0f);
    EXPECT_EQ(angle.Held(200.0f), 180.0f);
    EXPECT_EQ(angle.Held(90.0f), 90.0f);
    // Not-a-number compares false with both limits and so passes through Held; a reader that must
    // keep it out has to ask Accepts. It is tested with isnan because it does not equal itself.
    EXPECT_TRUE(std::isnan(angle.Held(std::nanf(""))));
    EXPECT_FALSE(angle.Accepts(std::nanf("")));

    // With no upper limit given, the range is open above and Held only raises small values.
    constexpr Setting<int> atLeastOne{"[priority]", 5, 1};
    EXPECT_EQ(atLeastOne.Held(-7), 1);
    EXPECT_EQ(atLeastOne.Held(std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
}

// A table entry whose default lies outside its own range stops a constant
// table from compiling; built at run time it stops the program.
TEST(SettingDeathTest, DefaultOutsideItsRangeIsRefused) {
    EXPECT_DEATH(Setting<int>("[label width]", 5, 10, 200), "outside its own range");
    // 3 lies inside 0..10 and is refused because of kSpecialDefault: a default marked special has
    // to lie outside the range, as -1 does below.
    EXPECT_DEATH(Setting<int>("[id]", 3, 0, 10, kSpecialDefault), "outside its own range");
    EXPECT_EQ(Setting<int>("[id]", -1, 0, 10, kSpecialDefault).defaultValue, -1);
}

TEST(Base, ClipsSamplesToSixteenBits) {
    EXPECT_EQ(ClipSample(40000), 32767);
    EXPECT_EQ(ClipSample(-40000), -32768);
    // The fraction is dropped toward zero and not rounded, so 123.9 gives 123 and -123.9 gives
    // -123.
    EXPECT_EQ(ClipSample(123.9), 123);
    EXPECT_EQ(ClipSample(-123.9), -123);
    EXPECT_EQ(ClipSample(1e300), 32767);
    EXPECT_EQ(ClipSample(std::nan("")), 0);
    EXPECT_EQ(kMissingTrackValue, -10000);
    EXPECT_EQ(kMissingParamValue, -100);
    EXPECT_EQ(kMissingTime, -1);
}

TEST(Base, FormatsTimeStamps) {
    sys::LocalTime t;
    t.year = 2021;
    t.month = 3;
    t.day = 5;
    t.hour = 9;
    t.minute = 7;
    t.second = 2;
    t.millisecond = 45;
    // Each field is padded with zeros to a fixed width, three digits for the milliseconds, so
    // stamps with four-digit years sort as text in time order.
    EXPECT_EQ(FormatTimeStamp(t), "20210305-090702-045");
    EXPECT_EQ(FormatDayFolder(t), "20210305/");
}

}  // namespace
}  // namespace kelvora
