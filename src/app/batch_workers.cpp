#include "app/batch_workers.h"

#include <utility>

#include "analysis/files/utterance_params.h"
#include "batch/utterance_param_lists.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"

namespace kelvora {

void InstallBatchCommandWorkers() {
    BatchCommandWorkers w = GetBatchCommandWorkers();
    // Text and label databases.

    // Transcription lists and audio-visual voice activity.

    // Label lists and segment label reflection.

    // Utterance parameters.
    w.utteranceParamsOfList = [](BatchJob& j) {
        return ExtractUtteranceParamsOfList(j, kUttParamsCompute);
    };
    w.utteranceParamsOfListLoadParam = [](BatchJob& j) {
        return ExtractUtteranceParamsOfList(j, kUttParamsLoad);
    };
    w.utteranceParamsOfLists = ExtractUtteranceParamsList;
    w.sortParamFiles = SortUtteranceParams;
    AnalysisCommandWorkers analysis = GetAnalysisCommandWorkers();
    analysis.batchUtteranceSegmentation = BatchUtteranceSegmentation;
    SetAnalysisCommandWorkers(std::move(analysis));

    // Crop, mini, big and joined waves; converters, wave lists, histogram.

    // Evaluation lists, file tools, corpus text and mora counting.

    SetBatchCommandWorkers(std::move(w));
}

}  // namespace kelvora
