// The front ends of the batch tools: each asks for its list (or a folder) with
// the standard dialogs, for a second file where the job needs one, prepares
// the scratch label tier, runs the job's worker on the window's thread and
// shows what the command reports. One table row per command holds all of it:
// id, first dialog and its filter, the name it offers, the second dialog,
// scratch tier, worker and report.
//
// Cancel in either dialog ends the command without any effect: dlgFilePath
// keeps its value (after a cancelled second dialog, the first path) and no
// worker runs. The chosen path goes into dlgFilePath and, with the second
// path, into the worker's BatchJob; the path the worker leaves and its global
// start time come back into dlgFilePath and globalStartTime. While the worker
// goes through its entries the message pane shows "n/N".
//
// The workers belong to the batch tools and are installed from the
// application; a command whose worker is not installed stays disabled (sent
// all the same, as a UI script can, it asks and ends there):
//
//   BatchCommandWorkers w = GetBatchCommandWorkers();
//   w.createTextDatabase = CreateTextDatabase;    // int(BatchJob&)
//   SetBatchCommandWorkers(std::move(w));
//   RegisterBatchCommands(view);                  // once, when the view is built
#pragma once

#include <string>

#include "batch/batch_job.h"
#include "view/window/list_job.h"

namespace kelvora {

class CKelvoraView;

struct BatchCommandWorkers {
    // Text databases.
    BatchWorker createTextDatabase;
    BatchWorker compareTextDatabase;  // second: the text database
    BatchWorker updateTextDatabase;   // list: the difference list; second: the text database
    // Label databases.
    BatchWorker createLabelDatabase;          // list: the job file
    BatchWorker createEmptyLabelFiles;        // list: the folder; second: the text database
    BatchWorker splitLabelFiles;              // list: the folder; second: the text database
    BatchWorker addLabelToDatabase;           // second: the transcription+label database
    BatchWorker mergeDatabases;               // list: the job file
    BatchWorker sortDatabaseByDialoguePairs;  // second: the text database
    // Transcription lists.
    BatchWorker createBigTranscription;
    BatchWorker concatenateTextFileList;
    BatchWorker splitTranscriptionList;
    // Audio-visual voice activity.
    BatchWorker processAvVadAsrList;
    BatchWorker processAVadAsrList;
    BatchWorker processVVadAsrList;
    // Segment label reflection: on the tiers in use (no list), and over a list.
    BatchWorker reflectSegmentLabels;
    BatchWorker reflectSegmentLabelsBatch;
    // Utterance parameters.
    BatchWorker utteranceParamsOfList;
    BatchWorker utteranceParamsOfListLoadParam;
    BatchWorker utteranceParamsOfLists;
    BatchWorker sortParamFiles;
    // Joined waves, transcription converters, wave lists and the histogram.
    BatchWorker joinWavFiles;
    BatchWorker readConvertTranscription;  // list: the exported transcription
    BatchWorker convertTrsToCtr;
    BatchWorker batchLongTermPower;
    BatchWorker normalizeWavFiles;
    BatchWorker createHistogram;  // list: the data table
    // Crop, mini and big waves.
    BatchWorker cropFilesFromList;
    BatchWorker createMiniWav;          // job: wavOutFormat, wavOutDir
    BatchWorker createMiniCtr;          // on the current tier, which holds labels
    BatchWorker bigWavFromList1;        // job: margins and pause
    BatchWorker bigWavFromList2;        // margins and pause 0
    BatchWorker bigWavFromListContext;  // job: margins and pause
    BatchWorker bigWavFilesFromLists;   // list: a list of lists; job: margins and pause
    // File tools and the list front ends of the array and motion tools.
    BatchWorker copyRenameFromList;
    BatchWorker renameFromList;
    BatchWorker copySourcesForLinux;
    BatchWorker copySourcesForRealTime;
    BatchWorker convertPoseTxtToBinBatch;
    BatchWorker runOpenPoseBatch;
    // With a context of kBeamformerContextSeconds around each listed segment.
    BatchWorker createBeamformerContextWav;
    // Mora counting.
    BatchWorker countMoraInList;
};

// The context the big beamformer wave command asks for, s.
constexpr double kBeamformerContextSeconds = 5.0;

void SetBatchCommandWorkers(BatchCommandWorkers workers);
const BatchCommandWorkers& GetBatchCommandWorkers();

// The path chosen in an open-file dialog with the filter (the framework's
// "text|patterns|...||" form), or "" when it was cancelled.
std::string AskForList(const char* filter);

// Registers every batch front end with an update handler that enables it only
// while its worker is installed.
void RegisterBatchCommands(CKelvoraView& view);

}  // namespace kelvora
