/*
 * Allocates the slots when none are published yet; of racing callers one exchange succeeds, and
 * the others free theirs and return the winner's.
 */
#include "online/utterance_table.h"

#include <memory>

namespace kelvora {

UtteranceTable::Slots& UtteranceTable::Make() const {
    auto made = std::make_unique<Slots>();
    Slots* first = nullptr;
    if (slots_.compare_exchange_strong(first, made.get(), std::memory_order_acq_rel,
                                       std::memory_order_acquire))
        return *made.release();
    return *first;
}

}  // namespace kelvora
