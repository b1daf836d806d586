// Copying a chosen set of a record's members from another record of the same
// type: the set is written once, as a tuple of member pointers, and every
// routine that resets, keeps or restores those members walks that one list
// instead of repeating an assignment per field.
//
//   inline constexpr std::tuple kCounters{&Rec::hits, &Rec::misses};
//   static const Rec kDefaults;
//   CopyMembers(rec, kDefaults, kCounters);   // the counters back to their defaults
#pragma once

#include <tuple>

namespace kelvora {

// to.*m = from.*m for each member pointer m of `members`, in tuple order.
template <class T, class... Members>
void CopyMembers(T& to, const T& from, const std::tuple<Members...>& members) {
    std::apply([&](auto... m) { ((to.*m = from.*m), ...); }, members);
}

}  // namespace kelvora
