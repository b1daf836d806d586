// The speech-motion generator runs after the F0 post-processing of a range of
// frames and fills the record's motion tracks. It lives with the robot-motion
// code above this library, which installs it at start-up; until then
// FeatExtr::GenerateSpeechMotion does nothing.
#pragma once

namespace kelvora {

struct FeatExtr;

// first and last frame of the range (the last included).
using SpeechMotionGenerator = void (*)(FeatExtr& rec, int firstFrame, int lastFrame);

// Installs the generator (null removes it). Call before worker threads start.
void InstallSpeechMotionGenerator(SpeechMotionGenerator generator);

}  // namespace kelvora
