/*
 * Defines the program-wide array state, with atomic words for what threads share while running.
 */
#include "array/core/mic_array.h"

namespace kelvora {

GlobalRecordArray<MicArray, kMicArrays> myMicArray{"myMicArray"};
int numArrays = 0;
int curArray = 0;
std::atomic<int> icsRunState{0};
std::atomic<int> onlineSoundLocBlock{0};
std::atomic<int> arrayEngineRunning{0};

}  // namespace kelvora
