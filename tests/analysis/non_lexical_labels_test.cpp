/*
 * Checks the labels that LabelNonLexicalUtterance writes into a record's prosody block: the
 * Shift-JIS intention text, the duration class, the tone codes and the voice-quality letters.
 * Labelled builds a fresh record for a case, lets the case's lambda change the block and the frame
 * count, fixes the segment bounds and then runs the labeller. The intention test also calls
 * IntentionRule on the same block, so a wrong rule number can be told apart from a wrong text.
 * Expected texts are written as UTF-8 and converted before they are compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/segment/segment_analysis.h"
#include "platform/text/japanese_text.h"

namespace kelvora {
namespace {

// A fresh block whose analysed part has n frames.
void SetFrames(SegmentProsody& p, int n) {
    // The end frame is inclusive, hence the minus one below: n = 9 gives frames 100 to 108.
    p.segStart = 100;
    p.segEnd = 100 + n - 1;
}
void Rising(SegmentProsody& p) {
    p.f0slp2a = 0.1f, p.f0slp2b = 0.2f;
}
void Falling(SegmentProsody& p) {
    p.f0slp2a = 0.1f, p.f0slp2b = 0.0f;
}

// The bounds are set after setup has run because setup may change n through its reference. A case
// that leaves n alone is labelled with 20 frames.
std::unique_ptr<FeatExtr> Labelled(const std::function<void(SegmentProsody&, int&)>& setup) {
    auto r = std::make_unique<FeatExtr>();
    int n = 20;
    setup(r->prosody, n);
    SetFrames(r->prosody, n);
    LabelNonLexicalUtterance(*r);
    return r;
}

// The table has one case for each rule from 1 to 31. Fields a case doesn't set keep what a fresh
// record holds, so a changed default in the prosody block can move cases such as 3 and 31, which
// set nothing but n.
TEST(LabelNonLexicalUtterance, EachIntentionRuleGivesItsShiftJisText) {
    struct Case {
        int rule;
        void (*setup)(SegmentProsody&, int&);
        const char* utf8;
    } cases[] = {
        {1,
         [](SegmentProsody& p, int& n) {
             n = 9;
             p.cnt_aspfrm = 5;
         },
         "気づき・驚き（あっ、おっ）戸惑い・驚き（えっ）"},
        {2,
         [](SegmentProsody& p, int& n) {
             n = 9;
             p.f0move2 = 2;
         },
         "聞き返し・意外"},
        {3, [](SegmentProsody&, int& n) { n = 9; }, "気付き（あっ、おっ）戸惑い（えっ）"},
        {4,
         [](SegmentProsody& p, int& n) {
             n = 90;
             p.f0move2 = 1;
             p.f0move1 = -1;
             p.cnt_pressedfrm = 6;
         },
         "困惑・嫌悪（うーん、えー）感心（へー、はー）"},
        {5,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 1;
             // Rules 5 to 7 share 20 frames and a second movement of 1. With 16 in cnt_perfrm, a
             // first movement of -3 gives rule 5 and -1.5 gives rule 6; rule 7 is reached with -1
             // and a count of 15.
             p.f0move1 = -3;
             p.cnt_perfrm = 16;
         },
         "否定（ううん）残念（あーあ）感心（へー）？不満（えー）"},
        {6,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 1;
             p.f0move1 = -1.5f;
             p.cnt_perfrm = 16;
         },
         "？否定（ううん）？残念（あーあ）？感心（へー）？不満（えー）"},
        {7,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 1;
             p.f0move1 = -1;
             p.cnt_perfrm = 15;
         },
         "？困惑・嫌悪（うん、えー）？感心（へー、はー）"},
        {8,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 3;
             p.cnt_aperfrm = 5;
         },
         "驚き・意外"},
        {9,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 3;
             Rising(p);
         },
         "聞き返し・意外"},
        {10,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 3;
             Falling(p);
         },
         "驚き・意外"},
        {11,
         [](SegmentProsody& p, int& n) {
             n = 40;
             p.f0move2 = 3;
             Rising(p);
             p.cnt_aspfrm = 4;
         },
         "不満・疑い・非難"},
        {12,
         [](SegmentProsody& p, int& n) {
             n = 40;
             p.f0move2 = 3;
             Falling(p);
             // A single frame separates this case from the next: a cnt_aspfrm of 4 in 40 frames
             // gives rule 12, and 3 gives rule 13.
             p.cnt_aspfrm = 4;
         },
         "驚き・意外"},
        {13,
         [](SegmentProsody& p, int& n) {
             n = 40;
             p.f0move2 = 3;
             Falling(p);
             p.cnt_aspfrm = 3;
         },
         "感心・羨望"},
        {14,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 1.5f;
             p.cnt_aspfrm = 5;
         },
         "驚き・意外"},
        {15,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 2;
             Rising(p);
         },
         "？相槌、戸惑い"},
        {16,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 1.5f;
             Falling(p);
         },
         "驚き・意外"},
        {17,
         [](SegmentProsody& p, int& n) {
             n = 40;
             p.f0move2 = 1.5f;
             Rising(p);
         },
         "曖昧：？感心"},
        {18,
         [](SegmentProsody& p, int& n) {
             n = 40;
             p.f0move2 = 1.5f;
             Falling(p);
             p.cnt_aperfrm = 4;
         },
         "驚き・意外"},
        {19,
         [](SegmentProsody& p, int& n) {
             n = 40;
             p.f0move2 = 1.5f;
             Falling(p);
         },
         "感心・羨望"},
        {20,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = 0;
             p.cnt_aspfrm = 6;
         },
         "驚き・意外"},
        {21,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = -1;
             p.cnt_aspfrm = 5;
             p.cnt_perfrm = 9;
         },
         "？相槌"},
        {22,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = -1;
         },
         "？"},
        {23,
         [](SegmentProsody& p, int& n) {
             n = 64;
             p.f0move2 = -1.5f;
         },
         "？相槌"},
        {24,
         [](SegmentProsody& p, int& n) {
             n = 65;
             p.f0move2 = 0;
         },
         "考え中（うーん）、感心（へー）、えー（曖昧）"},
        {25,
         [](SegmentProsody& p, int& n) {
             n = 20;
             p.f0move2 = -2;
         },
         "肯定・相槌"},
        {26,
         [](SegmentProsody& p, int& n) {
             n = 40;
             p.f0move2 = -3;
             p.cnt_pressedfrm = 6;
         },
         "感心（へー、はー） 困惑・嫌悪（うーん、えー）"},
        {27,
         [](SegmentProsody& p, int& n) {
             // 64 frames here and 65 in the next case, with the same f0move2, pin the length at
             // which rule 27 gives way to rule 28.
             n = 64;
             p.f0move2 = -3;
         },
         "相槌・同意・共感"},
        {28,
         [](SegmentProsody& p, int& n) {
             n = 65;
             p.f0move2 = -3;
         },
         "考え中・困惑・落胆"},
        {29,
         [](SegmentProsody& p, int& n) {
             // Cases 29 to 31 leave both F0 movements at their fresh values, so the pressed-frame
             // count and the length decide between them.
             n = 20;
             p.cnt_pressedfrm = 6;
         },
         "感心（へー、はー） 困惑・嫌悪（うーん、えー）"},
        {30,
         [](SegmentProsody& p, int& n) {
             n = 64;
             p.cnt_pressedfrm = 5;
         },
         "？"},
        {31, [](SegmentProsody&, int& n) { n = 65; }, "？考え中"},
    };
    for (const Case& c : cases) {
        auto r = Labelled(c.setup);
        EXPECT_EQ(IntentionRule(r->prosody), c.rule);
        std::string expected = text::Utf8ToCp932(c.utf8);
        EXPECT_EQ(r->prosody.pred_sa, expected) << "rule " << c.rule;
        // Converting back shows that no character was lost on the way to Shift-JIS; the comparison
        // above runs the same converter on both sides and could miss that.
        EXPECT_EQ(text::Cp932ToUtf8(r->prosody.pred_sa), c.utf8) << "rule " << c.rule;
        EXPECT_LE(r->prosody.pred_sa.size(), 63u) << "rule " << c.rule;
    }
}

TEST(LabelNonLexicalUtterance, LongestTextFitsTheFieldOnlyAsShiftJis) {
    // Rule 6 has 30 full-width characters. At two bytes each in Shift-JIS they take 60 and stay
    // within the limit of 63, while UTF-8 needs three bytes each, 90 in all.
    std::string_view longest = IntentionText(6);
    EXPECT_EQ(longest.size(), 60u);
    EXPECT_GT(text::Cp932ToUtf8(longest).size(), 63u);
    // Full-width question mark, then the first character of "否定".
    EXPECT_EQ(std::string(longest.substr(0, 2)), "\x81\x48");
    EXPECT_EQ(std::string(IntentionText(22)), "\x81\x48");
    // Rule numbers run from 1 to 31; the numbers just outside that range give an empty text.
    EXPECT_TRUE(IntentionText(0).empty());
    EXPECT_TRUE(IntentionText(32).empty());
    // Rules 26 and 29 keep one half-width space after the first closing parenthesis.
    EXPECT_NE(std::string(IntentionText(26)).find("\x81\x6a "), std::string::npos);
}

TEST(LabelNonLexicalUtterance, DurationClassByFrameCount) {
    // After the plain 9, the lengths come in pairs around each edge: 16 and 17, 33 and 34, 59 and
    // 60.
    struct Case {
        int n;
        const char* dur;
    } cases[] = {{9, "S"}, {16, "S"}, {17, "L"}, {33, "L"}, {34, "VL"}, {59, "VL"}, {60, "EL"}};
    for (const Case& c : cases) {
        auto r = Labelled([&](SegmentProsody&, int& n) { n = c.n; });
        EXPECT_EQ(r->prosody.pred_dur, c.dur) << c.n;
    }
}

TEST(LabelNonLexicalUtterance, VeryShortPartWithAspirationIsRuleOneWhateverItsF0) {
    // An f0move2 of 2 at this length gives rule 2 in the table above, so this case shows that the
    // aspiration count is decided before the F0 movement.
    auto r = Labelled([](SegmentProsody& p, int& n) {
        n = 9;
        p.cnt_aspfrm = 5;
        p.f0move2 = 5;
        p.f0move1 = -3;
    });
    EXPECT_EQ(IntentionRule(r->prosody), 1);
    EXPECT_EQ(r->prosody.pred_dur, "S");
}

TEST(LabelNonLexicalUtterance, ToneCodesJoinResetAndBothMovements) {
    // The three codes are joined without a separator. In the first row the reset of 1.5 gives
    // "Rt", the first movement of 2.0 gives "Rs" and the second of 0.3 gives "Ft". A second
    // movement of -10000, the missing value, adds nothing.
    struct Case {
        float reset, m1, m2;
        const char* tone;
    } cases[] = {
        {1.5f, 2.0f, 0.3f, "RtRsFt"},    {1.5f, -3.0f, 2.0f, "RtFaRs"},
        {1.0f, 5.0f, 0.8f, "RRsRs?"},    {-10000.0f, -7.0f, -1.5f, "FFaFa?"},
        {0.0f, -10000.0f, -7.0f, "FFa"}, {0.0f, 0.0f, -1.0f, ""},
        {0.0f, -2.0f, -2.0f, ""},        {0.0f, 1.0f, -10000.0f, ""},
        {0.0f, 4.0f, -6.0f, "RsFa"},
    };
    for (const Case& c : cases) {
        auto r = Labelled([&](SegmentProsody& p, int&) {
            p.f0reset = c.reset;
            p.f0move1 = c.m1;
            p.f0move2 = c.m2;
        });
        EXPECT_EQ(r->prosody.pred_tone, c.tone) << c.reset << " " << c.m1 << " " << c.m2;
    }
}

TEST(LabelNonLexicalUtterance, VoiceQualityLettersInTheirOrder) {
    // A count of 6 earns a letter and 5 does not. For aspiration a1a3 decides as well: 10 gives
    // "W", 25 gives "B", and 20 gives neither.
    struct Case {
        int aper, asp, pres, fry;
        float a1a3;
        const char* vq;
    } cases[] = {
        {6, 6, 6, 6, 10.0f, "HWPC"}, {0, 6, 0, 0, 25.0f, "B"}, {0, 6, 0, 0, 20.0f, ""},
        {5, 5, 5, 5, 10.0f, ""},     {0, 0, 0, 6, 20.0f, "C"},
    };
    for (const Case& c : cases) {
        auto r = Labelled([&](SegmentProsody& p, int&) {
            p.cnt_aperfrm = static_cast<int16_t>(c.aper);
            p.cnt_aspfrm = static_cast<int16_t>(c.asp);
            p.cnt_pressedfrm = static_cast<int16_t>(c.pres);
            p.cnt_vffrm = static_cast<int16_t>(c.fry);
            p.a1a3_mean = c.a1a3;
        });
        EXPECT_EQ(r->prosody.pred_vq, c.vq) << c.vq;
    }
}

}  // namespace
}  // namespace kelvora
