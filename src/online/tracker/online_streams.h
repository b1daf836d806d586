// The number of online streams the audio tracker lists: one per input channel
// of every engine whose input peer is connected, among others. The tracker
// writes it when it builds its list; the configuration dialog's F4 and F5
// keys count through it.
#pragma once

#include <atomic>
#include <cstdint>

namespace kelvora {

// 0 until the tracker builds its list.
extern std::atomic<int32_t> onlineStreamCount;

}  // namespace kelvora
