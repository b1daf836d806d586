/*
 * Defines the global array of sound-separation modules and gives it its name.
 */
#include "online/sound_sep_socket.h"

namespace kelvora {

GlobalRecordArray<SoundSepSocket, kSoundSepSockets> mySoundSepSocket{"mySoundSepSocket"};

}  // namespace kelvora
