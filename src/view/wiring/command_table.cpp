// The view's commands: the view registers them when it is built, first the
// commands that run one of its own handlers (the table below), then each
// command file's own registrations in the order below (for an id registered
// twice the later wins), and runs its shutdown when it goes.
#include "view/wiring/command_table.h"

#include "base/ui_codes.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/commands/corpus_commands.h"
#include "view/commands/evaluation_commands.h"
#include "view/commands/export_commands.h"
#include "view/commands/motion_switches.h"
#include "view/commands/noise_commands.h"
#include "view/commands/open_arrays.h"
#include "view/commands/play_commands.h"
#include "view/commands/switch_commands.h"
#include "view/commands/video_panel.h"
#include "view/commands/view_file_commands.h"
#include "view/input/room_objects.h"
#include "view/online/online_commands.h"
#include "view/window/channel_switching.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

// A command that runs one of the view's own handlers.
struct MemberCommand {
    int id;
    void (CKelvoraView::*handler)();
};

constexpr MemberCommand kMemberCommands[] = {
    // Playback (play_commands.cpp).
    {kIdPlaySelection, &CKelvoraView::OnPlaySelection},
    {kIdPlaySelectionKey, &CKelvoraView::OnPlaySelection},
    {kIdPlayBothChannels, &CKelvoraView::OnPlayStereo},
    {kIdStop, &CKelvoraView::OnStop},
    {kIdPlayModeSequence, &CKelvoraView::OnSequence},
    {kIdPlayResidual, &CKelvoraView::OnPlayResidual},
    {kIdSelectWholeSignal, &CKelvoraView::OnSelectWholeSignal},
    {kIdHrtfFiltering, &CKelvoraView::OnHrtfFiltering},
    {kIdSubBandSignals, &CKelvoraView::OnSubBandSignals},
    // Zoom, channels and arrays (channel_switching.cpp).
    {kIdZoomToSelection, &CKelvoraView::OnZoomToSelection},
    {kIdZoomIn, &CKelvoraView::OnZoomIn},
    {kIdZoomOut, &CKelvoraView::OnZoomOut},
    {kIdNextChannel, &CKelvoraView::OnNextChannel},
    {kIdPreviousChannel, &CKelvoraView::OnPreviousChannel},
    {kIdNextArray, &CKelvoraView::OnNextArray},
    // Analysis (analysis_list_commands.cpp).
    {kIdFrameFeatureExtraction, &CKelvoraView::OnFrameFeatureExtraction},
    {kIdBatchFrameParameters, &CKelvoraView::OnListFrameFeatureExtraction},
    {kIdBatchBestPath, &CKelvoraView::OnListBestF0Path},
    {kIdSaveCurrentFrame, &CKelvoraView::OnSaveCurrentFrame},
    {kIdUtteranceSegmentation, &CKelvoraView::OnUtteranceSegmentation},
    {kIdFixUtteranceSegmentation, &CKelvoraView::OnFixUtteranceSegmentation},
    {kIdSyllableSegmentation, &CKelvoraView::OnSyllableSegmentation},
    {kIdProcessLastSyllableTone, &CKelvoraView::OnProcessLastSyllableTone},
    {kIdBestF0PathPerSegment, &CKelvoraView::OnBestF0PathPerSegment},
    {kIdSegmentFeatureExtraction, &CKelvoraView::OnSegmentFeatureExtraction},
    {kIdSegmentEyeBlink, &CKelvoraView::OnSegmentEyeBlink},
    // Label list (label_list.cpp).
    {kIdOpenLabelList, &CKelvoraView::OnOpenLabelList},
    // Label files (label_file_commands.cpp).
    {kIdCloseLabel, &CKelvoraView::OnCloseLabel},
    {kIdOpenLabel, &CKelvoraView::OnOpenLabel},
    {kIdNewLabel, &CKelvoraView::OnNewLabel},
    {kIdSaveAllLabels, &CKelvoraView::OnSaveAllLabels},
    {kIdSaveLabelSelection, &CKelvoraView::OnSaveLabelSelection},
    {kIdInsertSegment, &CKelvoraView::OnInsertSegment},
    {kIdDeleteSegment, &CKelvoraView::OnDeleteSegment},
    {kIdSaveLabel, &CKelvoraView::OnSaveLabel},
    // Resynthesis, exports, head motion and label alignment (export_commands.cpp).
    {kIdResynthDtwResidual, &CKelvoraView::OnResynthDtwResidual},
    {kIdResynthNoise, &CKelvoraView::OnResynthNoise},
    {kIdResynthPulse, &CKelvoraView::OnResynthPulse},
    {kIdSaveWav, &CKelvoraView::OnSaveWav},
    {kIdSaveCurrentWave, &CKelvoraView::OnSaveWav},
    {kIdSaveWaveStereo, &CKelvoraView::OnSaveWaveStereo},
    {kIdSaveSelectionWav, &CKelvoraView::OnSaveSelectionWav},
    {kIdSaveSelectionWavStereo, &CKelvoraView::OnSaveSelectionWavStereo},
    {kIdSaveArraySelectionWav, &CKelvoraView::OnSaveArraySelectionWav},
    {kIdSaveAllSegmentsWav, &CKelvoraView::OnSaveAllSegmentsWav},
    {kIdSaveRawBigEndian, &CKelvoraView::OnSaveRawBigEndian},
    {kIdSaveSelectionRawBigEndian, &CKelvoraView::OnSaveSelectionRawBigEndian},
    {kIdSaveSamplesText, &CKelvoraView::OnSaveSamplesText},
    {kIdSaveVeryShortTermPower, &CKelvoraView::OnSaveVeryShortTermPower},
    {kIdSaveMiniWaveFiles, &CKelvoraView::OnSaveMiniWaveFiles},
    {kIdSaveParameters, &CKelvoraView::OnSaveParameters},
    {kIdSaveAndroidMotion, &CKelvoraView::OnSaveAndroidMotion},
    {kIdSaveRotationAngleSelection, &CKelvoraView::OnSaveRotationAngleSelection},
    {kIdAutoHeadMotionSegmentation, &CKelvoraView::OnAutoHeadMotionSegmentation},
    {kIdAlignLabels, &CKelvoraView::OnAlignLabels},
    // Opening recordings (open_wave.cpp).
    {kIdOpenWave, &CKelvoraView::OnOpenWave},
    {kIdOpenSecondWave, &CKelvoraView::OnOpenSecondWave},
    {kIdOpenNext, &CKelvoraView::OnOpenNext},
    {kIdOpenPrevious, &CKelvoraView::OnOpenPrevious},
    {kIdOpenWavesFromList, &CKelvoraView::OnOpenWavesFromList},
    // Motion beside the recording (motion_data_commands.cpp).
    {kIdReadHeadMotion, &CKelvoraView::OnReadHeadMotionData},
    {kIdReadHeadMotionCuda, &CKelvoraView::OnReadHeadMotionCudaData},
    {kIdReadTorsoMotion, &CKelvoraView::OnReadTorsoMotionData},
    {kIdReadFaceBodyMotion, &CKelvoraView::OnReadFaceBodyMotionData},
    // Shifts by hand (shift_commands.cpp).
    {kIdShiftArrayData, &CKelvoraView::OnShiftArrayData},
    {kIdShiftSignal, &CKelvoraView::OnShiftSignal},
    {kIdShiftHumanTrackData, &CKelvoraView::OnShiftHumanTrackData},
    // Rate lists (rate_list_commands.cpp).
    {kIdChangeWavSamplingFrequency, &CKelvoraView::OnChangeWavSamplingFrequency},
    {kIdChangeLabSamplingFrequency, &CKelvoraView::OnChangeLabSamplingFrequency},
    // Selection separation and noise interval (painting_commands.cpp).
    {kIdSoundSeparationDirection, &CKelvoraView::OnOfflineSoundSeparationSelection},
    {kIdSeparateSelection, &CKelvoraView::OnOfflineSoundSeparationSelection},
    {kIdSelectNoiseInterval, &CKelvoraView::OnSelectNoiseInterval},
    // Noise suppression (noise_commands.cpp).
    {kIdRightChannelSs, &CKelvoraView::OnRightChannelSS},
    {kIdManualSs, &CKelvoraView::OnManualSS},
    {kIdAutomaticSs, &CKelvoraView::OnAutomaticSS},
    {kIdManualWf, &CKelvoraView::OnManualWF},
    {kIdDualChannelWf, &CKelvoraView::OnDualChannelWF},
    {kIdLeftByRightWf, &CKelvoraView::OnLeftByRightWF},
    {kIdChannelDistortionCompensation, &CKelvoraView::OnChannelDistortionCompensation},
    {kIdSaveNoiseSpectrum, &CKelvoraView::OnNoiseSpectrum},
    {kIdBatchInterChannelSuppression, &CKelvoraView::OnBatchInterChannelSuppression},
    {kIdManualMusicSs, &CKelvoraView::OnManualMusicSS},
    // Signal editing (signal_edit_commands.cpp).
    {kIdDerivative, &CKelvoraView::OnDerivative},
    {kIdComputeDegg, &CKelvoraView::OnComputeDegg},
    {kIdCutDcAndLowFreq, &CKelvoraView::OnCutDcAndLowFreq},
    {kIdPreEmphasis, &CKelvoraView::OnPreEmphasis},
    {kIdAddNoise, &CKelvoraView::OnAddNoise},
    {kIdAddWaveSignal, &CKelvoraView::OnAddWaveSignal},
    {kIdAdjustGain, &CKelvoraView::OnAdjustGain},
    {kIdBpf1AndBpf3, &CKelvoraView::OnBpf1Bpf3},
    {kIdGainX2, &CKelvoraView::OnGainX2},
    {kIdGainSelectionX2, &CKelvoraView::OnGainSelectionX2},
    {kIdAttenuateHalf, &CKelvoraView::OnAttenuateHalf},
    {kIdAttenuateSelectionHalf, &CKelvoraView::OnAttenuateSelectionHalf},
    {kIdCms, &CKelvoraView::OnCepstralMeanSubtraction},
    {kIdNormalizePower, &CKelvoraView::OnNormalizePower},
    {kIdNormalizeSegmentPower, &CKelvoraView::OnNormalizeSegmentPower},
    {kIdFftFiltering, &CKelvoraView::OnFftFiltering},
    {kIdChangeEndian, &CKelvoraView::OnChangeEndian},
    // Signal marks (signal_marks.cpp).
    {kIdReverseAmplitude, &CKelvoraView::OnReverseAmplitude},
    {kIdDetectPeaksAndValleys, &CKelvoraView::OnDetectPeaksAndValleys},
};

}  // namespace

void RegisterViewCommands(CKelvoraView& view) {
    for (const MemberCommand& row : kMemberCommands) {
        view.Commands().On(row.id, [&view, handler = row.handler] { (view.*handler)(); });
    }
    RegisterSwitchCommands(view);
    RegisterMotionSwitchCommands(view);
    RegisterFileCommands(view);
    RegisterPlayCommands(view);
    RegisterNavigationCommands(view);
    RegisterBatchCommands(view);
    RegisterEvaluationCommands(view);
    RegisterCorpusCommands(view);
    RegisterExportCommands(view);
    RegisterJogCommands(view);
    RegisterNoiseCommands(view);
    RegisterOnlineCommands(view);
    RegisterVideoPanelCommands(view);
    RegisterOpenArrayCommands(view);
}

CKelvoraView::CKelvoraView()
    : painter_(std::make_unique<PainterLinks>()),
      videoPlayers_(std::make_unique<VideoLinks>()),
      onlineEngine_(std::make_unique<OnlineLinks>()),
      arrayStatus_(std::make_unique<ArrayLinks>()),
      roomStatus_(std::make_unique<RoomLinks>()) {
    // Until the first paint reads the window's colour, the form's default stands in.
    MakeBackgroundObjects(BackgroundColour());
    RegisterViewCommands(*this);
}

CKelvoraView::~CKelvoraView() {
    Shutdown();
}

}  // namespace kelvora
