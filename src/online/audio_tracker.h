// The audio tracker record `myAudioTracker`: the online module that fuses the
// localisation of several arrays with tracked people, and the program's store
// of time-aligned companion data of the current recording.
//
// It is built by the program's global-records object (base/global_record.h):
// `humanDataMutex` is its only member with a constructor, everything else starts
// zero. The tracked people, room sensors, buffers, settings and threads are
// added to it by the tracker's code; keep the construction in member
// initialisers.
#pragma once

#include <mutex>

#include "base/global_record.h"
#include "dsp/noise_suppressor.h"

namespace kelvora {

struct AudioTracker {
    // Guards the human table between the human-tracker client thread and the
    // window (its timer and the room-map mouse handling).
    std::mutex humanDataMutex;
    // The inter-channel suppression of the audio the tracker outputs; settings
    // from "config-ics-noisesuppression.txt", FFT tables built by the start-up loader.
    NoiseSuppressor icsNoiseSuppressor;
};

extern GlobalRecord<AudioTracker> myAudioTracker;

}  // namespace kelvora
