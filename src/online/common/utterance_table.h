// The utterance slots of an engine's run: the ring frames, times, stamps and
// texts of up to 128 utterances, indexed as a fixed array.
//
//   UtteranceTable& t = engine.utterances;
//   t[slot].startFrame = frame;                 // any thread of the engine
//   for (UtteranceSlot& u : t) u.endFrame = -1;
//
// The slots take 150 KB per engine and most engines of a session never run,
// so the table takes its memory when it is first reached: whichever thread
// comes first makes the 128 slots at their initial values, and every other
// thread sees that same table. It is freed with the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/made_on_first_use.h"

namespace kelvora {

// One utterance of a run: ring frames, times from the recording period's
// start, wall-clock stamps, and the texts the recogniser, the network input
// and the segment analysis write.
struct UtteranceSlot {
    static constexpr int kTextWidth = 512;
    int32_t startFrame = -1;  // ring frames; -1 unset
    int32_t endFrame = -1;
    float startTime = 0.0f;  // s from the period's start
    float endTime = 0.0f;
    double startStamp = 0.0;  // s since the epoch, with milliseconds
    double endStamp = 0.0;
    char text[kTextWidth] = {};        // recognised text
    char resultText[kTextWidth] = {};  // segment analysis result
    float refinedStart = 0.0f;
    float refinedEnd = 0.0f;
    char intention[64] = {};
    char results[3][16] = {};
    int32_t aborted = 0;  // 1 when the input stream aborted the utterance
};

constexpr int kUtteranceSlots = 128;

class UtteranceTable {
  public:
    using Slots = std::array<UtteranceSlot, kUtteranceSlots>;

    UtteranceSlot& operator[](size_t i) { return (*slots_)[i]; }
    const UtteranceSlot& operator[](size_t i) const { return (*slots_)[i]; }
    UtteranceSlot* begin() { return slots_->data(); }
    UtteranceSlot* end() { return slots_->data() + kUtteranceSlots; }
    const UtteranceSlot* begin() const { return slots_->data(); }
    const UtteranceSlot* end() const { return slots_->data() + kUtteranceSlots; }
    static constexpr size_t size() { return kUtteranceSlots; }

  private:
    MadeOnFirstUse<Slots> slots_;
};

}  // namespace kelvora
