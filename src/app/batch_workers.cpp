#include "app/batch_workers.h"

#include <utility>

#include "batch/file_tools.h"
#include "batch/mora_count.h"
#include "view/commands/batch_commands.h"

namespace kelvora {

void InstallBatchCommandWorkers() {
    BatchCommandWorkers w = GetBatchCommandWorkers();
    // Text and label databases.

    // Transcription lists and audio-visual voice activity.

    // Label lists and segment label reflection.

    // Utterance parameters.

    // Crop, mini, big and joined waves; converters, wave lists, histogram.

    // Evaluation lists, file tools, corpus text and mora counting.
    w.copyRenameFromList = [](BatchJob& job) { return CopyRenameFromList(job); };
    w.renameFromList = RenameFromList;
    w.copySourcesForLinux = CopySourcesForLinux;
    w.copySourcesForRealTime = CopySourcesForRealTime;
    w.countMoraInList = CountMoraInList;

    SetBatchCommandWorkers(std::move(w));
}

}  // namespace kelvora
