#include "app/global_records.h"

#include <atomic>
#include <cstdio>
#include <iterator>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/files/offline_tracker_lists.h"
#include "base/worker_registry.h"
#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_socket.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/robot/head_socket.h"
#include "platform/timer/periodic_timer.h"
#include "view/commands/audio_player.h"

namespace kelvora {

namespace {

std::atomic<bool> recordsAlive{false};

// How one record is built and destroyed.
struct RecordLife {
    void (*construct)();
    void (*destroy)();
};

template <auto& record>
constexpr RecordLife LifeOf() {
    return {[] { record.Construct(); }, [] { record.Destroy(); }};
}

// The records in construction order; destruction runs this list backwards.
constexpr RecordLife kRecords[] = {
    LifeOf<batchNoiseSuppressor>(),
    LifeOf<arrayNoiseSuppressor>(),
    LifeOf<myBeamformer>(),
    LifeOf<recsound>(),
    LifeOf<recsounds>(),
    LifeOf<mySoundSepSocket>(),
    LifeOf<myHeadSocket>(),
    LifeOf<myMicArray>(),
    LifeOf<myAudioTracker>(),
    LifeOf<myArraySocket>(),
    LifeOf<offlineTrackerLists>(),
    LifeOf<audioPlayer>(),
};

}  // namespace

GlobalRecords::GlobalRecords() {
    if (recordsAlive.exchange(true)) {
        std::fprintf(
            stderr,
            "[globals] the global records exist already; this second owner holds nothing\n");
        return;
    }
    owner_ = true;
    for (const RecordLife& r : kRecords) r.construct();
}

GlobalRecords::~GlobalRecords() {
    if (!owner_) return;
    // No thread may outlive the records it works on: the timers' threads first,
    // whose ticks work on the engines, then every worker.
    timer::StopAll();
    StopAndJoinAllWorkers();
    for (auto r = std::rbegin(kRecords); r != std::rend(kRecords); ++r) r->destroy();
    recordsAlive = false;
}

bool GlobalRecords::Alive() {
    return recordsAlive.load();
}

}  // namespace kelvora
