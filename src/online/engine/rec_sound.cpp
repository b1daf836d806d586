/*
 * Defines the engine records and holds motion delays at a floor.
 */
#include "online/engine/rec_sound.h"

#include "analysis/record/feat_extr.h"

namespace kelvora {

GlobalRecord<RecSound> recsound{"recsound"};
GlobalRecordArray<RecSound, kRecSoundInstances> recsounds{"recsounds"};

void RaiseMotionDelay(RecSound& engine, const FeatExtr& rec) {
    // Milliseconds to 10 ms frames, rounded down: 255 gives 25.
    const int floor = rec.options.minUtteranceDur / 10;
    if (engine.motionDelay < floor) engine.motionDelay = static_cast<int16_t>(floor);
}

}  // namespace kelvora
