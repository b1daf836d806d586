// Speech-driven robot motion: turns one record's analysis (formants, band
// powers, F0) and the marks of the current label tier into per-frame motion
// tracks in the robot's actuator units, one value per 10 ms frame.
//
// The phases, each over the whole frame range before the next:
//   A  expression from the labels: emotion, look-at target, surprise and
//      laughter faces, torso pitch, blinks (actuator tracks of the first smile,
//      eyebrow, upper-eyelid and lower-eyelid actuators, emotionTracks,
//      lookTargetTracks, torsoTracks);
//   B  mouth from F1 and F2: voiced flag, mouth opening x 1000 and lip
//      spreading x 1000 (motionAux1 .. motionAux3), F0-driven head pitch;
//   C  lip height and lip shape (lipTracks), smoothed over 9 frames;
//   D  head pitch (headPitchTracks) when the F0-driven nod is switched on.
//
// Typical use: installed once at start-up, then called by the feature
// post-processing and the online analysis for the frames they processed:
//   InstallSpeechMotionGenerator(GenerateSpeechMotion);
//   PostProcessFeatures(rec);     // -> GenerateSpeechMotion(rec, 0, nframes - 1)
//
// What the generator carries between calls lives in the record
// (LipsyncSettings::speechMotion, laughIntensity, laughType), so records of
// different channels may be processed on different threads at once.
#pragma once

#include "analysis/record/speech_motion_hook.h"  // InstallSpeechMotionGenerator

namespace kelvora {

struct FeatExtr;

// Fills the motion tracks of frames firstFrame..lastFrame (both included).
// Changes nothing unless 0 <= firstFrame < lastFrame < nstotal / frameshift
// and the record's tracks hold lastFrame; the actuator tracks may instead all
// be empty (a parameter-file run), and then no actuator value is kept.
void GenerateSpeechMotion(FeatExtr& rec, int firstFrame, int lastFrame);

}  // namespace kelvora
