/*
 * Sends menu commands through the main frame and checks three results of each: the setting it
 * changes, the check mark the menu then shows, and the kind of refresh it ends with. Plain on/off
 * switches are rows of one table, run by a single loop that reaches the settings through getter
 * and setter pairs. Commands with rules of their own, such as exclusive modes, cycles and
 * recomputation, have separate tests. Many settings are globals that outlive a test, so they are
 * put back in the test or in TearDown. Before a refresh can be judged, ArmRefresh has to be called
 * ahead of the command.
 */
#include "view/commands/switch_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extraction_fixtures.h"
#include "analysis/track/post_process.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "base/ui_codes.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "speechfiles/label_tier.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::ViewTest;

// A setting as the tests reach it: record r (analysis settings) or the single
// place it lives (r ignored).
struct Field {
    std::function<int(CKelvoraView&, int r)> get;
    std::function<void(CKelvoraView&, int r, int value)> set;
    // When set, the flip test goes through all the switch records plus one more that must stay
    // untouched; otherwise it looks at r = 0 alone.
    bool perRecord = false;
};

// Accessor for an analysis option of record r. The member pointer is a template argument, so the
// lambdas capture nothing. The cast is needed because the setter receives an int and stores a
// short.
template <auto M>
Field Option() {
    return {[](CKelvoraView&, int r) -> int { return myFeatExtr[r].options.*M; },
            [](CKelvoraView&, int r, int x) { myFeatExtr[r].options.*M = static_cast<short>(x); },
            true};
}
// Works like Option, but reaches one level deeper, into the lip settings nested in the options.
template <auto M>
Field Lip() {
    return {[](CKelvoraView&, int r) { return myFeatExtr[r].options.lipsync.*M; },
            [](CKelvoraView&, int r, int x) { myFeatExtr[r].options.lipsync.*M = x; }, true};
}
// Accessor for a member of the view. There is one view, so r is ignored and perRecord keeps its
// default of false.
template <auto M>
Field View() {
    return {[](CKelvoraView& v, int) { return v.*M; },
            [](CKelvoraView& v, int, int x) { v.*M = x; }};
}
// Captures the pointer and not the value, so each get reads the variable as the command left it.
Field Global(int* g) {
    return {[g](CKelvoraView&, int) { return *g; }, [g](CKelvoraView&, int, int x) { *g = x; }};
}
// Looks up recsound on every call instead of when the table is built. The engine must exist by
// then, which SetUp ensures.
template <auto M>
Field Engine() {
    return {[](CKelvoraView&, int) -> int { return (*recsound).*M; },
            [](CKelvoraView&, int, int x) { (*recsound).*M = x; }};
}
// The column is a run-time index into an array, so it is captured instead of being a template
// argument.
Field Column(int k) {
    return {[k](CKelvoraView& v, int) { return v.tierColumnShown[k]; },
            [k](CKelvoraView& v, int, int x) { v.tierColumnShown[k] = x; }};
}

// The ways a command may end, as ExpectRefresh tells them apart: no painter call at all, a full
// layout, an immediate repaint of the panels, a repaint of the edit panels alone, or a redraw of
// the cursor.
enum class Refresh { kNone, kLayout, kRepaint, kEditPanels, kCursor };

// One row of the flip table: the command, the setting it must toggle and the refresh that must
// follow.
struct FlipCase {
    int id;
    Field field;
    Refresh refresh;
};

// Adds the sound engine to the view fixture, since the robot send switches live in it, and offers
// the helpers that arm and judge a refresh.
class SwitchCommandsTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The engine is global and may already exist. Only one built here is destroyed in
        // TearDown, so an engine owned by someone else survives.
        if (!recsound.Exists()) {
            recsound.Construct();
            builtEngine_ = true;
        }
    }
    void TearDown() override {
        if (builtEngine_) recsound.Destroy();
        // These globals are not part of the view, so a new view would not reset them for the next
        // test.
        numArrays = 0;
        roomRotation = 0;
        soundSepMode = 0;
        ViewTest::TearDown();
    }

    // Presets a paint code and forgets the painter's calls, so that the
    // refresh a command ends with can be told.
    void ArmRefresh() {
        // The presets 5 and 3 come back as numbers in the fake painter's records, "panels 5" and
        // "edit 3". That shows which reason was in force at the moment of painting, even if the
        // field changes afterwards.
        view->paintReason = 5;
        view->editPaintReason = 3;
        view->redrawAll = 0;
        links->calls.clear();
    }
    // Compares the view's fields and the painter's recorded calls with what ArmRefresh left
    // behind. It holds only if no other command ran in between.
    void ExpectRefresh(Refresh r) {
        auto called = [&](const std::string& c) {
            return std::find(links->calls.begin(), links->calls.end(), c) != links->calls.end();
        };
        switch (r) {
            case Refresh::kNone:
                // Both conditions are needed: a command could change the paint code without
                // painting, or paint without changing the code.
                EXPECT_EQ(view->paintReason, 5);
                EXPECT_TRUE(links->calls.empty());
                break;
            case Refresh::kLayout:
                // The code alone would not prove that a layout took place, so the clearing call
                // that belongs to it must have been recorded too.
                EXPECT_EQ(view->paintReason, kPaintAfterLayout);
                EXPECT_TRUE(called("clear"));
                break;
            case Refresh::kRepaint:
                EXPECT_EQ(view->redrawAll, 1);
                EXPECT_TRUE(called("panels 5"));
                break;
            case Refresh::kEditPanels:
                // The edit panels are painted with their preset reason 3, while the reason of the
                // main view must still be 5.
                EXPECT_TRUE(called("edit 3"));
                EXPECT_EQ(view->paintReason, 5);
                break;
            case Refresh::kCursor:
                // The record includes the sample number, so the cursor must be drawn at its
                // current position and not merely somewhere.
                EXPECT_TRUE(called("cursor " + std::to_string(view->cursorSample)));
                break;
        }
    }
    // Asks the frame for the item's state as the menu would, so the check mark is tested through
    // the same route that shows it.
    int Check(int id) { return frame->QueryCommand(id).check; }

    bool builtEngine_ = false;
};

// Every switch that flips one setting, group by group.
std::vector<FlipCase> FlipCases() {
    using FO = FeatExtrOptions;
    using LS = LipsyncSettings;
    using VS = ViewState;
    using R = Refresh;
    // Rows may run in any order, because the loop restores each setting after use. Two commands,
    // kIdLipActuatorCommand and kIdLipActuatorOnSpectrogram, share the flag
    // showLipActuatorCommand, so switching either one changes the check mark of both. The column
    // rows count from 0 to 7 in the order of tierColumnShown.
    return {
        // A. Parameter-file switches.
        {kIdParamFormat, Option<&FO::paramFormat>(), R::kNone},
        {kIdSaveF0Candidates, Option<&FO::saveF0Candidates>(), R::kNone},
        {kIdSaveRms, Option<&FO::saveRms>(), R::kNone},
        {kIdSaveParcor, Option<&FO::saveParcor>(), R::kNone},
        {kIdSaveLpc, Option<&FO::saveLpc>(), R::kNone},
        {kIdSaveLpcCepstrum, Option<&FO::saveLpcCepstrum>(), R::kNone},
        {kIdSaveLsp, Option<&FO::saveLsp>(), R::kNone},
        {kIdSaveNormAcf, Option<&FO::saveNormAcf>(), R::kNone},
        {kIdSaveFry, Option<&FO::saveFry>(), R::kNone},
        {kIdSaveSubBandRms, Option<&FO::saveSubBandRms>(), R::kNone},
        {kIdSaveFormant, Option<&FO::saveFormant>(), R::kNone},
        // B. Analysis and motion options that flip.
        {kIdPerSegmentMode, Option<&FO::perSegmentMode>(), R::kLayout},
        {kIdOctaveJumpCorrection, Option<&FO::octaveJumpCorrection>(), R::kLayout},
        {kIdMelBasedMethod, Lip<&LS::melFormantScale>(), R::kLayout},
        {kIdEndLaughBlink, Lip<&LS::endLaughBlink>(), R::kNone},
        // D. Panels and display options.
        {kIdWaveform, View<&VS::showWaveform>(), R::kLayout},
        {kIdF0, View<&VS::showF0>(), R::kLayout},
        {kIdDeltaF0, View<&VS::showDeltaF0>(), R::kLayout},
        {kIdBestF0Only, View<&VS::bestF0Only>(), R::kLayout},
        {kIdAutocorrelation, View<&VS::showAutocorrelation>(), R::kLayout},
        {kIdPower, View<&VS::showPower>(), R::kLayout},
        {kIdSpectrogram, View<&VS::showSpectrogram>(), R::kLayout},
        {kIdFormant, View<&VS::showFormant>(), R::kLayout},
        {kIdFrame, View<&VS::showFrame>(), R::kLayout},
        {kIdLastSyllable, View<&VS::showLastSyllable>(), R::kLayout},
        {kIdTextEdition, View<&VS::showEditPanels>(), R::kLayout},
        {kIdMultiLabelMode, View<&VS::multiLabelMode>(), R::kLayout},
        {kIdLabelList, View<&VS::showLabelList>(), R::kLayout},
        {kIdLabelListAlignRight, View<&VS::alignRight>(), R::kLayout},
        {kIdSoundLocPanel, View<&VS::showSoundLocPanel>(), R::kLayout},
        {kIdMusicSpectrogram, View<&VS::showMusicSpectrogram>(), R::kLayout},
        {kIdMusicDeltaSpec, View<&VS::showMusicDeltaSpec>(), R::kLayout},
        {kIdDetectedSources, View<&VS::showDetectedSources>(), R::kLayout},
        {kIdSoundLocFrame, View<&VS::showSoundLocFrame>(), R::kLayout},
        {kIdShowRoom, View<&VS::showRoom>(), R::kLayout},
        {kIdShowReflection, View<&VS::showReflection>(), R::kLayout},
        {kIdShowIntersections, View<&VS::showIntersections>(), R::kLayout},
        {kIdShowDirectionLines, View<&VS::showDirectionLines>(), R::kLayout},
        {kIdHumanData, View<&VS::showHumanData>(), R::kLayout},
        {kIdShowDetectedRange, View<&VS::showDetectedRange>(), R::kLayout},
        {kIdLipHeight, View<&VS::showLipHeight>(), R::kLayout},
        {kIdDeltaLipHeight, View<&VS::showDeltaLipHeight>(), R::kLayout},
        {kIdSmoothedDeltaLip, View<&VS::showSmoothedDeltaLip>(), R::kLayout},
        {kIdLipActuatorCommand, View<&VS::showLipActuatorCommand>(), R::kLayout},
        {kIdHeadMotion, View<&VS::showHeadMotion>(), R::kLayout},
        {kIdHeadMotionKinect, View<&VS::showHeadMotionKinect>(), R::kLayout},
        {kIdBodyMotionKinect, View<&VS::showBodyMotionKinect>(), R::kLayout},
        {kIdVideo, View<&VS::showVideo>(), R::kLayout},
        {kIdHideAllPanels, View<&VS::hideAllPanels>(), R::kLayout},
        // E. Spectrogram overlays.
        {kIdLspgram, View<&VS::showLspgram>(), R::kLayout},
        {kIdMcepSpectrogram, View<&VS::showMcepSpectrogram>(), R::kLayout},
        {kIdMaskedSpectrogram, View<&VS::showMaskedSpectrogram>(), R::kLayout},
        {kIdBarkSpectrogram, View<&VS::showBarkSpectrogram>(), R::kLayout},
        {kIdLipActuatorOnSpectrogram, View<&VS::showLipActuatorCommand>(), R::kLayout},
        {kIdAzimuthPerElevation, View<&VS::showAzimuthPerElevation>(), R::kLayout},
        // F. Options without refresh.
        {kIdTotalPower, View<&VS::showTotalPower>(), R::kNone},
        {kIdPower2000To4500, View<&VS::showPower2000To4500>(), R::kNone},
        {kIdPower4000To8000, View<&VS::showPower4000To8000>(), R::kNone},
        {kIdPowerSonorant, View<&VS::showPowerSonorant>(), R::kNone},
        {kIdDominanceSpectrum1, View<&VS::showDominance1>(), R::kNone},
        {kIdDominanceSpectrum2, View<&VS::showDominance2>(), R::kNone},
        {kIdDominanceSpectrum3, View<&VS::showDominance3>(), R::kNone},
        {kIdSmoothedSpectrum, View<&VS::showSmoothedSpectrum>(), R::kNone},
        {kIdSpeechRate, View<&VS::showSpeechRate>(), R::kNone},
        {kIdRobotTalking, View<&VS::showRobotTalking>(), R::kNone},
        {kIdAutoWavSelection, View<&VS::autoWavSelection>(), R::kNone},
        {kIdTextInputMode, View<&VS::textInputMode>(), R::kNone},
        {kIdLabelOriginalSegmentMode, View<&VS::labelOriginalSegmentMode>(), R::kNone},
        {kIdPlayModeRepeat, View<&VS::playRepeat>(), R::kNone},
        {kIdPlayAutoGain, Global(&playerAutoGain), R::kNone},
        {kIdMonitorInOut, Global(&monitorOutput), R::kNone},
        // G. Power curves, repainted at once.
        {kIdPower100To1500, View<&VS::showPower100To1500>(), R::kRepaint},
        {kIdBreathiness, View<&VS::showBreathiness>(), R::kRepaint},
        {kIdVocalFry, View<&VS::showVocalFry>(), R::kRepaint},
        // H. Edit-panel options.
        {kIdShowHideEmptyCells, View<&VS::hideEmptyCells>(), R::kEditPanels},
        {kIdAutoPlay, View<&VS::autoPlay>(), R::kEditPanels},
        // I. Texts of the label-tier panels (edit panels already shown).
        {kIdLabelColumnText1, Column(0), R::kLayout},
        {kIdLabelColumnText2, Column(1), R::kLayout},
        {kIdLabelColumnLabel1, Column(2), R::kLayout},
        {kIdLabelColumnLabel2, Column(3), R::kLayout},
        {kIdLabelColumnLabel3, Column(4), R::kLayout},
        {kIdLabelColumnLabel4, Column(5), R::kLayout},
        {kIdLabelColumnLabel5, Column(6), R::kLayout},
        {kIdLabelColumnFolder, Column(7), R::kLayout},
        // J. Flags with their own rules that still flip.
        {kIdAutoHiragana, View<&VS::autoHiragana>(), R::kNone},
        {kIdAccumulatedMusic, View<&VS::showAccumulatedMusic>(), R::kCursor},
        {kIdReadSegmentVideos, View<&VS::readSegmentVideos>(), R::kNone},
        // L. Robot send switches of the main engine.
        {kIdSendHead, Engine<&RecSound::sendHeadMotion>(), R::kLayout},
        {kIdSendTorso, Engine<&RecSound::sendTorsoMotion>(), R::kLayout},
        {kIdSendReadHead, Engine<&RecSound::sendReadHeadMotion>(), R::kLayout},
        {kIdSendReadTorso, Engine<&RecSound::sendReadTorsoMotion>(), R::kLayout},
        {kIdSendReadHand, Engine<&RecSound::sendHandMotion>(), R::kLayout},
    };
}

TEST_F(SwitchCommandsTest, EveryFlipSwitchFlipsItsSettingShowsItAndRefreshesAsItsGroupSays) {
    for (const FlipCase& c : FlipCases()) {
        SCOPED_TRACE(c.id);
        // One record beyond the range the commands cover is included as a guard; settings with a
        // single home need just one pass.
        const int records = c.field.perRecord ? kSwitchRecords + 1 : 1;
        std::vector<int> saved;
        // Read before the edit panels are switched on below. One row has showEditPanels itself as
        // its setting, and saving it later would store the preset instead of the original value.
        for (int r = 0; r < records; ++r) saved.push_back(c.field.get(*view, r));
        // A column command also shows the edit panels when they are hidden. Having them shown
        // beforehand leaves the flip as the only change these rows see.
        view->showEditPanels = 1;
        // Record 16 holds a value no command writes.
        for (int r = 0; r < records; ++r) c.field.set(*view, r, r == kSwitchRecords ? 7 : 0);

        ArmRefresh();
        ASSERT_TRUE(frame->RouteCommand(c.id));
        // The smaller of the two counts leaves the guard record out of the check: 17 records give
        // 16 checks, a single setting gives 1.
        for (int r = 0; r < std::min(records, kSwitchRecords); ++r)
            EXPECT_EQ(c.field.get(*view, r), 1) << r;
        if (c.field.perRecord) {
            EXPECT_EQ(c.field.get(*view, kSwitchRecords), 7);
        }
        EXPECT_EQ(Check(c.id), 1);
        ExpectRefresh(c.refresh);

        // Anything other than 0 becomes 0.
        c.field.set(*view, 0, 2);
        ASSERT_TRUE(frame->RouteCommand(c.id));
        for (int r = 0; r < std::min(records, kSwitchRecords); ++r)
            EXPECT_EQ(c.field.get(*view, r), 0) << r;
        EXPECT_EQ(Check(c.id), 0);

        // Puts back the guard record as well, which would otherwise keep its 7 for later tests.
        for (int r = 0; r < records; ++r) c.field.set(*view, r, saved[r]);
    }
}

TEST_F(SwitchCommandsTest, LipModesLeaveExactlyOneModeOnInEveryRecord) {
    struct Mode {
        int id;
        // The last mode is chosen twice in a row: the second time it must stay on, because these
        // items select a mode and do not toggle it.
        int on;  // 0 jaw only, 1 jaw + lip corner, 2 jaw + lip corner + protrusion
    } modes[] = {{kIdLipModeJawCorner, 1},
                 {kIdLipModeJawOnly, 0},
                 {kIdLipModeJawCornerProtrusion, 2},
                 {kIdLipModeJawCornerProtrusion, 2}};
    // The order matches the number in Mode::on, so that comparing k with m.on tells which field
    // must be 1 and which two must be 0.
    int LipsyncSettings::*fields[3] = {&LipsyncSettings::lipModeJawOnly,
                                       &LipsyncSettings::lipModeJawCorner,
                                       &LipsyncSettings::lipModeJawCornerProtrusion};
    const int ids[3] = {kIdLipModeJawOnly, kIdLipModeJawCorner, kIdLipModeJawCornerProtrusion};
    // A value outside 0 and 1 in the guard record, which no mode command may overwrite.
    myFeatExtr[kSwitchRecords].options.lipsync.lipModeJawOnly = 5;
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.id);
        ArmRefresh();
        ASSERT_TRUE(frame->RouteCommand(m.id));
        ExpectRefresh(Refresh::kLayout);
        for (int r = 0; r < kSwitchRecords; ++r) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(myFeatExtr[r].options.lipsync.*fields[k], k == m.on) << r;
        }
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Check(ids[k]), k == m.on);
    }
    EXPECT_EQ(myFeatExtr[kSwitchRecords].options.lipsync.lipModeJawOnly, 5);
    // The bound is inclusive here, unlike in the checks above, so the guard record with its 5 is
    // reset too.
    for (int r = 0; r <= kSwitchRecords; ++r)
        ResetMotionGeneratorState(myFeatExtr[r].options.lipsync);
}

TEST_F(SwitchCommandsTest, SpectrogramOverlaysMarkWhatIsToBeRecomputed) {
    // Expected flags after the command. The four overlays that alter the spectrogram itself need
    // new images and a new panel; the lip curve is drawn over it and needs only the panel; the
    // azimuth option touches just the sound-location map.
    struct Case {
        int id;
        int spectrogramPanel, spectrogramImages, soundLocMap;
    } cases[] = {{kIdLspgram, 1, 1, 0},
                 {kIdMcepSpectrogram, 1, 1, 0},
                 {kIdMaskedSpectrogram, 1, 1, 0},
                 {kIdBarkSpectrogram, 1, 1, 0},
                 {kIdLipActuatorOnSpectrogram, 1, 0, 0},
                 {kIdAzimuthPerElevation, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Cleared for each case, since a flag left from the case before would hide a command that
        // forgets to set it.
        view->panelDirty[kDirtySpectrogram] = view->spectrogramDirty = view->soundLocMapDirty = 0;
        ASSERT_TRUE(frame->RouteCommand(c.id));
        EXPECT_EQ(view->panelDirty[kDirtySpectrogram], c.spectrogramPanel);
        EXPECT_EQ(view->spectrogramDirty, c.spectrogramImages);
        EXPECT_EQ(view->soundLocMapDirty, c.soundLocMap);
        // Switches the overlay off again so that the next case starts without it.
        ASSERT_TRUE(frame->RouteCommand(c.id));
    }
    // The Bark warping moves the upper frequency to 7900 Hz and back to 6000 Hz.
    ASSERT_TRUE(frame->RouteCommand(kIdBarkSpectrogram));
    // The control counts in steps of 100 Hz, so 79 stands for 7900 Hz.
    EXPECT_EQ(view->PanelSpin(1408).GetPos(), 79);
    ASSERT_TRUE(frame->RouteCommand(kIdBarkSpectrogram));
    EXPECT_EQ(view->PanelSpin(1408).GetPos(), 60);
}

TEST_F(SwitchCommandsTest, PlaybackAndSeparationModesSetTheirValueAndCheckOnlyTheirItem) {
    // The items form two independent groups, the channel count and the continuous or selection
    // choice. Each case lists which items of its own group must be checked afterwards.
    struct Case {
        int id;
        int* global;  // nullptr: playContinuous
        int after;
        std::vector<int> checked;  // of the items in the same group
    } cases[] = {
        {kIdPlayStereo, &playChannelMode, 2, {kIdPlayStereo}},
        {kIdPlayFour, &playChannelMode, 4, {kIdPlayFour}},
        {kIdPlayThree, &playChannelMode, 3, {kIdPlayThree}},
        {kIdPlayMono, &playChannelMode, 1, {kIdPlayMono}},
        {kIdPlayModeContinuous, nullptr, 1, {kIdPlayModeContinuous}},
        {kIdPlayModeSelection, nullptr, 0, {kIdPlayModeSelection}},
    };
    const std::vector<int> items = {kIdPlayMono, kIdPlayStereo,        kIdPlayThree,
                                    kIdPlayFour, kIdPlayModeSelection, kIdPlayModeContinuous};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ArmRefresh();
        ASSERT_TRUE(frame->RouteCommand(c.id));
        ExpectRefresh(Refresh::kNone);
        EXPECT_EQ(c.global != nullptr ? *c.global : view->playContinuous, c.after);
        for (int item : items) {
            // True when both items lie inside the id range from selection to continuous, or both
            // lie outside it. Items of the other group are skipped because they keep whatever
            // check mark an earlier case gave them.
            bool sameGroup = (item >= kIdPlayModeSelection && item <= kIdPlayModeContinuous) ==
                             (c.id >= kIdPlayModeSelection && c.id <= kIdPlayModeContinuous);
            if (!sameGroup) continue;
            bool on = std::find(c.checked.begin(), c.checked.end(), item) != c.checked.end();
            EXPECT_EQ(Check(item), on) << item;
        }
    }
    // "Continuous" shows any value other than 0.
    view->playContinuous = 2;
    EXPECT_EQ(Check(kIdPlayModeContinuous), 1);
    EXPECT_EQ(Check(kIdPlayModeSelection), 0);
}

TEST_F(SwitchCommandsTest, ChoosingTheSeparationModeInForceTurnsSeparationOff) {
    // The position in this list gives the expected mode: item 1 sets -2 and item 3 sets -4, that
    // is -(k + 1).
    const int items[4] = {kIdSoundSepDs, kIdSoundSepWfDs, kIdSoundSepDsBm, kIdSoundSepWfDsBm};
    ASSERT_TRUE(frame->RouteCommand(kIdSoundSepWfDs));
    EXPECT_EQ(soundSepMode, -2);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Check(items[k]), k == 1);
    // Changing from one mode to another takes effect directly, without passing through off.
    ASSERT_TRUE(frame->RouteCommand(kIdSoundSepWfDsBm));
    EXPECT_EQ(soundSepMode, -4);
    // The first command returns from -4 to -2; the second finds -2 already in force and therefore
    // sets 0.
    ASSERT_TRUE(frame->RouteCommand(kIdSoundSepWfDs));
    ASSERT_TRUE(frame->RouteCommand(kIdSoundSepWfDs));
    EXPECT_EQ(soundSepMode, 0);
    for (int item : items) EXPECT_EQ(Check(item), 0);
}

TEST_F(SwitchCommandsTest, F0MethodRecomputesTheF0PathOfLoadedIdleRecordsOnly) {
    kelvora::testing::TempFolder tmp;
    std::string wave = tmp.Path() + "s.wav";
    // One second at 16 kHz of a 125 Hz sawtooth, whose period is 16000 / 125 = 128 samples, gives
    // the extraction a clearly voiced signal to work on.
    ASSERT_EQ(kelvora::testing::Sox(
                  {"-n", "-r", "16000", "-b", "16", wave, "synth", "1", "sawtooth", "125"}),
              0);
    FeatExtr& rec = myFeatExtr[1];
    kelvora::testing::LoadForExtraction(rec, wave, 0);
    // Must come before any post-processing, which chooses the F0 path from the candidates stored
    // by this step.
    ExtractFrameFeatures(rec, rec.samples, rec.nstotal);
    rec.options.f0candState = rec.options.rmsState = rec.options.parcorState = 1;
    rec.options.f0Method = 0;
    PostProcessFeatures(rec);
    // Record 2 is still being analysed by its thread; record 0 holds nothing.
    myFeatExtr[2].nChannels = 1;
    // The record counts as loaded through its channel number, so being busy is the only thing that
    // can keep the command away from it.
    myFeatExtr[2].busy = 1;
    myFeatExtr[2].options.f0Method = 0;
    myFeatExtr[0].options.f0Method = 0;

    // What the stored candidates give with the new method is what the command leaves.
    std::fill(rec.f0semitone.begin(), rec.f0semitone.end(), 1234);
    ArmRefresh();
    ASSERT_TRUE(frame->RouteCommand(kIdF0MethodMidFreq));  // "Mid Freq"
    ExpectRefresh(Refresh::kLayout);
    EXPECT_EQ(rec.options.f0Method, 3);
    // A copy, because the second run of the post-processing below overwrites the track in the
    // record.
    FrameTrack byCommand = rec.f0semitone;
    // At least one frame must have lost the marker. This has to be checked separately, since the
    // comparison that follows does not say whether the command wrote anything.
    EXPECT_NE(std::count(byCommand.begin(), byCommand.end(), 1234),
              static_cast<long>(byCommand.size()));
    PostProcessFeatures(rec);
    // Running the same step by hand with the new method gives the same track, so the command needs
    // no new extraction and leaves no other change behind.
    EXPECT_EQ(byCommand, rec.f0semitone);

    EXPECT_EQ(myFeatExtr[2].options.f0Method, 0);
    EXPECT_EQ(myFeatExtr[0].options.f0Method, 0);
    // Record 1 now uses method 3, yet the menu reads record 0, which was skipped as empty and
    // still has method 0.
    EXPECT_EQ(Check(kIdF0MethodLpResidual), 1);  // the marks show record 0
    EXPECT_EQ(Check(kIdF0MethodMidFreq), 0);
    // The records are global, so the busy flag and both records are put back before other tests
    // use them.
    myFeatExtr[2].busy = 0;
    InitFeatExtr(myFeatExtr[1]);
    InitFeatExtr(myFeatExtr[2]);
}

TEST_F(SwitchCommandsTest, F0MethodItemsCheckRecordZerosMethod) {
    const int ids[4] = {kIdF0MethodLpResidual, kIdF0MethodLowFreq, kIdF0MethodMidFreq,
                        kIdF0MethodSacf};
    // Paired by position with the items above. The method numbers have gaps, so an item's place in
    // the menu cannot serve as its method.
    const short methods[4] = {0, 1, 3, 6};
    for (int k = 0; k < 4; ++k) {
        myFeatExtr[0].options.f0Method = methods[k];
        for (int j = 0; j < 4; ++j) EXPECT_EQ(Check(ids[j]), j == k) << methods[k];
    }
    // Method 2 has no item of its own; the menu must show no mark instead of the nearest one.
    myFeatExtr[0].options.f0Method = 2;  // another configured method checks none
    for (int id : ids) EXPECT_EQ(Check(id), 0);
    myFeatExtr[0].options.f0Method = 0;
}

TEST_F(SwitchCommandsTest, ShowHumanIdStepsThroughFourModes) {
    // The cycle begins at 0, so the first command gives 1 and the fourth wraps from 3 back to 0.
    // The item is checked in the three modes other than 0.
    const int expected[4] = {1, 2, 3, 0};
    for (int mode : expected) {
        ArmRefresh();
        ASSERT_TRUE(frame->RouteCommand(kIdShowHumanId));
        EXPECT_EQ(view->showHumanId, mode);
        EXPECT_EQ(Check(kIdShowHumanId), mode != 0);
        ExpectRefresh(Refresh::kLayout);
    }
}

TEST_F(SwitchCommandsTest, RotateViewStepsQuarterTurnsAndNamesTheRotation) {
    // The third quarter turn is stored as -90 and not as 270, and the next one returns to 0.
    const int expected[4] = {90, 180, -90, 0};
    for (int rotation : expected) {
        ArmRefresh();
        ASSERT_TRUE(frame->RouteCommand(kIdRotateView));
        EXPECT_EQ(roomRotation, rotation);
        ExpectRefresh(Refresh::kLayout);
        ui::CommandUi ui = frame->QueryCommand(kIdRotateView);
        // The state is carried by the item's text and not by a check mark, even when the view is
        // rotated.
        EXPECT_EQ(ui.check, 0);
        // An absent text becomes an empty string, so it fails the comparison instead of being read
        // while unset.
        EXPECT_EQ(ui.text.value_or(""), "Rotate view (" + std::to_string(rotation) + ")");
    }
    // An angle outside the cycle has no successor and is left alone; TearDown sets it back to 0.
    roomRotation = 45;
    ASSERT_TRUE(frame->RouteCommand(kIdRotateView));
    EXPECT_EQ(roomRotation, 45);
}

TEST_F(SwitchCommandsTest, MultiSpectrogramStacksOneSpectrogramPerArray) {
    view->showSpectrogram = 1;
    // Without arrays the command must do nothing at all, not even refresh.
    links->arrays = 0;
    links->calls.clear();
    ASSERT_TRUE(frame->RouteCommand(kIdMultiSpectrogram));
    EXPECT_EQ(view->showSpectrogram, 1);
    EXPECT_TRUE(links->calls.empty());

    links->arrays = 1;
    // Gives the button a visible rectangle first, so that an empty one afterwards proves that the
    // layout update ran, even though one array leaves the number of spectrograms at 1.
    view->arrayRadioButtons[0].MoveWindow(5, 5, 20, 20);
    ASSERT_TRUE(frame->RouteCommand(kIdMultiSpectrogram));
    EXPECT_EQ(view->showSpectrogram, 1);
    EXPECT_EQ(Check(kIdMultiSpectrogram), 0);
    EXPECT_TRUE(view->arrayRadioButtons[0].GetWindowRect().IsEmpty());  // hidden by the update

    links->arrays = 3;
    ASSERT_TRUE(frame->RouteCommand(kIdMultiSpectrogram));
    // The value is the number of stacked spectrograms: three arrays raise it from 1 to 3, and the
    // next command returns it to 1. The check mark appears only above 1.
    EXPECT_EQ(view->showSpectrogram, 3);
    EXPECT_EQ(Check(kIdMultiSpectrogram), 1);
    ASSERT_TRUE(frame->RouteCommand(kIdMultiSpectrogram));
    EXPECT_EQ(view->showSpectrogram, 1);
    view->showSpectrogram = 0;
}

// Records the edit panels' paint reason as the layout begins.
struct ReasonLinks : kelvora::testing::FakePainter {
    using FakePainter::FakePainter;
    std::vector<int> reasons;
    void ClearView(CKelvoraView& v) override {
        // Taken before the base class is called, while the field still has the value the command
        // gave it.
        reasons.push_back(v.editPaintReason);
        FakePainter::ClearView(v);
    }
};

TEST_F(SwitchCommandsTest, TierColumnShowsTheEditPanelsInTheSameStepAndF11OnlyShowsThem) {
    // Built on the same links object, whose call list ExpectRefresh goes on reading after the
    // exchange. The view takes ownership, and the raw pointer is kept only to read the reasons.
    auto owned = std::make_unique<ReasonLinks>(*links);
    ReasonLinks* seen = owned.get();
    view->SetPainterLinks(std::move(owned));
    view->showEditPanels = 0;
    view->tierColumnShown = {1, 0, 1, 1, 1, 1, 0, 0};
    ArmRefresh();
    // Starts with hidden panels and column 0 on. One command must show the panels and still flip
    // the column to 0, not just do the first of the two.
    ASSERT_TRUE(frame->RouteCommand(kIdLabelColumnText1));  // "Text1"
    EXPECT_EQ(view->showEditPanels, 1);
    EXPECT_EQ(view->tierColumnShown[0], 0);
    ExpectRefresh(Refresh::kLayout);

    ArmRefresh();
    ASSERT_TRUE(frame->RouteCommand(kIdShowEditPanelsKey));  // F11 with the panels shown
    EXPECT_EQ(view->showEditPanels, 1);
    EXPECT_EQ(view->tierColumnShown[0], 0);
    ExpectRefresh(Refresh::kLayout);
    // One entry per layout: the first command switched the panels on and says so, while F11 found
    // them already shown and left the preset 3.
    EXPECT_EQ(seen->reasons, (std::vector<int>{kPaintEditPanelsOn, 3}));

    view->showEditPanels = 0;
    // Unlike the column command, the key shows hidden panels without flipping any column, so
    // column 0 stays at 0.
    ASSERT_TRUE(frame->RouteCommand(kIdShowEditPanelsKey));
    EXPECT_EQ(view->showEditPanels, 1);
    EXPECT_EQ(view->tierColumnShown, (std::array<int, 8>{0, 0, 1, 1, 1, 1, 0, 0}));
    view->showEditPanels = 0;
}

TEST_F(SwitchCommandsTest, OnlyTextEditionWithoutSignalLeavesTheClearedPanelsHidden) {
    myFeatExtr[0].nChannels = 0;
    // All six start at 1, so that each 0 found later is the work of the command.
    view->showWaveform = view->showSpectrogram = view->showFrame = view->showF0 = 1;
    view->showMusicSpectrogram = view->showPower = 1;
    view->onlyTextEdition = 0;
    ASSERT_TRUE(frame->RouteCommand(kIdOnlyTextEdition));
    EXPECT_EQ(view->onlyTextEdition, 1);
    EXPECT_EQ(Check(kIdOnlyTextEdition), 1);
    EXPECT_EQ(view->showEditPanels, 1);
    EXPECT_EQ(view->showLabelTiers, 1);
    for (int shown : {view->showWaveform, view->showSpectrogram, view->showFrame, view->showF0,
                      view->showMusicSpectrogram, view->showPower}) {
        EXPECT_EQ(shown, 0);
    }
    // Without channels there is nothing to draw, so leaving the mode must not switch the three
    // signal panels back on. Only the edit height returns to its configured value.
    ASSERT_TRUE(frame->RouteCommand(kIdOnlyTextEdition));
    EXPECT_EQ(view->onlyTextEdition, 0);
    EXPECT_EQ(view->showWaveform + view->showSpectrogram + view->showFrame, 0);
    EXPECT_EQ(view->editHeight, view->editHeightSetting);

    // With a signal, switching off brings back the waveform, spectrogram and frame.
    myFeatExtr[0].nChannels = 1;
    // Once to enter the mode and once to leave it, this time with a channel present.
    ASSERT_TRUE(frame->RouteCommand(kIdOnlyTextEdition));
    ASSERT_TRUE(frame->RouteCommand(kIdOnlyTextEdition));
    EXPECT_EQ(view->showWaveform + view->showSpectrogram + view->showFrame, 3);
    // F0 was on before the mode was first entered, but it is not among the panels brought back.
    EXPECT_EQ(view->showF0, 0);
    myFeatExtr[0].nChannels = 0;
    view->showEditPanels = view->showLabelTiers = 0;
    view->showWaveform = view->showSpectrogram = view->showFrame = 0;
}

TEST_F(SwitchCommandsTest, AutoHiraganaTakesTheReadingOfTheSelectedSegment) {
    LabelTier& tier = labelTiers[0];
    // Builds the chain the command follows: the selected entry 1 of the segment list names tier 0
    // and label 1, whose second text is the reading to copy.
    tier.CreateNew("a", "/d/", 0.0, 10);
    tier.InsertLabel(0.5f, 1.0f, 0, "a");
    tier.InsertLabel(1.5f, 2.0f, 1, "a");
    tier.text2[1] = "yomi";
    nLabelTiers = 1;
    segListCount = 2;
    segListTier[1] = 0;
    segListSeg[1] = 1;

    view->selectedSegment = kNoSegment;
    view->autoHiragana = 0;
    ASSERT_TRUE(frame->RouteCommand(kIdAutoHiragana));
    EXPECT_EQ(view->kanaBuffer, "");  // nothing selected
    // Switches the option off again, because the copy is made when it is switched on.
    ASSERT_TRUE(frame->RouteCommand(kIdAutoHiragana));

    view->selectedSegment = 1;
    ASSERT_TRUE(frame->RouteCommand(kIdAutoHiragana));
    EXPECT_EQ(view->autoHiragana, 1);
    EXPECT_EQ(view->kanaBuffer, "yomi");

    // A list entry naming a label the tier does not have copies nothing.
    view->kanaBuffer.clear();
    // The label number is far outside the tier, so the command has to check it before reading the
    // text.
    segListSeg[1] = 9999;
    // The option is on at this point: the first command turns it off and the second turns it on,
    // which is when a copy would be tried.
    ASSERT_TRUE(frame->RouteCommand(kIdAutoHiragana));
    ASSERT_TRUE(frame->RouteCommand(kIdAutoHiragana));
    EXPECT_EQ(view->kanaBuffer, "");

    // The selection and the counts go back to empty along with the tier, so that no list entry
    // still points to a label that is gone.
    view->selectedSegment = kNoSegment;
    segListCount = 0;
    nLabelTiers = 0;
    tier = LabelTier{};
}

TEST_F(SwitchCommandsTest, ReadSegmentVideosForcesTheNextVideoToOpen) {
    view->segmentVideoTime = 3.5;
    ASSERT_TRUE(frame->RouteCommand(kIdReadSegmentVideos));
    // Switching on discards the remembered time 3.5. The second half of the test shows that
    // switching off must not do so.
    EXPECT_EQ(view->segmentVideoTime, -1.0);
    view->segmentVideoTime = 3.5;
    ASSERT_TRUE(frame->RouteCommand(kIdReadSegmentVideos));  // switching off keeps the time
    EXPECT_EQ(view->segmentVideoTime, 3.5);
}

}  // namespace
}  // namespace kelvora
