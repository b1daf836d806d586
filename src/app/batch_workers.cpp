#include "app/batch_workers.h"

#include <algorithm>
#include <string>
#include <utility>

#include "analysis/files/utterance_params.h"
#include "analysis/record/feat_extr.h"
#include "app/kelvora_app.h"
#include "array/jobs/context_wave.h"
#include "batch/av_vad_data.h"
#include "batch/av_vad_jobs.h"
#include "batch/batch_lists.h"
#include "batch/big_wave.h"
#include "batch/crop_list.h"
#include "batch/file_tools.h"
#include "batch/histogram.h"
#include "batch/join_waves.h"
#include "batch/label_database.h"
#include "batch/label_list_tools.h"
#include "batch/label_reflection.h"
#include "batch/mini_files.h"
#include "batch/mora_count.h"
#include "batch/text_database.h"
#include "batch/transcription_converters.h"
#include "batch/transcription_lists.h"
#include "batch/utterance_param_lists.h"
#include "batch/wave_list_tools.h"
#include "online/streams/recogniser_sender.h"
#include "platform/ui/application.h"
#include "speechfiles/label_tier.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/commands/export_commands.h"
#include "view/commands/view_file_commands.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// The tier the database jobs work in: the current one (the free tier behind
// those in use, for the commands whose front ends choose it).
LabelTier& ScratchTier() {
    return labelTiers[std::clamp(curLabelTier, 0, kLabelTierCount - 1)];
}

// The hooks of an audio-visual recogniser list: `pass`, and the main view's
// tiers closed (none without a main view).
AvVadAsrHooks AsrHooks(RecogniserPass pass) {
    AvVadAsrHooks hooks;
    hooks.pass = pass;
    // The list job runs on a worker; the tiers belong to the window's thread.
    hooks.closeTiers = [] {
        ui::RunOnWindowThread([] {
            ui::FrameWindow* frame = theApp.MainFrame();
            auto* view = frame != nullptr ? dynamic_cast<CKelvoraView*>(frame->View()) : nullptr;
            if (view != nullptr) view->CloseAllLabelTiers();
        });
    };
    return hooks;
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
    w.createBigTranscription = [](BatchJob& job) {
        return CreateBigTranscription(job, labelTiers[curLabelTier]);
    };
    w.concatenateTextFileList = [](BatchJob& job) {
        return ConcatenateTextFiles(job, labelTiers[curLabelTier]);
    };
    w.splitTranscriptionList = [](BatchJob& job) {
        return SplitTranscriptionList(job, labelTiers[curLabelTier]);
    };
    {
        FileCommandWorkers f = GetFileCommandWorkers();
        f.openAvVadData = [](const std::string& base) {
            std::string path = base;
            OpenAvVadData(path);
        };
        SetFileCommandWorkers(std::move(f));
    }
    // The recogniser passes over each recording of an audio-visual list, after
    // the tiers in use are closed as "Close Label" closes them.
    w.processAvVadAsrList = [](BatchJob& job) {
        return ProcessAvVadAsrList(job, AsrHooks(RecognizeSegmentsThread));
    };
    w.processAVadAsrList = [](BatchJob& job) {
        return ProcessAVadAsrList(job, AsrHooks(RecognizeWaveThread));
    };
    w.processVVadAsrList = [](BatchJob& job) {
        return ProcessVVadAsrList(job, AsrHooks(RecognizeSegmentsThread2));
    };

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
    w.joinWavFiles = JoinWaveFiles;
    w.readConvertTranscription = [](BatchJob& job) { return ConvertExportedTranscription(job); };
    w.convertTrsToCtr = ConvertTranscriptionList;
    w.batchLongTermPower = BatchLongTermPower;
    w.normalizeWavFiles = NormalizeWaveList;
    w.createHistogram = HistogramFromDataFile;
    w.cropFilesFromList = CropFilesFromList;
    w.createMiniWav = CreateMiniWavFiles;
    w.createMiniCtr = CreateMiniCtrFiles;
    w.bigWavFromList1 = BigWavFromList1;
    w.bigWavFromList2 = BigWavFromList2;
    w.bigWavFromListContext = BigWavFromListContext;
    w.bigWavFilesFromLists = BigWavFilesFromLists;

    // Evaluation lists, file tools, corpus text and mora counting.
    w.copyRenameFromList = [](BatchJob& job) { return CopyRenameFromList(job); };
    w.renameFromList = RenameFromList;
    w.copySourcesForLinux = CopySourcesForLinux;
    w.copySourcesForRealTime = CopySourcesForRealTime;
    w.countMoraInList = CountMoraInList;
    // The context wave of array segments, each with 5 s before and after it.
    w.createBeamformerContextWav = [](BatchJob& job) {
        return CreateBeamformerContextWav(job.list, 5.0, paramDir);
    };

    SetBatchCommandWorkers(std::move(w));

    // "Save all segments wav" of the export commands.
    ExportWorkers exports = GetExportWorkers();
    exports.saveSegmentWavs = SaveSegmentWavs;
    SetExportWorkers(std::move(exports));
}

}  // namespace kelvora
