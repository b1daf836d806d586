/*
 * Checks when a track may still claim that its fresh pages read 0. Each table row does one thing
 * to a newly zeroed track and names the answer ReadsZero must give afterwards. The claim follows
 * the kind of access and not the values: storing a 0 ends it just as storing a 3 does, and
 * AssignZeros brings it back.
 */
#include "analysis/record/band_signal_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/resident_pages.h"

namespace kelvora {
namespace {

// What is done to fresh pages, and whether the track still knows they all read 0.
struct Access {
    const char* name;
    std::function<void(BandSignalTrack&)> act;
    bool readsZero;
};

const Access kAccesses[] = {
    {"nothing", [](BandSignalTrack&) {}, true},
    {"reads through a const track",
     [](BandSignalTrack& t) {
         // The const reference selects the const overloads; begin() on the track itself hands out
         // a writable range.
         const BandSignalTrack& c = t;
         EXPECT_EQ(std::count(c.begin(), c.end(), int16_t{0}), static_cast<long>(c.size()));
         EXPECT_EQ(c[70000], 0);
     },
     true},
    {"a store", [](BandSignalTrack& t) { t[7] = 3; }, false},
    {"a store of 0", [](BandSignalTrack& t) { t[7] = 0; }, false},
    {"a writable pointer", [](BandSignalTrack& t) { t.data()[9] = 1; }, false},
    {"a writable range", [](BandSignalTrack& t) { std::fill(t.begin(), t.begin() + 5, 2); }, false},
    {"pages given back", [](BandSignalTrack& t) { t.GiveBack(t.size()); }, false},
    {"fresh pages after a store",
     [](BandSignalTrack& t) {
         t[7] = 3;
         t.AssignZeros(t.size());
     },
     true},
};

TEST(BandSignalTrack, KnowsWhileNothingWroteItsFreshPages) {
    for (const Access& a : kAccesses) {
        SCOPED_TRACE(a.name);
        BandSignalTrack t;
        t.AssignZeros(100000);
        ASSERT_TRUE(t.ReadsZero());
        a.act(t);
        EXPECT_EQ(t.ReadsZero(), a.readsZero);
        // A false answer promises nothing about the contents, so the samples are compared only
        // where the track claims zeros.
        if (a.readsZero) {
            const BandSignalTrack& c = t;
            EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](int16_t v) { return v == 0; }));
        }
    }
}

}  // namespace
}  // namespace kelvora
