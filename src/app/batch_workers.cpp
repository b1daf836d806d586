#include "app/batch_workers.h"

#include <fstream>
#include <string>
#include <utility>

#include "analysis/record/feat_extr.h"
#include "batch/av_vad_data.h"
#include "batch/label_list_tools.h"
#include "batch/label_reflection.h"
#include "batch/transcription_lists.h"
#include "speechfiles/label_tier.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/commands/view_file_commands.h"

namespace kelvora {

void InstallBatchCommandWorkers() {
    BatchCommandWorkers w = GetBatchCommandWorkers();
    // Text and label databases.

    // Transcription lists and audio-visual voice activity.
    w.createBigTranscription = [](BatchJob& job) {
        return CreateBigTranscription(job, labelTiers[curLabelTier]);
    };
    w.concatenateTextFileList = [](BatchJob& job) {
        return ConcatenateTextFiles(job, labelTiers[curLabelTier]);
    };
    w.splitTranscriptionList = [](BatchJob& job) {
        std::ifstream list(job.list, std::ios::binary);
        return list ? SplitTranscriptionList(list, labelTiers[curLabelTier]) : 0;
    };
    {
        FileCommandWorkers f = GetFileCommandWorkers();
        f.openAvVadData = [](const std::string& base) {
            std::string path = base;
            OpenAvVadData(path);
        };
        SetFileCommandWorkers(std::move(f));
    }

    // Label lists and segment label reflection.
    w.reflectSegmentLabels = [](BatchJob&) { return ReflectSegmentLabels(curLabelTier); };
    w.reflectSegmentLabelsBatch = ReflectSegmentLabelsBatch;
    {
        AnalysisCommandWorkers a = GetAnalysisCommandWorkers();
        a.mergeSegmentsToIpus = MergeSegmentsToIpus;
        a.mergeLaughSegments = [](BatchJob& job) {
            return MergeLaughSegments(job, myFeatExtr[0].wavOutDir);
        };
        a.saveCleanTextList = SaveCleanTextList;
        a.batchLastSyllableDetection = [](BatchJob& job) {
            return BatchLastSyllableDetection(job, myFeatExtr[0]);
        };
        SetAnalysisCommandWorkers(std::move(a));
        FileCommandWorkers f = GetFileCommandWorkers();
        f.shiftLabelTimesFromList = [](BatchJob& job) {
            return ShiftLabelTimesFromList(job, myFeatExtr[0].sampfreq, labelTiers[curLabelTier]);
        };
        SetFileCommandWorkers(std::move(f));
    }

    // Utterance parameters.

    // Crop, mini, big and joined waves; converters, wave lists, histogram.

    // Evaluation lists, file tools, corpus text and mora counting.

    SetBatchCommandWorkers(std::move(w));
}

}  // namespace kelvora
