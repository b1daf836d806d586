/*
 * Defines the single global myAudioTracker record, constructed with its name.
 */
#include "online/audio_tracker.h"

namespace kelvora {

GlobalRecord<AudioTracker> myAudioTracker{"myAudioTracker"};

}  // namespace kelvora
