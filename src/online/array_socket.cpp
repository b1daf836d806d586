/*
 * Defines the single engine record that the engine's threads and the window share.
 */
#include "online/array_socket.h"

namespace kelvora {

GlobalRecord<ArraySocket> myArraySocket{"myArraySocket"};

}  // namespace kelvora
