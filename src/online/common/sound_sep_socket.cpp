/*
 * Defines the shared mode value, initially 0, and the socket record array.
 */
#include "online/common/sound_sep_socket.h"

namespace kelvora {

std::atomic<int32_t> soundSepMode{0};
GlobalRecordArray<SoundSepSocket, kSoundSepSockets> mySoundSepSocket{"mySoundSepSocket"};

}  // namespace kelvora
