#include "app/batch_workers.h"

#include <fstream>
#include <string>
#include <utility>

#include "batch/av_vad_data.h"
#include "batch/transcription_lists.h"
#include "speechfiles/label_tier.h"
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

    // Utterance parameters.

    // Crop, mini, big and joined waves; converters, wave lists, histogram.

    // Evaluation lists, file tools, corpus text and mora counting.

    SetBatchCommandWorkers(std::move(w));
}

}  // namespace kelvora
