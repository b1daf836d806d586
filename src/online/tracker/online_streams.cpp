/*
 * Holds the single definition of the shared stream count, zero at start.
 */
#include "online/tracker/online_streams.h"

namespace kelvora {

std::atomic<int32_t> onlineStreamCount{0};

}  // namespace kelvora
