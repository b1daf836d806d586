/*
 * Builds the batch commands from one constant table, with RunBatchCommand as the common handler
 * for its rows. A run checks the label tiers first, then asks for its files, and only after that
 * selects the scratch tier, sets record 0, fills a BatchJob and passes it to StartListJob. When
 * the job ends, ReportJob carries the path, start time and status left in it back into the globals
 * and shows what the row asks for. Because dlgFilePath, curLabelTier and nLabelTiers are shared
 * globals, the order of these steps decides what a cancelled or refused command leaves behind.
 */
#include "view/commands/batch_commands.h"

#include <string>

#include "analysis/record/record_edits.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "speechfiles/label_tier.h"
#include "view/commands/analysis_commands.h"
#include "view/window/kelvora_view.h"
#include "view/window/list_job.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// Holds no workers until SetBatchCommandWorkers fills it. An empty member stands for a tool that
// is not installed: EnabledInMenu greys its command out, and RunBatchCommand ends before it
// changes the current tier or record 0.
BatchCommandWorkers workers;
std::string workerStatus;  // the status text the last job left

constexpr char kNoFreeTier[] = "No free label tier for this command.";
constexpr char kSelectAnotherTier[] = "Select another label tier!";
constexpr char kFolderPickerTitle[] = "Select a folder";
constexpr char kSelectNonEmptyTier[] = "Select a non empty label tier first!";

// The filters as the commands show them, misspellings included.
constexpr char kTranscriptionFileList[] =
    "Transcription File List(*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kTranscriptionOrLabsList[] =
    "Transcription File List(*.txt,*.labs)|*.txt;*.labs|All files(*,*)|*.*||";
// Serves as the filter of second dialogs, after a list, a difference list or a folder has been
// chosen.
constexpr char kTranscriptionDatabase[] =
    "Transcription Database (*.tab)|*.tab|All files(*,*)|*.*||";
constexpr char kDifferenceList[] = "Database Differece List(*-diff.tab)|*.tab|All files(*,*)|*.*||";
// The pattern lists just the names that start with createlabeldatabase; a job file with another
// name is reached through the "All files" entry.
constexpr char kLabelDatabaseJob[] =
    "create label database (createlabeldatabase*.txt)|createlabeldatabase*.txt|All "
    "files(*,*)|*.*||";
constexpr char kLabelDatabase[] = "Label Database(*.tab)|*.tab|All files(*,*)|*.*||";
// Has the same *.tab pattern as kLabelDatabase. Adding labels to a database opens both dialogs one
// after the other, and the text is what tells the user which of the two files is wanted.
constexpr char kTranscriptionLabelDatabase[] =
    "Transcription+Label Database (*.tab)|*.tab|All files(*,*)|*.*||";
constexpr char kMergeDatabaseJob[] =
    "merge database (mergedatabase*.txt)|mergedatabase*.txt|All files(*,*)|*.*||";
constexpr char kDialoguePairList[] =
    "Dialogue Pair List(*pairlist.txt)|*pairlist.txt|All files(*,*)|*.*||";
constexpr char kTextFileList[] = "Text File List(*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kTranscriptionList[] = "Transcription List(*.ctr)|*.ctr|All files(*,*)|*.*||";
constexpr char kFileList[] = "File List(*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kLabelFileList[] = "list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||";
constexpr char kParameterFileList[] = "Parameter File List(*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kWavFileList[] = "wav file list (*.txt)|*.TXT;|All files(*,*)|*.*||";
constexpr char kExportedTranscription[] =
    "transcription file list (*-exported-data.txt)|*-exported-data.TXT;|All files(*,*)|*.*||";
constexpr char kTrsFileList[] =
    "transcription file list (*trsfilelist.txt)|*trsfilelist.TXT;|All files(*,*)|*.*||";
constexpr char kWaveFileList[] = "Wave File List(*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kDataTable[] = "Transcription File List(*.txt)|*.txt;*.labs|All files(*,*)|*.*||";
constexpr char kCropFileList[] = "Crop File List(*croplist.txt)|*croplist.txt|All files(*,*)|*.*||";
constexpr char kUttListWithCtr[] =
    "utt. list file (*.esp,*.txt,*.ctr)|*.ESP;*.txt;*.TXT;*.ctr|All files(*,*)|*.*||";
constexpr char kUttList[] = "utt. list file (*.esp,*.txt)|*.ESP;*.txt;*.TXT|All files(*,*)|*.*||";
constexpr char kListFileList[] = "list file list (*-list.txt)|*.TXT;|All files(*,*)|*.*||";
constexpr char kRenameFileList[] = "list file(*.txt)|*.TXT;|All files(*,*)|*.*||";
constexpr char kLinuxCodeList[] = "List for linux code(*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kRealTimeCodeList[] = "List for real time code(*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kOpenPoseFileList[] =
    "openpose file list (*list.txt)|*list.TXT;|All files(*,*)|*.*||";
constexpr char kAviFileList[] = "avi file list (*-list.txt)|*.TXT;|All files(*,*)|*.*||";
constexpr char kMoraTranscriptionList[] = "transcription list (*.ctr)|*.CTR;|All files(*,*)|*.*||";

// What a command asks first.
enum class FirstAsk {
    kListFile,   // an open-file dialog
    kFolder,     // the folder picker
    kTiersInUse  // nothing: the job works on the tiers in use, not on the first
};

// The name the first dialog offers.
enum class Offered {
    kNothing,
    kDialogPath,  // dlgFilePath
    kWaveFolder   // the folder of the wave held in analysis record 0
};

// What a command needs of the current label tier. Refusal tests the need before a dialog opens,
// while the switch to the free tier waits until the dialogs are answered and the worker is known
// to exist, so a cancelled command leaves curLabelTier alone.
enum class Scratch {
    kNone,         // the job uses the tiers its own rules name
    kFreeTier,     // the current tier becomes the free one behind those in use
    kLabelledTier  // the job reads the current tier, which must hold labels
};

// How the end of a job is shown. In rows other than kStatusTexts, a status text left by the worker
// goes to the message pane as well, ahead of any box.
enum class Report {
    kNone,
    kStatusTexts,   // `before` and `after` in the message pane
    kBoxByResult,   // a box: `before` for result 0, `after` for any other
    kPathOnFailure  // a box with the path the worker left, for a result other than 0
};

using WorkerOf = const BatchWorker& (*)();

// Makes one plain function per worker member, so that a constexpr row can name a worker by
// function pointer. The member is read when the function is called, not when the table is built,
// so workers installed later are found without registering the commands again.
template <BatchWorker BatchCommandWorkers::*Member>
const BatchWorker& BatchTool() {
    return workers.*Member;
}
// The same for the tools kept with the analysis commands, whose set is reached through its getter
// at each call.
template <BatchWorker AnalysisCommandWorkers::*Member>
const BatchWorker& AnalysisTool() {
    return GetAnalysisCommandWorkers().*Member;
}

// One command as data. Rows are filled by position, so a new field belongs at the end with a
// default, or the existing rows would shift. For the same reason a row that sets just the last
// flag has to spell out the report and both texts before it.
struct BatchCommandRow {
    int id;
    FirstAsk ask;
    // May be nullptr in folder and tiers-in-use rows, which never reach the code that reads it. A
    // kListFile row needs a filter.
    const char* filter;  // of the first dialog
    Offered offered;
    const char* secondFilter;  // of the second dialog; nullptr: none
    Scratch scratch;
    WorkerOf worker;
    Report report = Report::kNone;
    // The meaning of this text and the next follows from `report`: start and end of the job for
    // kStatusTexts, success and failure for kBoxByResult. Rows with either of these reports must
    // give both texts, since they are used without a test for nullptr.
    const char* before = nullptr;
    const char* after = nullptr;
    bool frameLengthFromSpin = false;  // record 0's frame length from the analysis-window spin
};

using B = BatchCommandWorkers;
using A = AnalysisCommandWorkers;
constexpr FirstAsk kList = FirstAsk::kListFile;

// clang-format off
constexpr BatchCommandRow kBatchCommands[] = {
    // Text databases.
    {kIdCreateTextDatabase, kList, kTranscriptionFileList, Offered::kNothing, nullptr,
     Scratch::kFreeTier, BatchTool<&B::createTextDatabase>},
    {kIdCompareTextDatabase, kList, kTranscriptionFileList, Offered::kNothing,
     kTranscriptionDatabase, Scratch::kFreeTier, BatchTool<&B::compareTextDatabase>},
    {kIdUpdateTextDatabase, kList, kDifferenceList, Offered::kNothing, kTranscriptionDatabase,
     Scratch::kNone, BatchTool<&B::updateTextDatabase>},
    // Label databases.
    {kIdCreateLabelDatabase, kList, kLabelDatabaseJob, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::createLabelDatabase>, Report::kStatusTexts, "Creating label database ...",
     "Finished creating label database."},
    {kIdCreateEmptyLabelFiles, FirstAsk::kFolder, nullptr, Offered::kNothing,
     kTranscriptionDatabase, Scratch::kNone, BatchTool<&B::createEmptyLabelFiles>},
    {kIdSplitLabelFiles, FirstAsk::kFolder, nullptr, Offered::kNothing, kTranscriptionDatabase,
     Scratch::kNone, BatchTool<&B::splitLabelFiles>},
    {kIdAddLabelToDatabase, kList, kLabelDatabase, Offered::kNothing, kTranscriptionLabelDatabase,
     Scratch::kNone, BatchTool<&B::addLabelToDatabase>},
    {kIdMergeDatabases, kList, kMergeDatabaseJob, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::mergeDatabases>, Report::kStatusTexts, "Merging database ...",
     "Finished merging database."},
    {kIdSortDatabaseByDialoguePairs, kList, kDialoguePairList, Offered::kNothing,
     kTranscriptionDatabase, Scratch::kNone, BatchTool<&B::sortDatabaseByDialoguePairs>},
    // Transcription lists.
    {kIdCreateBigTranscription, kList, kTranscriptionFileList, Offered::kDialogPath, nullptr,
     Scratch::kFreeTier, BatchTool<&B::createBigTranscription>},
    {kIdConcatenateTextFileList, kList, kTextFileList, Offered::kDialogPath, nullptr,
     Scratch::kFreeTier, BatchTool<&B::concatenateTextFileList>},
    {kIdSplitTranscriptionList, kList, kTranscriptionList, Offered::kNothing, nullptr,
     Scratch::kFreeTier, BatchTool<&B::splitTranscriptionList>},
    // Audio-visual voice activity.
    {kIdProcessAvVadAsrList, kList, kFileList, Offered::kWaveFolder, nullptr, Scratch::kNone,
     BatchTool<&B::processAvVadAsrList>},
    {kIdProcessAVadAsrList, kList, kFileList, Offered::kWaveFolder, nullptr, Scratch::kNone,
     BatchTool<&B::processAVadAsrList>},
    {kIdProcessVVadAsrList, kList, kFileList, Offered::kWaveFolder, nullptr, Scratch::kNone,
     BatchTool<&B::processVVadAsrList>},
    // Label lists.
    {kIdMergeSegmentsFileList, kList, kLabelFileList, Offered::kNothing, nullptr, Scratch::kNone,
     AnalysisTool<&A::mergeSegmentsToIpus>},
    {kIdMergeLaughSegmentsFileList, kList, kLabelFileList, Offered::kNothing, nullptr,
     Scratch::kNone, AnalysisTool<&A::mergeLaughSegments>},
    {kIdSaveCleanTextFileList, kList, kLabelFileList, Offered::kNothing, nullptr, Scratch::kNone,
     AnalysisTool<&A::saveCleanTextList>},
    {kIdBatchLastSyllable, kList, kFileList, Offered::kNothing, nullptr, Scratch::kNone,
     AnalysisTool<&A::batchLastSyllableDetection>},
    // Segment label reflection.
    {kIdReflectSegmentLabels, FirstAsk::kTiersInUse, nullptr, Offered::kNothing, nullptr,
     Scratch::kNone, BatchTool<&B::reflectSegmentLabels>},
    {kIdReflectSegmentLabelsBatch, kList, kTranscriptionFileList, Offered::kNothing, nullptr,
     Scratch::kNone, BatchTool<&B::reflectSegmentLabelsBatch>},
    // Utterance parameters.
    {kIdUtteranceParamsOfList, kList, kTranscriptionOrLabsList, Offered::kWaveFolder, nullptr,
     Scratch::kNone, BatchTool<&B::utteranceParamsOfList>, Report::kNone, nullptr, nullptr, true},
    {kIdUtteranceParamsOfListLoadParam, kList, kTranscriptionFileList, Offered::kWaveFolder,
     nullptr, Scratch::kNone, BatchTool<&B::utteranceParamsOfListLoadParam>, Report::kNone,
     nullptr, nullptr, true},
    {kIdUtteranceParamsOfLists, kList, kTranscriptionOrLabsList, Offered::kWaveFolder, nullptr,
     Scratch::kNone, BatchTool<&B::utteranceParamsOfLists>, Report::kBoxByResult,
     "Process file list file finished!", "Can't open tgt utt file"},
    {kIdSortParamFiles, kList, kParameterFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::sortParamFiles>, Report::kPathOnFailure},
    {kIdBatchUtteranceSegmentation, kList, kFileList, Offered::kNothing, nullptr, Scratch::kNone,
     AnalysisTool<&A::batchUtteranceSegmentation>},
    // Joined waves, transcription converters, wave lists and the histogram.
    {kIdJoinWavFiles, kList, kWavFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::joinWavFiles>},
    {kIdReadConvertTranscription, kList, kExportedTranscription, Offered::kNothing, nullptr,
     Scratch::kNone, BatchTool<&B::readConvertTranscription>},
    {kIdConvertTrsToCtr, kList, kTrsFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::convertTrsToCtr>},
    {kIdBatchLongTermPower, kList, kTranscriptionFileList, Offered::kNothing, nullptr,
     Scratch::kNone, BatchTool<&B::batchLongTermPower>},
    {kIdNormalizeAmplitudeOfWavFiles, kList, kWaveFileList, Offered::kWaveFolder, nullptr,
     Scratch::kNone, BatchTool<&B::normalizeWavFiles>},
    {kIdCreateHistogram, kList, kDataTable, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::createHistogram>},
    // Crop, mini and big waves.
    {kIdCropFilesFromList, kList, kCropFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::cropFilesFromList>},
    {kIdCreateMiniWav, kList, kUttListWithCtr, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::createMiniWav>},
    {kIdCreateMiniCtr, kList, kUttList, Offered::kNothing, nullptr, Scratch::kLabelledTier,
     BatchTool<&B::createMiniCtr>},
    {kIdBigWavFromList1, kList, kWavFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::bigWavFromList1>},
    {kIdBigWavFromList2, kList, kWavFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::bigWavFromList2>},
    {kIdBigWavFromListContext, kList, kWavFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::bigWavFromListContext>},
    {kIdBigWavFilesFromLists, kList, kListFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::bigWavFilesFromLists>},
    // File tools and the list front ends of the array and motion tools.
    {kIdCopyAndRenameFiles, kList, kListFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::copyRenameFromList>},
    {kIdRenameFilesFromList, kList, kRenameFileList, Offered::kDialogPath, nullptr, Scratch::kNone,
     BatchTool<&B::renameFromList>},
    {kIdGenerateLinuxCode, kList, kLinuxCodeList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::copySourcesForLinux>},
    {kIdGenerateRealTimeCode, kList, kRealTimeCodeList, Offered::kNothing, nullptr,
     Scratch::kNone, BatchTool<&B::copySourcesForRealTime>},
    {kIdBatchConvertCudaTxtToBin, kList, kOpenPoseFileList, Offered::kNothing, nullptr,
     Scratch::kNone, BatchTool<&B::convertPoseTxtToBinBatch>},
    {kIdBatchProcessCuda, kList, kAviFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::runOpenPoseBatch>},
    {kIdBigBeamformerWav, kList, kWavFileList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::createBeamformerContextWav>},
    // Mora counting.
    {kIdCountMora, kList, kMoraTranscriptionList, Offered::kNothing, nullptr, Scratch::kNone,
     BatchTool<&B::countMoraInList>},
};
// clang-format on

// Commands the menu keeps greyed out; a script's command still runs them.
constexpr int kDisabledInMenu[] = {kIdAddLabelToDatabase};

// The list of disabled commands wins over an installed worker. The test is made anew at each menu
// update, so a command becomes available as soon as its worker is installed.
bool EnabledInMenu(const BatchCommandRow& row) {
    for (int id : kDisabledInMenu) {
        if (row.id == id) return false;
    }
    return static_cast<bool>(row.worker());
}

// The chosen file's path, or "" when the dialog was cancelled.
std::string AskForFile(const ui::FileDialogRequest& request) {
    // An empty path is the sign for "cancelled" throughout these commands, so callers test the
    // string alone.
    const ui::FileDialogResult chosen = ui::FileDialog(request);
    return chosen.ok ? chosen.path : std::string();
}

// The first dialog's answer: a list file or a folder; "" when cancelled.
std::string AskFirst(const BatchCommandRow& row) {
    // The folder picker returns before `offered` is looked at, so a folder row gets no suggestion
    // whatever it names there.
    if (row.ask == FirstAsk::kFolder)
        return ui::BrowseForFolder(kFolderPickerTitle, {}).value_or("");
    ui::FileDialogRequest request;
    request.filter = row.filter;
    // This offers a file name, the last path used by any command that writes dlgFilePath, whereas
    // the wave folder below sets just the folder in which the dialog opens.
    if (row.offered == Offered::kDialogPath) request.initialName = dlgFilePath;
    if (row.offered == Offered::kWaveFolder) request.initialFolder = ShownRecord(0).wavDir;
    return AskForFile(request);
}

// Why the command cannot run now, or "" when it can.
const char* Refusal(const BatchCommandRow& row) {
    // A job in the free tier needs one behind those in use.
    if (row.scratch == Scratch::kFreeTier && nLabelTiers >= kLabelTierCount) return kNoFreeTier;
    // Tier 0 cannot be the current tier for a job on the tiers in use; the user has to select
    // another one before the command runs.
    if (row.ask == FirstAsk::kTiersInUse && curLabelTier == 0) return kSelectAnotherTier;
    // The range test comes before the access to labelTiers, because curLabelTier can lie outside
    // the array and the count would then be read from beyond it.
    if (row.scratch == Scratch::kLabelledTier &&
        (curLabelTier < 0 || curLabelTier >= kLabelTierCount ||
         labelTiers[curLabelTier].nLabels <= 0))
        return kSelectNonEmptyTier;
    // Must stay an empty text and not become nullptr, since RunBatchCommand builds a std::string
    // from the answer.
    return "";
}

// What the command shows when its job has ended.
void ReportJob(CKelvoraView& view, const BatchCommandRow& row, const BatchJob& job, int result) {
    // The three values are taken over for a stopped job too. They have to be in place before the
    // switch below, because the kPathOnFailure box shows dlgFilePath and would otherwise give the
    // path chosen at the start instead of the one the worker left.
    workerStatus = job.status;
    dlgFilePath = job.leftPath;
    globalStartTime = job.globalStartTime;
    // The count of what the job wrote, skipped and failed replaces its last "n/N".
    if (row.report != Report::kStatusTexts && !workerStatus.empty())
        view.SetStatusMessage(workerStatus);
    // Being stopped is not a worker's verdict, so it must not reach the switch, where a result box
    // would treat it as one. A kStatusTexts row then leaves the message pane as it is, since its
    // texts are set only in the switch.
    if (result == kListJobStopped) return;
    switch (row.report) {
        case Report::kNone:
            break;
        case Report::kStatusTexts:
            // The worker's own status takes precedence over the fixed text. For the merge command,
            // an empty status gives "Finished merging database.", while any other status is shown
            // as it stands.
            view.SetStatusMessage(workerStatus.empty() ? row.after : workerStatus);
            break;
        case Report::kBoxByResult:
            // For the utterance parameters of several lists, result 0 shows "Process file list
            // file finished!" and a result such as 1 or -1 shows "Can't open tgt utt file".
            ui::MessageBox(result == 0 ? row.before : row.after);
            break;
        case Report::kPathOnFailure:
            if (result != 0) ui::MessageBox(dlgFilePath);
            break;
    }
}

// Dialogs, scratch tier, then the worker as a list job; nothing when a dialog
// was cancelled or the command had to refuse.
void RunBatchCommand(CKelvoraView& view, const BatchCommandRow& row) {
    // Refusing before the dialogs spares the user from choosing files for a job that cannot start,
    // and leaves every global as it was.
    if (const std::string why = Refusal(row); !why.empty()) {
        ui::MessageBox(why);
        return;
    }
    // A command on the tiers in use skips this block, so dlgFilePath keeps the path of some
    // earlier command. That path still goes into job.list below, and such a worker must not take
    // it for the user's choice.
    if (row.ask != FirstAsk::kTiersInUse) {
        const std::string first = AskFirst(row);
        if (first.empty()) return;
        dlgFilePath = first;
    }
    BatchJob job;
    if (row.secondFilter != nullptr) {
        // AskForList does not write dlgFilePath, so the first path survives the second dialog and
        // is still there when the job is filled.
        job.second = AskForList(row.secondFilter);
        if (job.second.empty()) return;
    }
    const BatchWorker& worker = row.worker();
    // This exit has to stay ahead of the tier and record changes below, so that a command without
    // a worker does not alter them. It does not stop a command that is greyed out by
    // kDisabledInMenu but has its worker installed.
    if (!worker) return;  // sent while disabled

    // Tiers count from 0, so the count is also the index of the first free one: with 3 tiers in
    // use, 0 to 2 are taken and tier 3 becomes current. Refusal has made sure that this index lies
    // below kLabelTierCount.
    if (row.scratch == Scratch::kFreeTier) curLabelTier = nLabelTiers;  // nLabelTiers stays
    if (row.frameLengthFromSpin) {
        // The frame length goes into record 0 rather than into the BatchJob, so it has to be set
        // before the job starts. It is worked out from the position of the spin and the sampling
        // frequency of the shown record 0.
        SetF0WindowSetting(AnalysisRecord(0),
                           AnalysisFrameLength(view.PanelSpin(kSpinAnalysisWindow).GetPos(),
                                               ShownRecord(0).sampfreq));
    }
    job.list = dlgFilePath;
    // Starting from the chosen path matters because ReportJob copies leftPath back in every case.
    // A worker that leaves no path of its own thus keeps dlgFilePath unchanged instead of clearing
    // it. The start time on the next line is preset for the same reason.
    job.leftPath = dlgFilePath;
    job.globalStartTime = globalStartTime;
    // The output and margin settings are filled in for every row, whether or not its worker uses
    // them, so a row needs no field to say which settings it wants.
    job.wavOutFormat = view.wavOutFormat;
    job.wavOutDir = wavOutDir;
    job.marginLeft = view.marginLeft;
    job.marginRight = view.marginRight;
    job.pauseDuration = pauseDuration;
    // Shown before the start, so that the text stands in the pane before the worker can put its
    // own progress there.
    if (row.report == Report::kStatusTexts) view.SetStatusMessage(row.before);
    // The job is moved away here and must not be used afterwards; the callback receives it again
    // as `done`. The callback holds references to the row, which is static, and to the view, which
    // has to exist until the job has ended.
    StartListJob(view, "list job " + std::to_string(row.id), std::move(job), worker,
                 [&view, &row](BatchJob& done, int result) { ReportJob(view, row, done, result); });
}

}  // namespace

// Replaces the whole set, not single members. A caller that installs a few tools starts from a
// copy of GetBatchCommandWorkers(), or it would remove those installed earlier.
void SetBatchCommandWorkers(BatchCommandWorkers w) {
    workers = std::move(w);
}
// Refers to the live set, so a later SetBatchCommandWorkers shows through a reference that was
// kept.
const BatchCommandWorkers& GetBatchCommandWorkers() {
    return workers;
}

// Leaves dlgFilePath alone; a caller that wants the path remembered stores it there itself.
std::string AskForList(const char* filter) {
    ui::FileDialogRequest request;
    request.filter = filter;
    return AskForFile(request);
}

void RegisterBatchCommands(CKelvoraView& view) {
    for (const BatchCommandRow& row : kBatchCommands) {
        // Capturing the row by reference works because kBatchCommands is static; rows of a local
        // table would be gone when the command is sent. The handler does not ask EnabledInMenu,
        // which is how a script can run a command that the menu greys out.
        view.Commands().On(row.id, [&view, &row] { RunBatchCommand(view, row); });
        view.Commands().OnUpdate(row.id,
                                 [&row](ui::CommandUi& ui) { ui.Enable(EnabledInMenu(row)); });
    }
}

}  // namespace kelvora
