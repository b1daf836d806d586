// The audio tracker of the online array services. Its record `myAudioTracker`
// and the records it holds live in analysis/record/audio_tracker.h, where the array
// and motion readers that fill it can reach them, with its settings readers;
// its room tables and speaker-activity decision are in array/. The tracker's
// engine and commands are declared here.
#pragma once

#include "analysis/record/audio_tracker.h"
