// LabelNonLexicalUtterance: duration class, F0-movement codes, voice-quality
// letters and intention label of a short non-lexical utterance
// (segment_analysis.h).

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "analysis/record/feat_extr.h"
#include "analysis/segment/segment_analysis.h"
#include "platform/text/japanese_text.h"

namespace kelvora {

namespace {

// Turns the numbers held in a record's prosody block into four strings: a duration class, tone
// codes, voice-quality letters and an intention text. The first three come from independent
// threshold tests, while the text comes from a decision tree that yields a rule number, which then
// indexes a table converted to Shift_JIS. Nothing is measured here, so the F0 and voice-quality
// analyses must already have filled the block. The value below marks an F0 measure that could not
// be taken.
constexpr float kMissing = -10000.0f;

// The intention labels of rules 1 to 31, written here in UTF-8 and kept in
// memory as Shift_JIS; the longest is 60 bytes in Shift_JIS.
constexpr std::array<const char*, 31> kIntentionTextsUtf8 = {
    "気づき・驚き（あっ、おっ）戸惑い・驚き（えっ）",                // 1
    "聞き返し・意外",                                                // 2
    "気付き（あっ、おっ）戸惑い（えっ）",                            // 3
    "困惑・嫌悪（うーん、えー）感心（へー、はー）",                  // 4
    "否定（ううん）残念（あーあ）感心（へー）？不満（えー）",        // 5
    "？否定（ううん）？残念（あーあ）？感心（へー）？不満（えー）",  // 6
    "？困惑・嫌悪（うん、えー）？感心（へー、はー）",                // 7
    "驚き・意外",                                                    // 8
    "聞き返し・意外",                                                // 9
    "驚き・意外",                                                    // 10
    "不満・疑い・非難",                                              // 11
    "驚き・意外",                                                    // 12
    "感心・羨望",                                                    // 13
    "驚き・意外",                                                    // 14
    "？相槌、戸惑い",                                                // 15
    "驚き・意外",                                                    // 16
    "曖昧：？感心",                                                  // 17
    "驚き・意外",                                                    // 18
    "感心・羨望",                                                    // 19
    "驚き・意外",                                                    // 20
    "？相槌",                                                        // 21
    "？",                                                            // 22
    "？相槌",                                                        // 23
    "考え中（うーん）、感心（へー）、えー（曖昧）",                  // 24
    "肯定・相槌",                                                    // 25
    "感心（へー、はー） 困惑・嫌悪（うーん、えー）",                 // 26
    "相槌・同意・共感",                                              // 27
    "考え中・困惑・落胆",                                            // 28
    "感心（へー、はー） 困惑・嫌悪（うーん、えー）",                 // 29
    "？",                                                            // 30
    "？考え中",                                                      // 31
};

const std::array<std::string, 31>& IntentionTexts() {
    // Converted once, on the first call, and kept for the life of the program, so views into these
    // strings stay valid.
    static const std::array<std::string, 31> texts = [] {
        std::array<std::string, 31> t;
        for (size_t i = 0; i < t.size(); ++i) t[i] = text::Utf8ToCp932(kIntentionTextsUtf8[i]);
        return t;
    }();
    return texts;
}

// The exact comparison works because the marker is assigned as a constant, not computed.
bool Present(float v) {
    return v != kMissing;
}

// Upper limits are exclusive: 33 frames give "L", 34 give "VL".
std::string DurationClass(int n) {
    if (n < 17) return "S";
    if (n < 34) return "L";
    if (n < 60) return "VL";
    return "EL";
}

// The code of an F0 movement m1 (present) or m2.
const char* MovementCode(float m, bool second) {
    if (m > 4) return "RRs";
    if (m > 1) return "Rs";
    // Small movements get a code only in second position: 0.7 gives "Rs?" as m2 but an empty
    // string as m1.
    if (second) {
        if (m > 0.5f) return "Rs?";
        if (m > -1) return "Ft";
        if (m > -2 && m < -1) return "Fa?";
    }
    if (m >= -6 && m < -2) return "Fa";
    if (m < -6) return "FFa";
    return "";
}

// Concatenates reset, first and second movement in that order: a reset of 1.5 with movements -3
// and 2 gives "RtFaRs".
std::string ToneCodes(const SegmentProsody& p) {
    std::string s;
    // A missing reset fails this test by itself, but a missing movement would read as a huge fall
    // and yield "FFa", hence the checks below.
    if (p.f0reset > 1) s += "Rt";
    if (Present(p.f0move1)) s += MovementCode(p.f0move1, false);
    if (Present(p.f0move2)) s += MovementCode(p.f0move2, true);
    return s;
}

std::string VoiceQualityLetters(const SegmentProsody& p) {
    std::string s;
    if (p.cnt_aperfrm > 5) s += "H";
    // The spectral tilt mean counts only with more than 5 aspirated frames; a mean of exactly 20
    // adds neither letter.
    if (p.cnt_aspfrm > 5) {
        if (p.a1a3_mean < 20) s += "W";
        if (p.a1a3_mean > 20) s += "B";
    }
    if (p.cnt_pressedfrm > 5) s += "P";
    if (p.cnt_vffrm > 5) s += "C";
    return s;
}

}  // namespace

// The first matching branch wins, so later tests rely on earlier ones having failed. After the
// short, fall-then-rise and missing cases, m2 is split into bands: above 2, above 0, above -2, and
// the rest.
int IntentionRule(const SegmentProsody& p) {
    int n = p.segEnd - p.segStart + 1;
    float m1 = p.f0move1, m2 = p.f0move2;
    int asp = p.cnt_aspfrm, aper = p.cnt_aperfrm, pres = p.cnt_pressedfrm, per = p.cnt_perfrm;
    bool rising = p.f0slp2b >= p.f0slp2a;

    // Very short segments are settled before the movements are required to exist.
    if (n < 10) {
        if (asp >= 5) return 1;
        if (Present(m2) && m2 >= 2) return 2;
        return 3;
    }
    if (Present(m2) && m2 >= 1 && Present(m1) && m1 <= -1) {
        // Truncated, so with n = 50 the limit is 37 and at least 38 periodic frames are needed.
        int mostly = static_cast<int>(std::trunc(0.75 * n));
        if (pres > 5 && n > 80) return 4;
        if (per > mostly && m1 < -2) return 5;
        if (per > mostly) return 6;
        return 7;
    }
    // Must precede the band tests, where the missing marker would pass as a deep fall and reach
    // rules 25 to 28.
    if (!Present(m2)) {
        if (pres > 5) return 29;
        return n < 65 ? 30 : 31;
    }
    if (m2 > 2) {
        if (n < 34) {
            if (aper >= 5 || asp >= 5) return 8;
            return rising ? 9 : 10;
        }
        if (rising) return 11;
        return aper > 3 || asp > 3 ? 12 : 13;
    }
    if (m2 > 0) {
        if (n < 34) {
            if (aper >= 5 || asp >= 5) return 14;
            return rising ? 15 : 16;
        }
        if (rising) return 17;
        return aper > 3 || asp > 3 ? 18 : 19;
    }
    // Covers -2 (exclusive) to 0 (inclusive); unlike the bands above, the slopes of the two halves
    // play no part.
    if (m2 > -2) {
        if (n < 34) {
            if (aper > 5 || asp > 5) return 20;
            return per > 8 ? 21 : 22;
        }
        return n < 65 ? 23 : 24;
    }
    // Only falls of 2 semitones or more remain here.
    if (n < 34) return 25;
    if (pres > 5) return 26;
    return n < 65 ? 27 : 28;
}

std::string_view IntentionText(int rule) {
    // Rules count from 1 and the table from 0, so this check also protects the subtraction below.
    if (rule < 1 || rule > 31) return {};
    return IntentionTexts()[rule - 1];
}

// Overwrites the four pred_ strings from measured fields only; none of the steps reads another's
// result.
void LabelNonLexicalUtterance(FeatExtr& rec) {
    SegmentProsody& p = rec.prosody;
    p.pred_dur = DurationClass(p.segEnd - p.segStart + 1);
    p.pred_tone = ToneCodes(p);
    p.pred_vq = VoiceQualityLetters(p);
    p.pred_sa = std::string(IntentionText(IntentionRule(p)));
}

}  // namespace kelvora
