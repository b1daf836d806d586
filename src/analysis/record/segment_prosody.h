// Per-segment prosody, voice-quality and label results of an analysis record:
// the results of the last segment analysed. The segment F0 analysis, the
// segment voice-quality analysis and the non-lexical labelling fill it, in that
// order; the feature columns of label files and of the utterance parameter file
// are copied from it.
//
// F0 quantities are float semitones on the scale of the F0 track (slopes in
// semitones per frame), powers dB x 100, times in frames. Missing values are
// -10000 for F0 contour measures, powers and positions, -100 for F0 statistics,
// voice-quality means and formant medians, and -10 for the synchrony means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

struct SegmentProsody {
    // Segment F0 analysis.
    int32_t segStart = 0;   // first frame of the analysed part
    int32_t segEnd = 0;     // last frame of the analysed part
    int32_t trimStart = 0;  // whole-segment mode: trimmed start frame
    int32_t trimEnd = 0;
    float f0avg1 = -10000, f0med1 = -10000, f0tgt1 = -10000, f0slp1 = -10000;
    float f0avg2a = -10000, f0med2a = -10000, f0tgt2a = -10000, f0slp2a = -10000;
    float f0avg2b = -10000, f0med2b = -10000, f0tgt2b = -10000, f0slp2b = -10000;
    float f0tgt3c = -10000;
    float f0slp_begin = -10000;
    float f0slp_end = -10000;
    float f0prev = -10000;
    // Reset and movements from the parts' medians (f0med2a, f0med2b). The
    // .ctr writer's columns of these names are other measures, made from the
    // stored f0avg2a and targets (speechfiles/ctr_file.cpp).
    float f0reset = -10000;
    float f0move1 = -10000, f0move2 = -10000;
    std::string tone_text;  // "%d;%d;%d", at most 15 characters

    // Segment voice quality.
    int16_t power_max = -10000;
    int16_t power_mean = -10000;
    float f0_mean = -100, f0_median = -100, f0_max = -100, f0_min = -100, f0_std = -100;
    int32_t f0_peakpos = -10000;
    int32_t f0_peakfall = -10000;
    int16_t cnt_aspfrm = 0, cnt_vffrm = 0, cnt_aperfrm = 0, cnt_pressedfrm = 0, cnt_perfrm = 0;
    float a1a3_mean = -100, a1a3_std = -100;
    float h1a1r_mean = -100, h1a1r_stdev = -100;
    float h1a3r_mean = -100, h1a3r_stdev = -100;
    float a1a2r_mean = -100, a1a4r_mean = -100, a1a5r_mean = -100;
    float hnr_mean[6] = {-100, -100, -100, -100, -100, -100};
    float f1f3syn_mean = -10, f1f4syn_mean = -10;
    float breathpow_mean = -10000;  // set by every analysis; -10000 before the first
    float f1median = -100, f2median = -100, f3median = -100, f4median = -100;

    // Labels (Shift_JIS text): intention (at most 63 bytes), duration class,
    // F0-movement codes, voice-quality letters (at most 15 bytes each).
    std::string pred_sa;
    std::string pred_dur;
    std::string pred_tone;
    std::string pred_vq;

    // Working storage of the segment F0 analysis, replaced on each call.
    std::vector<float> partF0;       // per frame of the part: semitones, -100 when unreliable
    std::vector<int16_t> partPower;  // per frame of the part: sonorant power, dB x 100
};

}  // namespace kelvora
