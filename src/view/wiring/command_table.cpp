// The view's commands: the view registers them when it is built, first the
// commands that run one of its own handlers (the table below), then each
// command file's own registrations in the order below (for an id registered
// twice the later wins), and runs its shutdown when it goes.
#include "view/wiring/command_table.h"

#include "base/ui_codes.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/array_commands.h"
#include "view/commands/array_job_commands.h"
#include "view/commands/audio_tracker_commands.h"
#include "view/commands/batch_commands.h"
#include "view/commands/corpus_commands.h"
#include "view/commands/evaluation_commands.h"
#include "view/commands/export_commands.h"
#include "view/commands/motion_data_commands.h"
#include "view/commands/motion_file_commands.h"
#include "view/commands/motion_switches.h"
#include "view/commands/noise_commands.h"
#include "view/commands/open_arrays.h"
#include "view/commands/painting_commands.h"
#include "view/commands/play_commands.h"
#include "view/commands/pose_commands.h"
#include "view/commands/rate_list_commands.h"
#include "view/commands/shift_commands.h"
#include "view/commands/signal_edit_commands.h"
#include "view/commands/signal_marks.h"
#include "view/commands/switch_commands.h"
#include "view/commands/video_panel.h"
#include "view/commands/view_file_commands.h"
#include "view/input/room_objects.h"
#include "view/input/scroll_input.h"
#include "view/labels/head_motion_labels.h"
#include "view/labels/label_files.h"
#include "view/labels/segment_edit.h"
#include "view/online/array_socket_command.h"
#include "view/online/online_commands.h"
#include "view/online/recognizer_commands.h"
#include "view/online/robot_connection_commands.h"
#include "view/online/teleoperation_commands.h"
#include "view/window/channel_switching.h"
#include "view/window/draw_entry.h"
#include "view/window/kelvora_view.h"
#include "view/window/label_list.h"
#include "view/window/open_wave.h"

namespace kelvora {

namespace {

// A command that runs one handler of the view.
struct ViewCommand {
    // A handler still a member of the view, or a free function taking it.
    struct Handler {
        // Neither constructor is explicit, so a table row can name a bare handler and the compiler
        // picks the matching form; constexpr lets the whole table be a constant.
        constexpr Handler(void (CKelvoraView::*m)()) : member(m) {}
        constexpr Handler(void (*f)(CKelvoraView&)) : function(f) {}
        // Const because the lambda that RegisterViewCommands stores is not mutable and so sees its
        // copy of the handler as const.
        void operator()(CKelvoraView& view) const {
            // The free function is tested first and the member pointer is used only when there is
            // none. A handler built from a null pointer would have nothing to call, so each row
            // must name a real one.
            if (function != nullptr)
                function(view);
            else
                (view.*member)();
        }
        // Both pointers start as null and each constructor sets just one of them, which is what
        // lets the call operator choose by looking at function alone.
        void (CKelvoraView::*member)() = nullptr;
        void (*function)(CKelvoraView&) = nullptr;
    };
    // The key under which the row is registered with the view's Commands(). Nothing here checks
    // that it is unique in the table.
    int id;
    // Held by value as two plain pointers, so copying a row's handler is cheap and leaves no tie
    // to the table.
    Handler handler;
};

// A handler fits here if it returns nothing and takes either the view alone or, as a member, no
// argument; a command that needs more belongs in a Register function. Several ids may share one
// handler: kIdSaveWav and kIdSaveCurrentWave both run OnSaveWav, so a change to that handler
// reaches both commands. Row order matters only if an id occurs twice.
constexpr ViewCommand kViewCommands[] = {
    // Playback (play_commands.cpp).
    {kIdPlaySelection, OnPlaySelection},
    {kIdPlaySelectionKey, OnPlaySelection},
    {kIdPlayBothChannels, OnPlayStereo},
    {kIdStop, OnStop},
    {kIdPlayModeSequence, OnSequence},
    {kIdPlayResidual, OnPlayResidual},
    {kIdSelectWholeSignal, OnSelectWholeSignal},
    {kIdHrtfFiltering, OnHrtfFiltering},
    {kIdSubBandSignals, OnSubBandSignals},
    // Zoom, channels and arrays (channel_switching.cpp).
    {kIdZoomToSelection, OnZoomToSelection},
    {kIdZoomIn, OnZoomIn},
    {kIdZoomOut, OnZoomOut},
    {kIdNextChannel, OnNextChannel},
    {kIdPreviousChannel, OnPreviousChannel},
    {kIdNextArray, OnNextArray},
    // Analysis (analysis_list_commands.cpp).
    {kIdFrameFeatureExtraction, OnFrameFeatureExtraction},
    {kIdBatchFrameParameters, OnListFrameFeatureExtraction},
    {kIdBatchBestPath, OnListBestF0Path},
    {kIdSaveCurrentFrame, OnSaveCurrentFrame},
    {kIdUtteranceSegmentation, OnUtteranceSegmentation},
    {kIdFixUtteranceSegmentation, OnFixUtteranceSegmentation},
    {kIdSyllableSegmentation, OnSyllableSegmentation},
    {kIdProcessLastSyllableTone, OnProcessLastSyllableTone},
    {kIdBestF0PathPerSegment, OnBestF0PathPerSegment},
    {kIdSegmentFeatureExtraction, OnSegmentFeatureExtraction},
    {kIdSegmentEyeBlink, OnSegmentEyeBlink},
    // Label list (label_list.cpp).
    {kIdOpenLabelList, OnOpenLabelList},
    // Label files (label_file_commands.cpp).
    {kIdCloseLabel, &CKelvoraView::OnCloseLabel},
    {kIdOpenLabel, &CKelvoraView::OnOpenLabel},
    {kIdNewLabel, &CKelvoraView::OnNewLabel},
    {kIdSaveAllLabels, OnSaveAllLabels},
    {kIdSaveLabelSelection, OnSaveLabelSelection},
    {kIdInsertSegment, &CKelvoraView::OnInsertSegment},
    {kIdDeleteSegment, OnDeleteSegment},
    {kIdSaveLabel, &CKelvoraView::OnSaveLabel},
    // Resynthesis, exports, head motion and label alignment (export_commands.cpp).
    {kIdResynthDtwResidual, OnResynthDtwResidual},
    {kIdResynthNoise, OnResynthNoise},
    {kIdResynthPulse, OnResynthPulse},
    {kIdSaveWav, OnSaveWav},
    {kIdSaveCurrentWave, OnSaveWav},
    {kIdSaveWaveStereo, OnSaveWaveStereo},
    {kIdSaveSelectionWav, OnSaveSelectionWav},
    {kIdSaveSelectionWavStereo, OnSaveSelectionWavStereo},
    {kIdSaveArraySelectionWav, OnSaveArraySelectionWav},
    {kIdSaveAllSegmentsWav, OnSaveAllSegmentsWav},
    {kIdSaveRawBigEndian, OnSaveRawBigEndian},
    {kIdSaveSelectionRawBigEndian, OnSaveSelectionRawBigEndian},
    {kIdSaveSamplesText, OnSaveSamplesText},
    {kIdSaveVeryShortTermPower, OnSaveVeryShortTermPower},
    {kIdSaveMiniWaveFiles, OnSaveMiniWaveFiles},
    {kIdSaveParameters, OnSaveParameters},
    {kIdSaveAndroidMotion, OnSaveAndroidMotion},
    {kIdSaveRotationAngleSelection, OnSaveRotationAngleSelection},
    {kIdAutoHeadMotionSegmentation, OnAutoHeadMotionSegmentation},
    {kIdAlignLabels, OnAlignLabels},
    // Opening recordings (open_wave.cpp).
    {kIdOpenWave, &CKelvoraView::OnOpenWave},
    {kIdOpenSecondWave, OnOpenSecondWave},
    {kIdOpenNext, OnOpenNext},
    {kIdOpenPrevious, OnOpenPrevious},
    {kIdOpenWavesFromList, OnOpenWavesFromList},
    // Motion beside the recording (motion_data_commands.cpp).
    {kIdReadHeadMotion, OnReadHeadMotionData},
    {kIdReadHeadMotionCuda, OnReadHeadMotionCudaData},
    {kIdReadTorsoMotion, OnReadTorsoMotionData},
    {kIdReadFaceBodyMotion, OnReadFaceBodyMotionData},
    // Shifts by hand (shift_commands.cpp).
    {kIdShiftArrayData, OnShiftArrayData},
    {kIdShiftSignal, OnShiftSignal},
    {kIdShiftHumanTrackData, OnShiftHumanTrackData},
    // Rate lists (rate_list_commands.cpp).
    {kIdChangeWavSamplingFrequency, OnChangeWavSamplingFrequency},
    {kIdChangeLabSamplingFrequency, OnChangeLabSamplingFrequency},
    // Selection separation and noise interval (painting_commands.cpp).
    {kIdSoundSeparationDirection, OnOfflineSoundSeparationSelection},
    {kIdSeparateSelection, OnOfflineSoundSeparationSelection},
    {kIdSelectNoiseInterval, OnSelectNoiseInterval},
    // Noise suppression (noise_commands.cpp).
    {kIdRightChannelSs, OnRightChannelSS},
    {kIdManualSs, OnManualSS},
    {kIdAutomaticSs, OnAutomaticSS},
    {kIdManualWf, OnManualWF},
    {kIdDualChannelWf, OnDualChannelWF},
    {kIdLeftByRightWf, OnLeftByRightWF},
    {kIdChannelDistortionCompensation, OnChannelDistortionCompensation},
    {kIdSaveNoiseSpectrum, OnNoiseSpectrum},
    {kIdBatchInterChannelSuppression, OnBatchInterChannelSuppression},
    {kIdManualMusicSs, OnManualMusicSS},
    // Signal editing (signal_edit_commands.cpp).
    {kIdDerivative, OnDerivative},
    {kIdComputeDegg, OnComputeDegg},
    {kIdCutDcAndLowFreq, OnCutDcAndLowFreq},
    {kIdPreEmphasis, OnPreEmphasis},
    {kIdAddNoise, OnAddNoise},
    {kIdAddWaveSignal, OnAddWaveSignal},
    {kIdAdjustGain, OnAdjustGain},
    {kIdBpf1AndBpf3, OnBpf1Bpf3},
    {kIdGainX2, OnGainX2},
    {kIdGainSelectionX2, OnGainSelectionX2},
    {kIdAttenuateHalf, OnAttenuateHalf},
    {kIdAttenuateSelectionHalf, OnAttenuateSelectionHalf},
    {kIdCms, OnCepstralMeanSubtraction},
    {kIdNormalizePower, OnNormalizePower},
    {kIdNormalizeSegmentPower, OnNormalizeSegmentPower},
    {kIdFftFiltering, OnFftFiltering},
    {kIdChangeEndian, OnChangeEndian},
    // Signal marks (signal_marks.cpp).
    {kIdReverseAmplitude, OnReverseAmplitude},
    {kIdDetectPeaksAndValleys, OnDetectPeaksAndValleys},
};

}  // namespace

// Fills the view's command registry in two passes, the table first and the command files after it,
// so that a command file can replace a table row by registering the same id. It only adds entries
// and clears none, and it expects a view whose Commands() is ready for use.
void RegisterViewCommands(CKelvoraView& view) {
    for (const ViewCommand& row : kViewCommands) {
        // The closure copies the handler but only refers to the view, so it must not be called
        // once the view is gone. Copying the handler avoids a reference to the loop variable row.
        // The handler runs when the command is issued, not here.
        view.Commands().On(row.id, [&view, handler = row.handler] { handler(view); });
    }
    // From here on the order of the calls decides which handler an id gets if two groups register
    // it. Before moving a call or adding one in the middle, check its ids against the table and
    // the other groups.
    RegisterSwitchCommands(view);
    RegisterMotionSwitchCommands(view);
    RegisterFileCommands(view);
    // Playback commands also have rows in the table; an id registered here as well would take the
    // place of its row.
    RegisterPlayCommands(view);
    RegisterNavigationCommands(view);
    RegisterBatchCommands(view);
    RegisterEvaluationCommands(view);
    RegisterCorpusCommands(view);
    // The same holds for the exports: the table carries the plain handlers, and a registration
    // made here for one of those ids replaces it.
    RegisterExportCommands(view);
    RegisterJogCommands(view);
    RegisterNoiseCommands(view);
    RegisterOnlineCommands(view);
    RegisterVideoPanelCommands(view);
    RegisterArraySocketCommands(view);
    RegisterAudioTrackerCommands(view);
    RegisterMotionFileCommands(view);
    RegisterOpenArrayCommands(view);
    RegisterArrayJobCommands(view);
    RegisterArrayCommands(view);
    RegisterPoseCommands(view);
    RegisterRecognizerCommands(view);
    RegisterRobotConnectionCommands(view);
    // As the last call it has the final word: an id it shares with the table or with an earlier
    // group ends up with its handler.
    RegisterTeleoperationCommands(view);
}

// The link objects are made in the member initialisers, so they exist before the body runs.
// Members are initialised in the order of their declaration in the class, whatever the order of
// this list. If one of these steps throws, the destructor does not run, and so neither does
// Shutdown.
CKelvoraView::CKelvoraView()
    : painter_(std::make_unique<PainterLinks>()),
      videoPlayers_(std::make_unique<VideoLinks>()),
      onlineEngine_(std::make_unique<OnlineLinks>()),
      arrayStatus_(std::make_unique<ArrayLinks>()),
      roomStatus_(std::make_unique<RoomLinks>()) {
    // Until the first paint reads the window's colour, the form's default stands in.
    MakeBackgroundObjects(*this, BackgroundColour());
    // Registration comes after the link objects and the background objects have been made, so no
    // command can reach the view through this table before they exist.
    RegisterViewCommands(*this);
}

// Shutdown runs in the destructor's body, while the view's members are still alive: it pauses the
// video players and writes the view window and the selection to the workspace file.
CKelvoraView::~CKelvoraView() {
    // A repeated call does nothing, since Shutdown returns at once when shutDown_ is set; the
    // program may therefore have shut the view down earlier. If it has not, this call joins the
    // workers and may still ask the user about modified label tiers.
    Shutdown();
}

}  // namespace kelvora
