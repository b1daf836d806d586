// What the view keeps between its handlers besides the display state of
// ViewState: the start file, the worker threads it started, how an opening
// runs, the label editor's composition and backups, the play timing and where
// the live displays copied up to. CKelvoraView holds it as a base, so
// view.loadThread names the field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "base/worker_registry.h"

namespace kelvora {

namespace ui {
class FrameWindow;
}

struct ViewWorkState {
    // The file of the command line that the view opens at start-up, handed
    // over by the application before the frame takes the view (for
    // kStartLabel the wave of the same name opens). Its base name is already in
    // analysis record 0 (wavBase).
    struct StartFile {
        StartKind kind = kStartNothing;
        std::string folder;  // with its trailing separator
        std::string ext;     // without the dot
    };
    StartFile startFile;
    // The main frame, found when the view starts (nullptr outside a frame).
    ui::FrameWindow* mainFrame = nullptr;

    // Parameter-loading threads of records 0 and 1 (0: none).
    WorkerId loadThread = 0;
    WorkerId loadThread2 = 0;
    // The extraction threads started last (records 0.., one each).
    std::vector<WorkerId> extractionThreads;
    WorkerId sequenceThread = 0;  // the sequence player (0: none)

    // 1 while a caller drives a file command with its path in dlgFilePath.
    int noFileDialog = 0;
    // The runs of OnOpenWave that keep what the recording being left holds.
    enum ContinuationMode : int { kNotContinued = 0, kContinueNext = 1, kContinuePrevious = 2 };
    int continuationMode = kNotContinued;

    std::string compositionKana;        // the kana typed in the open composition (Shift_JIS)
    bool compositionConverted = false;  // the open composition was converted
    std::string lastBackupPath;         // label backup file written last ("" before any)
    int lastBackupTier = 0;             // the tier it belongs to

    // Clock time (clock::NowMs) at which the play cursor stands at playStart, ms.
    int64_t playStartMs = 0;
    // 1: the next play in continuous mode plays the marked interval instead of
    // continuing from the cursor.
    int playSelectionOnce = 0;
    bool longListShownWhilePlaying = false;  // the long-list message of this playback
    int dtwRefStart = 0;                     // reference stretch of the residual command, samples
    int dtwRefEnd = 0;

    // Where timers 6 and 7 copied the live rings up to, samples.
    int arraySocketCopied = 0;
    int audioTrackerCopied = 0;

    // The standing notice shown before the status bar's text (ShowStatus).
    std::string statusNotice;
};

}  // namespace kelvora
