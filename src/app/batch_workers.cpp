#include "app/batch_workers.h"

#include <algorithm>
#include <utility>

#include "analysis/files/utterance_params.h"
#include "batch/batch_lists.h"
#include "batch/label_database.h"
#include "batch/text_database.h"
#include "batch/utterance_param_lists.h"
#include "speechfiles/label_tier.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"

namespace kelvora {

namespace {

// The tier the database jobs work in: the current one (the free tier behind
// those in use, for the commands whose front ends choose it).
LabelTier& ScratchTier() {
    return labelTiers[std::clamp(curLabelTier, 0, kLabelTierCount - 1)];
}

}  // namespace

void InstallBatchCommandWorkers() {
    BatchCommandWorkers w = GetBatchCommandWorkers();
    // Text and label databases.
    w.createTextDatabase = [](BatchJob& j) { return CreateTextDatabase(ScratchTier(), j); };
    w.compareTextDatabase = [](BatchJob& j) { return CompareTextDatabase(ScratchTier(), j); };
    w.updateTextDatabase = [](BatchJob& j) { return UpdateTextDatabase(ScratchTier(), j); };
    w.createLabelDatabase = [](BatchJob& j) { return CreateLabelDatabase(ScratchTier(), j); };
    w.createEmptyLabelFiles = [](BatchJob& j) {
        return WriteDatabaseLabelFiles(j.list, j.second, kEmptyLabelFiles);
    };
    w.splitLabelFiles = [](BatchJob& j) {
        return WriteDatabaseLabelFiles(j.list, j.second, kSplitLabelFiles);
    };
    w.addLabelToDatabase = [](BatchJob& j) {
        return AddLabelToDatabase(ScratchTier(), j.second, j.list,
                                  ListOutputPath(j.second, "-s.tab"));
    };
    w.mergeDatabases = [](BatchJob& j) { return MergeDatabases(ScratchTier(), j); };
    w.sortDatabaseByDialoguePairs = [](BatchJob& j) {
        return SortDatabaseByDialoguePairs(ScratchTier(), j.second, j.list);
    };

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
