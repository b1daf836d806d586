#include "app/batch_workers.h"

#include <utility>

#include "batch/big_wave.h"
#include "batch/crop_list.h"
#include "batch/mini_files.h"
#include "view/commands/batch_commands.h"

namespace kelvora {

void InstallBatchCommandWorkers() {
    BatchCommandWorkers w = GetBatchCommandWorkers();
    // Text and label databases.

    // Transcription lists and audio-visual voice activity.

    // Label lists and segment label reflection.

    // Utterance parameters.

    // Crop, mini, big and joined waves; converters, wave lists, histogram.
    w.cropFilesFromList = CropFilesFromList;
    w.createMiniWav = CreateMiniWavFiles;
    w.createMiniCtr = CreateMiniCtrFiles;
    w.bigWavFromList1 = BigWavFromList1;
    w.bigWavFromList2 = BigWavFromList2;
    w.bigWavFromListContext = BigWavFromListContext;
    w.bigWavFilesFromLists = BigWavFilesFromLists;

    // Evaluation lists, file tools, corpus text and mora counting.

    SetBatchCommandWorkers(std::move(w));
}

}  // namespace kelvora
