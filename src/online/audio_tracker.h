// The audio tracker of the online array services. Its record `myAudioTracker`
// and the records it holds live in analysis/record/audio_tracker.h, where the array
// and motion readers that fill it can reach them; the tracker's engine,
// readers and commands are declared here.
#pragma once

#include "analysis/record/audio_tracker.h"
