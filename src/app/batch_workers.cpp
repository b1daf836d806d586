#include "app/batch_workers.h"

#include <utility>

#include "batch/histogram.h"
#include "batch/join_waves.h"
#include "batch/transcription_converters.h"
#include "batch/wave_list_tools.h"
#include "view/commands/batch_commands.h"
#include "view/commands/export_commands.h"

namespace kelvora {

void InstallBatchCommandWorkers() {
    BatchCommandWorkers w = GetBatchCommandWorkers();
    // Text and label databases.

    // Transcription lists and audio-visual voice activity.

    // Label lists and segment label reflection.

    // Utterance parameters.

    // Crop, mini, big and joined waves; converters, wave lists, histogram.
    w.joinWavFiles = JoinWaveFiles;
    w.readConvertTranscription = [](BatchJob& job) { return ConvertExportedTranscription(job); };
    w.convertTrsToCtr = ConvertTranscriptionList;
    w.batchLongTermPower = BatchLongTermPower;
    w.normalizeWavFiles = NormalizeWaveList;
    w.createHistogram = HistogramFromDataFile;

    // Evaluation lists, file tools, corpus text and mora counting.

    SetBatchCommandWorkers(std::move(w));

    // "Save all segments wav" of the export commands.
    ExportWorkers exports = GetExportWorkers();
    exports.saveSegmentWavs = SaveSegmentWavs;
    SetExportWorkers(std::move(exports));
}

}  // namespace kelvora
