// The lip-sync and robot-motion settings held in each analysis record's
// options, as far as the analysis side reads and resets them. The motion
// generator's own settings reader fills the block; its further fields join it
// there.
#pragma once

namespace kelvora {

struct LipsyncSettings {
    float centerF1 = 480.0f;  // Hz, "[center F1]": centre of the speaker's first formant

    // Emotion in force, 0..2; the generator carries it from one call to the next.
    int emotionAnger = 0;
    int emotionHappiness = 0;
    int emotionSadness = 0;
    int emotionFear = 0;
    int emotionNeutral = 0;   // 1 when the emotion just set has an intensity below 1

    // Look-at target from head-direction labels, mm; -10000 when none is in force.
    int lookTargetX = -10000;
    int lookTargetY = -10000;
    int lookTargetZ = -10000;

    int smileMode = 0;        // commanded smile level, 0 = none

    // Which lip actuators the motion sender drives; exactly one is 1.
    int lipModeJawOnly = 0;
    int lipModeJawCorner = 0;
    int lipModeJawCornerProtrusion = 1;
    int endLaughBlink = 1;    // close the eyes briefly after a laughter or surprise
    int melFormantScale = 0;  // 1: the mouth-opening model works on the mel scale

    int laughIntensity = 0;   // laughter state of the generator
    int laughType = 0;
};

// After each post-processing run: the four emotion flags to 0 and the look-at
// target to -10000.
void ResetCarriedMotionState(LipsyncSettings& s);

// At the record's reset: the generator's state words (lip modes 0, 0, 1; the
// laughter blink 1; the look-at target -10000; the rest 0).
void ResetMotionGeneratorState(LipsyncSettings& s);

}  // namespace kelvora
