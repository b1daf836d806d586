// The selection, kept in one record that the view owns (ViewState::selection).
// Two stretches of the current signal, in samples:
//   start .. end            what the pointer, the keys and the label rows pick;
//                           the painter draws its edges as blue lines
//   markStart .. markEnd    the marked interval the commands act on (play,
//                           export, noise, resynthesis, the array jobs); 0 and 0
//                           at start and whenever a signal opens
// A picked stretch becomes the marked interval when a segment is picked, when a
// selection is confirmed, and before every paint of the panels (Mark). The
// painter reads both and writes neither.
//
//   view.selection.start = 100;  view.selection.end = 200;
//   view.selection.Mark();       // markStart .. markEnd = 100 .. 200
//   Play(view.selection.markStart, view.selection.markEnd);
#pragma once

#include <atomic>

namespace kelvora {

struct Selection {
    int start = 0;
    int end = 0;
    // Atomic: the playback threads read the marked interval too.
    std::atomic<int> markStart{0};
    std::atomic<int> markEnd{0};

    // A picked stretch that is not empty becomes the marked interval; an
    // empty one leaves the marked interval as it is.
    void Mark() {
        if (start < end) {
            markStart = start;
            markEnd = end;
        }
    }
};

}  // namespace kelvora
