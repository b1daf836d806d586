// The live motion state of LipsyncSettings as lists of member pointers, for
// base/member_copy.h: the post-processing clears the carried fields, the
// record's reset clears those and the generator's state words, and the
// lip-sync settings reader keeps all three groups (and the gaze axes and axis
// speeds, which are arrays) across a read. A new live field joins one group.
//
//   static const LipsyncSettings kDefaults;
//   CopyMembers(s, kDefaults, kCarriedMotionFields);   // emotions 0, look-at unset
#pragma once

#include <tuple>

#include "analysis/record/lipsync_settings.h"

namespace kelvora {

// Emotion levels and the look-at target, cleared after each post-processing run.
inline constexpr std::tuple kCarriedMotionFields{
    &LipsyncSettings::emotionAnger,    &LipsyncSettings::emotionHappiness,
    &LipsyncSettings::emotionSadness,  &LipsyncSettings::emotionFear,
    &LipsyncSettings::emotionSurprise, &LipsyncSettings::emotionDisgust,
    &LipsyncSettings::lookTargetX,     &LipsyncSettings::lookTargetY,
    &LipsyncSettings::lookTargetZ};

// The generator's state words, cleared with the carried fields at the
// record's reset.
inline constexpr std::tuple kGeneratorStateFields{&LipsyncSettings::emotionNeutral,
                                                  &LipsyncSettings::smileMode,
                                                  &LipsyncSettings::lipModeJawOnly,
                                                  &LipsyncSettings::lipModeJawCorner,
                                                  &LipsyncSettings::lipModeJawCornerProtrusion,
                                                  &LipsyncSettings::endLaughBlink,
                                                  &LipsyncSettings::melFormantScale,
                                                  &LipsyncSettings::laughIntensity,
                                                  &LipsyncSettings::laughType};

// The gaze-aversion and commanded-smile state and what the generator carries
// from one call to the next; no reset clears them.
inline constexpr std::tuple kGazeAndSmileFields{
    &LipsyncSettings::aversionPriority,      &LipsyncSettings::aversionDuration,
    &LipsyncSettings::headYawOffset,         &LipsyncSettings::headPitchOffset,
    &LipsyncSettings::eyeYawOffset,          &LipsyncSettings::eyePitchOffset,
    &LipsyncSettings::smileOverride,         &LipsyncSettings::smileReserved,
    &LipsyncSettings::smileReleaseCountdown, &LipsyncSettings::smileOnsetCountdown,
    &LipsyncSettings::speechMotion};

}  // namespace kelvora
