// The lip-sync and robot-motion settings of one analysis record, held in its
// options: which robot actuator moves which part of the face, head and torso,
// the robot's rest and expression values, the tuning of the speech-to-motion
// mapping, and the live motion state that the motion generator, the gaze,
// smile and blink operations and the motion-command parser keep between frames.
//
// The member initialisers are the defaults; those of the keys the file sets
// come from its table (kLipsyncSettings). The lip-sync settings reader
// (motion/lipsync_config.h) restores the settings it owns before each read and
// keeps the live state, whose fields live_motion_fields.h lists (a new live
// field joins a list there); the record's reset (ResetMotionGeneratorState)
// and the post-processing (ResetCarriedMotionState) clear parts of it.
//
// Actuator numbers are the robot's axis numbers, 1 to 63, and index the
// record's 64 motion tracks; -1 (any value below 1) means the robot has no such
// actuator, so its motion is neither generated nor sent.
#pragma once

#include "analysis/record/motion_tracks.h"
#include "base/settings_file.h"

namespace kelvora {

// The keys of "config-lipsync.txt" other than the actuator lists, in the
// fields' units, each with the rule for a value outside its range.
struct LipsyncSettingsTable {
    // Hz: the first formant's centre is held at the lowest; an F0 centre
    // outside the range reads as the default.
    Setting<float> centerF1{"[center F1]", 480.0f, 400.0f};
    Setting<float> centerF0{"[center F0]", 110.0f, 80.0f, 600.0f};
    // Head-pitch units per semitone; below the range reads as the default.
    Setting<float> f0HeadPitchScale{"[F0 headpitch scaling factor]", 4.0f, 0.0f};
    Setting<int> f0HeadPitchOn{"[F0 headpitch]", 0, 0};  // held at the lowest
    Setting<int> laughLength{"[laugh length]", 50, 0};   // 10-ms frames (the file gives ms); held
    // Actuator values: the smile is held inside the range, the pitches read
    // as their defaults outside it.
    Setting<int> idleSmileDegree{"[idle smile degree]", 80, 0, 255};
    Setting<int> idleHeadPitch{"[idle head pitch]", 127, 0, 255};
    Setting<int> idleTorsoPitch{"[idle torso pitch]", 190, 0, 255};
    // Above the range: the highest; below it the value is not taken.
    Setting<short> maxLipHeight{"[max lip height]", 255, 1, 255};
    // ms, ms, ms and s; outside the range: the default.
    Setting<int> blinkInterval{"[blink interval]", 5000, 1};
    Setting<int> gazeBlinkDur{"[gaze blink dur]", 160, 0};
    Setting<int> idleBlinkDur{"[idle blink dur]", 200, 0};
    Setting<double> blinkAvgRange{"[blink avg range]", 20.0, kAboveZero<double>};
    // Fields of each robot command; a value below the range is not taken.
    Setting<short> axisPriority{"[priority]", 5, 1};
    Setting<short> axisKeepTime{"[keep time]", 50, 1};
    Setting<short> motionSamplingInterval{"[sampling interval]", 10, 10};  // ms
    // The numbers of every actuator key (the reader lists those keys): they
    // index the record's motion tracks; below the range a number is not
    // taken, above it it is refused with a message. The default -1 means the
    // robot has no such actuator.
    Setting<short> actuator{"", -1, 1, MotionTracks::kActuators - 1, kSpecialDefault};
};
inline constexpr LipsyncSettingsTable kLipsyncSettings;

// What the speech-motion generator (motion/speech_motion.h) carries from one
// call to the next for one record: the online engine calls it every 20 frames.
struct SpeechMotionCarry {
    int smileLatch = 0;      // smile actuator value reached (0..255)
    int blinkCountdown = 0;  // frames the eyes stay closed after the current one
    int laughTorsoStart =
        -1;  // torso pitch (0..255) where the last laughter began; -1 before first use
    int surpriseTorsoStart = -1;  // the same for the last surprise
    double mouthOpening = 0.0;    // kept mouth opening, 1.0 = wide open
    double lipSpreading = 0.0;    // kept lip spreading, 0 = neutral
    int framesWithoutFormants =
        30;  // frames since the last one with usable formants or a consonant

    bool operator==(const SpeechMotionCarry&) const = default;
};

struct LipsyncSettings {
    static constexpr int kGazeAxes = 12;
    static constexpr int kWireAxes = 14;  // axes 0..13 of the motion-command language
    static constexpr int kUnset = -10000;

    // Hz: centre of the speaker's first formant (F2 centre = 2.9 x this).
    float centerF1 = kLipsyncSettings.centerF1.defaultValue;
    float centerF0 = kLipsyncSettings.centerF0.defaultValue;  // Hz: centre of the speaker's F0
    // Head-pitch units per semitone of F0 away from centerF0.
    float f0HeadPitchScale = kLipsyncSettings.f0HeadPitchScale.defaultValue;
    // 10-ms frames the laughter smile is held after a laughter.
    int laughLength = kLipsyncSettings.laughLength.defaultValue;
    // 0..255, smile actuator value at rest.
    int idleSmileDegree = kLipsyncSettings.idleSmileDegree.defaultValue;
    // 0..255, head pitch at rest; added to the F0-driven pitch.
    int idleHeadPitch = kLipsyncSettings.idleHeadPitch.defaultValue;
    // 0..255, torso pitch at rest.
    int idleTorsoPitch = kLipsyncSettings.idleTorsoPitch.defaultValue;

    // Look-at and gaze axes, degrees: 0 head pitch, 1 head yaw, 2 head roll,
    // 3 and 4 a second pitch and yaw, 5 eye pitch, 6 and 7 the two eyes' yaw,
    // 8 to 11 further axes of some robot types.
    int gazeAxes[kGazeAxes] = {};

    // Motion-command state. The two targets are kUnset until a command sets them.
    int eyelidTarget = kUnset;       // eyelid level commanded on wire axis 12
    int mouthTarget = kUnset;        // mouth opening commanded on wire axis 13
    int axisSpeeds[kWireAxes] = {};  // speed of each wire axis

    // Gaze request in force; a request with a lower priority is refused.
    int aversionPriority = 0;
    int aversionDuration = 0;  // ms; 100 once the online engine starts
    int headYawOffset = 0;     // degrees, offsets of a gaze aversion
    int headPitchOffset = 0;
    int eyeYawOffset = 0;
    int eyePitchOffset = 0;

    int smileOverride = 0;    // 1 while a commanded smile is in force
    int smileReserved = 500;  // set to 500 when the online engine starts; no motion code reads it
    int smileMode = 0;        // commanded smile level, 0 = none, 1 to 3 = level
    int smileReleaseCountdown = 0;  // ms, counted down by 20 per motion frame
    int smileOnsetCountdown = 0;    // ms

    // Emotion in force, 0..2; the generator and the motion commands set it.
    int emotionAnger = 0;
    int emotionHappiness = 0;
    int emotionSadness = 0;
    int emotionFear = 0;
    int emotionSurprise = 0;
    int emotionDisgust = 0;
    int emotionNeutral = 0;  // 1 when the emotion just set has an intensity below 1

    // Look-at target from head-direction labels, mm; kUnset when none is in force.
    int lookTargetX = kUnset;  // distance ahead
    int lookTargetY = kUnset;  // sideways offset
    int lookTargetZ = kUnset;  // height offset

    // Scale of the lip-height actuator value.
    short maxLipHeight = kLipsyncSettings.maxLipHeight.defaultValue;
    short motionFrameInterval = 10;  // ms per motion-track frame
    // Priority field of each axis command.
    short axisPriority = kLipsyncSettings.axisPriority.defaultValue;
    // Keep-time field of each axis command.
    short axisKeepTime = kLipsyncSettings.axisKeepTime.defaultValue;
    // ms between robot commands.
    short motionSamplingInterval = kLipsyncSettings.motionSamplingInterval.defaultValue;

    // Actuator numbers.
    short jawActuator = -1;
    short lipCornerActuators[2] = {-1, -1};
    short lipProtrusionActuators[2] = {-1, -1};
    short tongueActuator = -1;
    short headPitchActuators[2] = {-1, -1};  // some robots pitch the head with two
    short headYawActuator = -1;
    short headRollActuator = -1;
    short torsoPitchActuator = -1;
    short torsoYawActuator = -1;
    short torsoRollActuator = -1;
    short armActuatorMin = -1;  // first and last arm actuator
    short armActuatorMax = -1;
    short smileActuators[2] = {-1, -1};  // the generator drives the first
    short eyebrowActuators[2] = {-1, -1};
    short androidActuatorCount = 46;  // actuators written to an android motion file
    short eyelidUpperActuators[2] = {-1, -1};
    short eyelidLowerActuators[2] = {-1, -1};
    short eyeballYawActuators[2] = {-1, -1};
    short eyeballPitchActuator = -1;
    short eyeCornerDownActuators[2] = {-1, -1};
    short innerEyebrowRaiserActuators[2] = {-1, -1};
    short innerEyebrowFrownActuators[2] = {-1, -1};
    short lipCornerRaiserActuators[2] = {-1, -1};
    short lipCornerDownActuators[2] = {-1, -1};
    short lipCornerBackActuators[2] = {-1, -1};
    short upperLipRaiserActuator = -1;
    short lowerLipDownActuator = -1;
    short noseRaiserActuator = -1;

    // Expression values (actuator values 0..255) that the robot type sets;
    // -1 = none.
    int eyelidUpperIdle = 0;  // eyelids at rest
    int eyelidLowerIdle = 0;
    int eyelidUpperSurprise[2] = {-1, -1};  // surprise levels 1, 2
    int eyelidLowerSurprise[2] = {-1, -1};
    int eyelidUpperLaugh[2] = {-1, -1};  // laughter intensities 1, 2
    int eyelidLowerLaugh[2] = {-1, -1};
    int eyelidUpperClosed = 0;  // eyelids during a blink
    int eyelidLowerClosed = 0;
    int smileLevels[3] = {-1, -1, -1};  // smile levels 1 to 3
    int torsoLaugh[2] = {-1, -1};       // torso pitch, laughter types 1, 2
    int torsoSurprise[2] = {-1, -1};    // torso pitch, surprise types 1, 2
    int eyebrowSurprise[2] = {-1, -1};  // surprise levels 1, 2

    // Which lip actuators the motion sender drives; exactly one is 1.
    int lipModeJawOnly = 0;
    int lipModeJawCorner = 0;
    int lipModeJawCornerProtrusion = 1;
    int endLaughBlink = 1;  // close the eyes for 10 frames after a laughter or surprise
    // Above 0: the generator makes the F0-driven head pitch.
    int f0HeadPitchOn = kLipsyncSettings.f0HeadPitchOn.defaultValue;
    int melFormantScale = 0;  // 1: the mouth-opening model works on the mel scale, 0: on log10 Hz

    // ms, mean interval between blinks.
    int blinkInterval = kLipsyncSettings.blinkInterval.defaultValue;
    // ms, a blink requested by the gaze operations and the idle blinker.
    int gazeBlinkDur = kLipsyncSettings.gazeBlinkDur.defaultValue;
    int idleBlinkDur = kLipsyncSettings.idleBlinkDur.defaultValue;  // ms, read and kept
    // s, window of the idle blinker's recent blink times.
    double blinkAvgRange = kLipsyncSettings.blinkAvgRange.defaultValue;

    int laughIntensity = 0;  // laughter state of the generator: 1 or 2 after a laughter
    int laughType = 0;       // 0 to 2
    SpeechMotionCarry speechMotion;

    bool operator==(const LipsyncSettings&) const = default;
};

// After each post-processing run: the emotion levels to 0 and the look-at
// target to -10000.
void ResetCarriedMotionState(LipsyncSettings& s);

// At the record's reset: the generator's state words (lip modes 0, 0, 1; the
// laughter blink 1; the look-at target -10000; the rest 0).
void ResetMotionGeneratorState(LipsyncSettings& s);

}  // namespace kelvora
