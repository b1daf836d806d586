// A value that takes its memory when it is first reached, for the large parts
// of records that most records never use:
//
//   MadeOnFirstUse<Counters> counters;   // nothing allocated yet
//   counters->hits += 1;                 // any thread: made value-initialised
//
// Whichever thread comes first makes the value, and every other thread sees
// that same value; it is freed with the holder.
#pragma once

#include <atomic>
#include <memory>

namespace kelvora {

template <class T>
class MadeOnFirstUse {
  public:
    MadeOnFirstUse() = default;
    ~MadeOnFirstUse() { delete value_.load(); }
    MadeOnFirstUse(const MadeOnFirstUse&) = delete;
    MadeOnFirstUse& operator=(const MadeOnFirstUse&) = delete;

    T& operator*() { return Get(); }
    const T& operator*() const { return Get(); }
    T* operator->() { return &Get(); }
    const T* operator->() const { return &Get(); }

  private:
    T& Get() const {
        T* value = value_.load(std::memory_order_acquire);
        return value != nullptr ? *value : Make();
    }

    // Makes the value, or takes the one another thread made first.
    T& Make() const {
        auto made = std::make_unique<T>();
        T* first = nullptr;
        if (value_.compare_exchange_strong(first, made.get(), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            return *made.release();
        return *first;
    }

    mutable std::atomic<T*> value_{nullptr};
};

}  // namespace kelvora
