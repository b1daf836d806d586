// Named codes the window passes around: the command ids of the menus, the
// toolbar and the accelerator keys, the reason codes handed to the painters,
// and the kinds of start file. Each number is written here once; the menu, the
// handlers and the tests use the names.
//
//   frame->SetMenu({ui::Popup("Wave(&W)", {ui::Item(kIdOpenWave, "Open wave (&O)...")})});
//   view->Commands().On(kIdSaveLabel, [this] { OnSaveLabel(); });
//   view->paintReason = kPaintAfterLayout;
//
// The frame's own commands (exit, tool bar, status bar) and the dialog answers
// are named in the platform layer (ui::kIdAppExit, ui::kIdViewToolbar, ...).
#pragma once

namespace kelvora {

// --- Wave menu.
constexpr int kIdOpenWave = 57601;
constexpr int kIdOpenSecondWave = 32886;
constexpr int kIdOpenWavesFromList = 57600;
constexpr int kIdOpenPrevious = 33203;
constexpr int kIdOpenNext = 33201;
constexpr int kIdSaveWav = 32872;
constexpr int kIdSaveWaveStereo = 32942;
constexpr int kIdSaveRawBigEndian = 32852;
constexpr int kIdSaveSelectionWav = 32879;
constexpr int kIdSaveSelectionWavStereo = 32943;
constexpr int kIdSaveSelectionRawBigEndian = 32916;
constexpr int kIdSaveAllSegmentsWav = 32656;

// --- Label menu.
constexpr int kIdNewLabel = 32806;
constexpr int kIdOpenLabel = 32784;
constexpr int kIdSaveLabel = 32804;
constexpr int kIdSaveLabelSelection = 32956;
constexpr int kIdCloseLabel = 32805;
constexpr int kIdOpenLabelList = 33063;
constexpr int kIdAutoHiragana = 32894;
constexpr int kIdTextInputMode = 33174;
constexpr int kIdRobotTalking = 32893;
constexpr int kIdAutoWavSelection = 33220;

// --- View menu: label list and edit panels.
constexpr int kIdLabelList = 33039;
constexpr int kIdLabelListAlignRight = 33227;
constexpr int kIdTextEdition = 32816;
constexpr int kIdLabelColumnText1 = 33096;
constexpr int kIdLabelColumnText2 = 33097;
constexpr int kIdLabelColumnLabel1 = 33090;
constexpr int kIdLabelColumnLabel2 = 33091;
constexpr int kIdLabelColumnLabel3 = 33092;
constexpr int kIdLabelColumnLabel4 = 33093;
constexpr int kIdLabelColumnLabel5 = 33094;
constexpr int kIdLabelColumnFolder = 33095;
constexpr int kIdOnlyTextEdition = 32864;
constexpr int kIdShowHideEmptyCells = 32960;
constexpr int kIdMultiLabelMode = 33038;

// --- View menu: panels.
constexpr int kIdWaveform = 32807;
constexpr int kIdF0 = 32811;
constexpr int kIdDeltaF0 = 32923;
constexpr int kIdBestF0Only = 33205;
constexpr int kIdAutocorrelation = 32815;
constexpr int kIdPower = 32810;
constexpr int kIdTotalPower = 32854;
constexpr int kIdPowerSonorant = 33204;
constexpr int kIdPower100To1500 = 32855;
constexpr int kIdPower2000To4500 = 32856;
constexpr int kIdPower4000To8000 = 33200;
constexpr int kIdBreathiness = 33195;
constexpr int kIdVocalFry = 33199;
constexpr int kIdSpectrogram = 32809;
constexpr int kIdMcepSpectrogram = 32827;
constexpr int kIdBarkSpectrogram = 32842;
constexpr int kIdFormant = 33001;
constexpr int kIdLspgram = 32822;
constexpr int kIdLipActuatorOnSpectrogram = 32884;
constexpr int kIdMaskedSpectrogram = 32910;
constexpr int kIdFrame = 32814;
constexpr int kIdDominanceSpectrum1 = 32859;
constexpr int kIdDominanceSpectrum2 = 32860;
constexpr int kIdDominanceSpectrum3 = 32861;
constexpr int kIdSmoothedSpectrum = 33192;
constexpr int kIdSpeechRate = 33198;
constexpr int kIdLastSyllable = 32966;
constexpr int kIdSoundLocPanel = 33037;
constexpr int kIdMusicSpectrogram = 32973;
constexpr int kIdMusicDeltaSpec = 32974;
constexpr int kIdDetectedSources = 32972;
constexpr int kIdSoundLocFrame = 33004;
constexpr int kIdAzimuthPerElevation = 32984;
constexpr int kIdAccumulatedMusic = 33105;
constexpr int kIdShowRoom = 33071;
constexpr int kIdShowHumanId = 33070;
constexpr int kIdRotateView = 33054;
constexpr int kIdMultiSpectrogram = 33076;
constexpr int kIdShowReflection = 33077;
constexpr int kIdShowIntersections = 33078;
constexpr int kIdShowDirectionLines = 33088;
constexpr int kIdHumanData = 33104;
constexpr int kIdShowDetectedRange = 33157;
constexpr int kIdLipHeight = 32986;
constexpr int kIdDeltaLipHeight = 32987;
constexpr int kIdSmoothedDeltaLip = 32988;
constexpr int kIdLipActuatorCommand = 33000;
constexpr int kIdHeadMotion = 33123;
constexpr int kIdHeadMotionKinect = 33124;
constexpr int kIdBodyMotionKinect = 33126;
constexpr int kIdVideo = 33101;
constexpr int kIdHideAllPanels = 32992;
constexpr int kIdTeleoperationMode = 1104;  // also the id of the view-mode button

// --- Play menu.
constexpr int kIdPlayMono = 33028;
constexpr int kIdPlayStereo = 33029;
constexpr int kIdPlayThree = 33162;
constexpr int kIdPlayFour = 33214;
constexpr int kIdAutoPlay = 32961;
constexpr int kIdPlayModeSelection = 33060;
constexpr int kIdPlayModeContinuous = 33061;
constexpr int kIdPlayModeRepeat = 33130;
constexpr int kIdPlayModeSequence = 32901;  // "Sequence": plays the segment list
constexpr int kIdPlayResidual = 32832;      // "Play residual signal"; no menu item or key
constexpr int kIdSoundSepDs = 33110;
constexpr int kIdSoundSepWfDs = 33111;
constexpr int kIdSoundSepDsBm = 33112;
constexpr int kIdSoundSepWfDsBm = 33113;
constexpr int kIdPlayAutoGain = 33116;
constexpr int kIdMonitorInOut = 33212;

// --- SigProc menu.
constexpr int kIdFrameFeatureExtraction = 32783;
constexpr int kIdSegmentFeatureExtraction = 32863;
constexpr int kIdUtteranceSegmentation = 32788;
constexpr int kIdFixUtteranceSegmentation = 33137;
constexpr int kIdSyllableSegmentation = 32883;
constexpr int kIdGainX2 = 32845;
constexpr int kIdAttenuateHalf = 32853;
constexpr int kIdNormalizePower = 32877;
constexpr int kIdNormalizeSegmentPower = 32936;
constexpr int kIdGainSelectionX2 = 32925;
constexpr int kIdAttenuateSelectionHalf = 32924;
constexpr int kIdAddNoise = 32843;
constexpr int kIdAddWaveSignal = 32873;  // no menu item: adds a wave file to signal 1
constexpr int kIdDerivative = 32850;
constexpr int kIdReverseAmplitude = 33194;
constexpr int kIdCutDcAndLowFreq = 32787;
constexpr int kIdPreEmphasis = 33217;
constexpr int kIdSubBandSignals = 32875;
constexpr int kIdFftFiltering = 32786;
constexpr int kIdBpf1AndBpf3 = 32844;
constexpr int kIdHrtfFiltering = 33133;
constexpr int kIdManualWf = 33048;
constexpr int kIdDualChannelWf = 32912;
constexpr int kIdLeftByRightWf = 32940;
constexpr int kIdChannelDistortionCompensation = 33168;
constexpr int kIdManualSs = 32868;
constexpr int kIdAutomaticSs = 32869;
constexpr int kIdRightChannelSs = 32887;
constexpr int kIdCms = 32963;
constexpr int kIdFixCaptureErrors = 32951;
constexpr int kIdChangeEndian = 32996;
constexpr int kIdAdjustGain = 32874;
constexpr int kIdShiftSignal = 33144;
constexpr int kIdResynthNoise = 32840;
constexpr int kIdResynthPulse = 32954;
constexpr int kIdDetectPeaksAndValleys = 32982;
constexpr int kIdLongTermAvgSpectrum = 33117;
constexpr int kIdLongTermPowerPitch = 33159;
constexpr int kIdComputeDegg = 33197;

// --- TextProc menu.
constexpr int kIdAlignLabels = 32914;
constexpr int kIdCreateBigTranscription = 32836;
constexpr int kIdSplitTranscriptionList = 33089;
constexpr int kIdReadConvertTranscription = 32891;
constexpr int kIdConvertTrsToCtr = 32922;
constexpr int kIdArrangePerceptualSa = 32866;
constexpr int kIdSearchUtterances = 32829;  // no menu item; status prompt only
constexpr int kIdCountLabels = 33017;
constexpr int kIdChangeLabSamplingFrequency = 33007;
constexpr int kIdConcatenateTextFileList = 33106;
constexpr int kIdCountMora = 33134;
constexpr int kIdMergeSegmentsFileList = 33143;
constexpr int kIdSaveCleanTextFileList = 33145;
constexpr int kIdReflectSegmentLabels = 33150;
constexpr int kIdReflectSegmentLabelsBatch = 33151;
constexpr int kIdMergeLaughSegmentsFileList = 33224;
constexpr int kIdCreateTextDatabase = 33042;
constexpr int kIdCompareTextDatabase = 33044;
constexpr int kIdUpdateTextDatabase = 33041;
constexpr int kIdSortDatabaseByDialoguePairs = 33046;
constexpr int kIdCreateLabelDatabase = 33043;
constexpr int kIdAddLabelToDatabase = 33045;
constexpr int kIdMergeDatabases = 33047;
constexpr int kIdCreateEmptyLabelFiles = 33050;
constexpr int kIdSplitLabelFiles = 33146;

// --- Batch menu.
constexpr int kIdBatchFrameParameters = 32803;
constexpr int kIdBatchBestPath = 33136;
constexpr int kIdUtteranceParamsOfList = 32828;
constexpr int kIdUtteranceParamsOfListLoadParam = 33152;
constexpr int kIdUtteranceParamsOfLists = 32830;
constexpr int kIdSortParamFiles = 32831;  // no menu item; status prompt only
constexpr int kIdCreateMiniWav = 32847;
constexpr int kIdCreateMiniCtr = 32848;
constexpr int kIdBatchUtteranceSegmentation = 33206;
constexpr int kIdProcessAvVadAsrList = 32990;
constexpr int kIdProcessAVadAsrList = 32991;
constexpr int kIdProcessVVadAsrList = 32997;
constexpr int kIdEvaluateVfList = 32871;
constexpr int kIdEvaluateBreathyDetection = 32965;
constexpr int kIdEvaluateParalingDetection = 33009;
constexpr int kIdCreateHistogram = 32876;
constexpr int kIdNormalizeAmplitudeOfWavFiles = 32878;
constexpr int kIdChangeWavSamplingFrequency = 32889;
constexpr int kIdBigWavFromList1 = 32898;
constexpr int kIdBigWavFromList2 = 32899;
constexpr int kIdBigWavFromListContext = 32938;
constexpr int kIdBigWavFilesFromLists = 33051;
constexpr int kIdRenameFilesFromList = 32944;
constexpr int kIdCropFilesFromList = 32958;
constexpr int kIdShiftLabelTimes = 33057;
constexpr int kIdArraySocket = 32969;  // also "Online sound localization" of the Array menu
constexpr int kIdBatchInterChannelSuppression = 33127;
constexpr int kIdJoinWavFiles = 33129;
constexpr int kIdCopyAndRenameFiles = 33149;
constexpr int kIdBatchLastSyllable = 33153;
constexpr int kIdBatchLongTermPower = 33160;
constexpr int kIdBatchProcessCuda = 33172;
constexpr int kIdBatchConvertCudaTxtToBin = 33177;
constexpr int kIdGenerateLinuxCode = 32880;     // no menu item; status prompt only
constexpr int kIdGenerateRealTimeCode = 32881;  // no menu item; status prompt only

// --- Motion menu.
constexpr int kIdReadVideo = 32920;
constexpr int kIdReadSegmentVideos = 33148;
constexpr int kIdReadHeadMotion = 33120;
constexpr int kIdReadHeadMotionCuda = 33215;
constexpr int kIdReadTorsoMotion = 33165;
constexpr int kIdReadFaceBodyMotion = 33121;
constexpr int kIdReadCudaPose = 33173;
constexpr int kIdSegmentEyeBlink = 33189;
constexpr int kIdSetNeutralPose = 33166;
constexpr int kIdReadHandMotionLabels = 33169;
constexpr int kIdReadAndroidMotion = 32882;
constexpr int kIdReadMotionCapture = 32885;
constexpr int kIdReadLipMotion = 32994;
constexpr int kIdSaveAndroidMotion = 33178;
constexpr int kIdReadRotationAngles = 32902;
constexpr int kIdReadSegmentRotationAngles = 33155;
constexpr int kIdInvertRotationAngle = 32917;
constexpr int kIdAutoHeadMotionSegmentation = 33015;
constexpr int kIdSaveRotationAngleSelection = 33016;
constexpr int kIdOpenAvData = 32978;
constexpr int kIdLipModeJawOnly = 33019;
constexpr int kIdLipModeJawCorner = 33022;
constexpr int kIdLipModeJawCornerProtrusion = 33023;
constexpr int kIdMelBasedMethod = 33056;
constexpr int kIdSendHead = 33187;
constexpr int kIdSendTorso = 33188;
constexpr int kIdSendReadHead = 33181;
constexpr int kIdSendReadTorso = 33182;
constexpr int kIdSendReadHand = 33184;
constexpr int kIdSendIdleBlinking = 33208;
constexpr int kIdSendFaceMotion = 33221;
constexpr int kIdSendLipMotion = 33222;
constexpr int kIdSendGazeMotion = 33223;
constexpr int kIdEndLaughBlink = 33115;

// --- Array menu.
constexpr int kIdOpenMicArray = 32907;
constexpr int kIdOfflineSoundLocalization = 32945;
constexpr int kIdOfflineSoundIntervalDetection = 33083;
constexpr int kIdOfflineInterChannelSuppression = 33163;
constexpr int kIdBatchSoundLocalization = 32948;
constexpr int kIdBatchPostProcSoundLoc = 33055;
constexpr int kIdBatchSoundIntervalDetection = 33190;
constexpr int kIdBatchSoundSeparation = 33219;
constexpr int kIdBigBeamformerWav = 33081;
constexpr int kIdOpenMultipleMicArrays = 33013;
constexpr int kIdMultiSoundLocalization = 33031;
constexpr int kIdShiftArrayData = 33086;
constexpr int kIdSoundSeparationHuman = 33064;
constexpr int kIdSoundSeparationDirection = 33079;
constexpr int kIdSoundSeparationWholeSignal = 33049;
constexpr int kIdSaveArraySelectionWav = 32976;
constexpr int kIdSaveArraySignals = 33164;
constexpr int kIdManualMusicSs = 33036;
constexpr int kIdSaveSourceInfo = 32946;
constexpr int kIdCompileSoundLocResults = 32950;
constexpr int kIdEvaluateSoundIntervalDetection = 33099;
constexpr int kIdEvaluateHeadOrientation = 33107;
// In the view's command map but sent by no menu item, key or button.
constexpr int kIdOpenHumanTrackerFile = 33014;

// --- AudioTracker menu.
constexpr int kIdOnlineAudioTracker = 33033;
constexpr int kIdOpenAudioTrackerData = 33035;
constexpr int kIdOfflineAudioTracker = 33074;
constexpr int kIdOpenHumanTrackData = 33082;
constexpr int kIdShiftHumanTrackData = 33098;
constexpr int kIdReadRoomGeometry = 33065;
constexpr int kIdSaveSensorPosition = 33073;

// --- Socket menu.
constexpr int kIdConnectToRobot = 33010;
constexpr int kIdSetFirstMotion = 33158;
constexpr int kIdDisconnectFromRobot = 33011;
constexpr int kIdConnectToAsr = 32904;
constexpr int kIdDisconnectFromAsr = 32906;
constexpr int kIdConnectArrayToAsr = 32909;
constexpr int kIdAudioToAsr = 32896;
constexpr int kIdAudioToAsrAllSegments = 32981;

// --- Config menu.
constexpr int kIdParamFormat = 32793;
constexpr int kIdSaveF0Candidates = 32794;
constexpr int kIdSaveRms = 32795;
constexpr int kIdSaveParcor = 32819;
constexpr int kIdSaveLpc = 32796;
constexpr int kIdSaveLpcCepstrum = 32797;
constexpr int kIdSaveLsp = 32798;
constexpr int kIdSaveNormAcf = 32799;
constexpr int kIdSaveFry = 32895;
constexpr int kIdSaveSubBandRms = 32913;
constexpr int kIdSaveFormant = 32989;
constexpr int kIdF0MethodLpResidual = 32933;
constexpr int kIdF0MethodLowFreq = 32932;
constexpr int kIdF0MethodMidFreq = 32934;
constexpr int kIdF0MethodSacf = 33062;
constexpr int kIdOctaveJumpCorrection = 33085;
constexpr int kIdPerSegmentMode = 32967;
constexpr int kIdAudioInOutConfig = 33118;
constexpr int kIdReadConfigFile = 33132;
constexpr int kIdLabelOriginalSegmentMode = 33154;
constexpr int kIdMotionConfig = 33225;

// --- Save and Help menus.
constexpr int kIdSaveParameters = 32820;
constexpr int kIdSaveSamplesText = 32851;
constexpr int kIdSaveVeryShortTermPower = 32862;
constexpr int kIdSaveMusicFrame = 33108;
constexpr int kIdSaveNoiseSpectrum = 33128;
constexpr int kIdAppAbout = 57664;
constexpr int kIdUserManual = 32835;

// --- Toolbar buttons without a menu item.
constexpr int kIdBestF0PathPerSegment = 32979;
constexpr int kIdSaveCurrentFrame = 32789;         // status prompt only
constexpr int kIdProcessLastSyllableTone = 32801;  // status prompt only
constexpr int kIdSaveMiniWaveFiles = 32817;        // status prompt only
constexpr int kIdResynthDtwResidual = 32833;       // status prompt only
constexpr int kIdSaveCurrentWave = 57603;
constexpr int kIdPlaySelection = 32781;
constexpr int kIdStop = 32918;
constexpr int kIdRecord = 32921;
constexpr int kIdStartButton = 1102;  // the view's START/STOP button, the same as kIdRecord
// The teleoperation view's buttons (kIdTeleoperationMode is its view-mode button).
constexpr int kIdVowelMapButton = 1103;
constexpr int kIdNoiseButton = 1105;  // background-noise estimation
constexpr int kIdConfigButton = 1106;
constexpr int kIdMuteButton = 1107;
// Records audio and recognises paralinguistic information for interjections;
// no menu item reaches it.
constexpr int kIdRecordParalinguistic = 32941;
constexpr int kIdSaveAllLabels = 33226;
constexpr int kIdSelectWholeSignal = 33131;
constexpr int kIdZoomToSelection = 32780;
constexpr int kIdZoomOut = 32779;
constexpr int kIdZoomIn = 32778;

// --- Accelerator keys without a menu item.
constexpr int kIdKeyTab = 32610;
constexpr int kIdPlayChannel1 = 7099;
constexpr int kIdPlayChannel2 = 32651;
constexpr int kIdPlayBothChannels = 32650;
constexpr int kIdNextChannel = 32849;
constexpr int kIdPreviousChannel = 32652;
constexpr int kIdNextArray = 1100;
constexpr int kIdKeyF7 = 32602;
constexpr int kIdInsertSegment = 32603;
constexpr int kIdKeyF9 = 32604;
constexpr int kIdDeleteSegment = 32601;
constexpr int kIdShowEditPanelsKey = 32865;
constexpr int kIdSeparateSelection = 1101;
// Estimates the power thresholds from the selection; no menu item reaches it.
constexpr int kIdSelectNoiseInterval = 33006;
constexpr int kIdKeyDown = 32605;
constexpr int kIdKeyUp = 32606;
constexpr int kIdPlaySelectionKey = 32609;

// Reason codes a caller sets in paintReason or editPaintReason before it asks
// for a repaint. Most are tags of the request: the drawing entry acts on
// kPaintAfterLayout (paintReason) and kPaintKeepButtons (editPaintReason), the
// painter on kPaintKeepButtons (paintReason).
enum PaintReason : int {
    kPaintKeepButtons = -1,        // the label-list buttons stay where they are; as
                                   // editPaintReason: the next drawing entry paints all
    kPaintNone = 0,                // no request pending
    kPaintDrawingEntry = 1,        // the drawing entry painted everything
    kPaintChannelSwitched = 10,    // cursorPaintReason: the displayed channel or array changed
    kPaintZoomSpin = 12,           // the zoom spin beside the time scroll bar was released
    kPaintFrameSpin = 13,          // a frame-display spin moved
    kPaintPowerThreshold = 14,     // the power thresholds moved by the spin
    kPaintGainChanged = 15,        // a gain bar or spin moved; as editPaintReason: the row bar
    kPaintBoundsSpin = 16,         // a bound or zoom spin beside the panels moved
    kPaintPointClick = 17,         // a left click outside the tier rows moved the selection start
    kPaintRightClick = 19,         // a right click moved the selection end
    kPaintSegmentSplit = 20,       // a Shift+click split a segment
    kPaintRowDownSameGrid = 23,    // Down moved to the next row of the label editor's grid
    kPaintRowDownScrolled = 24,    // ... and scrolled the grid
    kPaintRowUpSameGrid = 25,      // Up moved to the previous row of the grid
    kPaintRowUpScrolled = 26,      // ... and scrolled the grid
    kPaintTimeScroll = 31,         // the time scroll bar moved the view
    kPaintRowMovedElsewhere = 31,  // a row key moved outside a text cell
    kPaintSegmentsMerged = 31,     // a Shift+click merged two segments
    kPaintButtonUp = 38,           // the left button was released (a boundary drag ended)
    kPaintEditPanelsOn = 47,       // the label edit panels were switched on
    kPaintTierPick = 47,           // a click in a tier row picked a segment, a gap or a boundary
    kPaintRowMoved = 47,           // a row key of the label editor selected the segment
    kPaintSegmentationTier = 51,   // a segmentation command added a tier
    kPaintZoomToSelection = 53,
    kPaintZoomIn = 54,
    kPaintZoomOut = 55,
    kPaintCellEntered = 94,          // entering a cell of the label grid selected another segment
    kPaintAfterLayout = 98,          // the layout ran; the next paint does its full work
    kPaintGridFocusAway = 98,        // a button's double click, or the grid's hidden cell took
                                     // the focus
    kPaintUnchanged = 99,            // a tier pick changed nothing: no repaint
    kPaintLayout = 100,              // the layout's own paint
    kPaintEditRowsScrolled = 115,    // the wheel scrolled the label edit rows
    kPaintPlayCursor = 301,          // cursorPaintReason: the play cursor moved
    kPaintFeaturesGrowing = 302,     // features appear while the extraction runs
    kPaintOnlineLocalization = 306,  // the online-localisation refresh (timer 6); the cursor
                                     // displays draw on it while array 0 is busy
    kPaintFrameSpinFirst = 311,  // cursorPaintReason: frame spins 1413, 1414, 1412, 1410 (311..314)
    kPaintSpecUpperBound = 315,  // the spectrogram's upper bound spin moved
    kPaintSpecLowerBound = 316,  // the spectrogram's lower bound spin moved
    kPaintCursorMove = 317,      // the pointer moved the cursor (cursor displays)
    kPaintSegmentDeleted = 401,  // F10 deleted segments
    kPaintSegmentInserted = 403,         // F8 inserted a segment
    kPaintTextCommitted = 407,           // a key release stored a text cell of the label editor
    kPaintLabelCommitted = 408,          // a key release stored a label cell
    kPaintChannelStepped = 428,          // F4 stepped the channel of a mono or stereo recording
    kPaintSignalChanged = 430,           // samples of the signal changed
    kPaintDcCut = 431,                   // DC and low frequencies cut, or pre-emphasis
    kPaintGainAdjusted = 432,            // "Adjust gain"
    kPaintBandPassed = 433,              // "BPF1 and BPF3"
    kPaintGainX2 = 434,                  // the signal doubled
    kPaintSelectionGainX2 = 435,         // the marked interval doubled
    kPaintAttenuated = 436,              // the signal halved
    kPaintSelectionAttenuated = 437,     // the marked interval halved
    kPaintCepstralMeanSubtracted = 438,  // "CMS"
    kPaintPowerNormalized = 439,         // "Normalize power"
    kPaintSegmentPowerNormalized = 440,  // "Normalize segment power"
    kPaintSegmentF0 = 441,               // the F0 best path was found again per segment
    kPaintSegmentFeatures = 442,         // the segment features of the tier were extracted
    kPaintMotionCaptureRead = 445,       // a motion-capture file was read
    kPaintAngleInverted = 447,           // the second rotation angle was inverted
    kPaintCaptureErrorsFixed = 449,      // "Fix Capture Errors" filled zero runs
};

// What the first argument of the command line asks the view to open.
enum StartKind : int {
    kStartNothing = 0,
    kStartWave = 1,
    kStartRaw = 2,
    kStartAd = 3,
    kStartLabel = 10,
};

}  // namespace kelvora
