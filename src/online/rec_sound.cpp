/*
 * Defines, once for the program, the engine records the header declares extern.
 */
#include "online/rec_sound.h"

namespace kelvora {

GlobalRecord<RecSound> recsound{"recsound"};
GlobalRecordArray<RecSound, kRecSoundInstances> recsounds{"recsounds"};

}  // namespace kelvora
