// The object that owns the life of every global record of the program. main
// creates it as its first statement, before anything reads configuration or
// starts a thread, and it is destroyed as main ends:
//
//   int main(int argc, char** argv) {
//       kelvora::GlobalRecords records;
//       ...                              // start-up loader, application, window
//   }                                    // every worker stopped and joined, then the records go
//
// The records keep the global names the whole program uses, declared by the
// libraries that own their types (base/global_record.h). Built in this order:
//   - the analysis records myFeatExtr and the label tiers labelTiers are static
//     arrays of their own libraries, built before main and freed after it;
//   - the records that start zero-filled: the stand-alone noise suppressors
//     batchNoiseSuppressor and arrayNoiseSuppressor, and the beamformers
//     myBeamformer;
//   - recsound, recsounds, mySoundSepSocket, myHeadSocket, myMicArray,
//     myAudioTracker (with its humanDataMutex) and offlineTrackerLists.
// Destruction first runs the exit routine StopAndJoinAllWorkers
// (base/worker_registry.h), then destroys the records in reverse order.
//
// The drawing palette (paint/state/palette.h) is constant data that needs no
// building. No window-system object lives here: the application object and the
// configuration dialogs are built by the application when first needed.
#pragma once

namespace kelvora {

class GlobalRecords {
  public:
    GlobalRecords();
    ~GlobalRecords();
    GlobalRecords(const GlobalRecords&) = delete;
    GlobalRecords& operator=(const GlobalRecords&) = delete;

    // True while an instance holds the records. A second instance created
    // meanwhile holds nothing (a diagnostic on standard error).
    static bool Alive();

  private:
    bool owner_ = false;
};

}  // namespace kelvora
