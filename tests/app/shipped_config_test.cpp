// The configuration files shipped in config/ (copied beside the executable by
// the build) hold the built-in defaults: reading one gives the same settings
// as reading an empty file, also into records whose settings were changed
// before (as "Read config file" does while the program runs). The main file
// alone differs: it switches the F0 and power panels on.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/feat_extr_config.h"
#include "analysis/tracker/audio_tracker.h"
#include "online/streams/recogniser_sender.h"
#include "paint/state/view_state.h"
#include "support/temp_folder.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::TempFolder;
using Settings = std::vector<std::pair<std::string, std::string>>;

// Builds the path from the executable's own folder, not the working directory, so the tests find
// the copied files wherever they are started from.
std::string ShippedConfig(const std::string& name) {
    return std::filesystem::path(KELVORA_EXECUTABLE).parent_path().string() + "/config/" + name;
}

// Turns each value into text, so settings of different types fit in one list and a failed
// comparison prints readable pairs. A stream writes floating-point values with six significant
// digits by default: 0.1234567 and 0.1234568 both become 0.123457 and compare equal.
template <class T>
void Add(Settings& s, const std::string& name, const T& value) {
    std::ostringstream text;
    text << value;
    s.emplace_back(name, text.str());
}

// Takes a snapshot of one record as name and value pairs. Two snapshots are compared as whole
// vectors, so the order must stay fixed, and a setting that is not added here is not compared by
// the tests that use it.
Settings RecordSettings(const FeatExtr& r) {
    Settings s;
    const FeatExtrOptions& o = r.options;
    Add(s, "paramFormat", o.paramFormat);
    Add(s, "powerThreshold", o.powerThreshold);
    Add(s, "powerThresholdSetting", o.powerThresholdSetting);
    Add(s, "powerAfThreshold", o.powerAfThreshold);
    Add(s, "powerHfThreshold", o.powerHfThreshold);
    Add(s, "f0Estimation", o.f0Estimation);
    Add(s, "f0Method", o.f0Method);
    Add(s, "estimateVocalFry", o.estimateVocalFry);
    Add(s, "estimateSpeechRate", o.estimateSpeechRate);
    Add(s, "estimateLastSyll", o.estimateLastSyll);
    Add(s, "preRoll", o.preRoll);
    Add(s, "afterRoll", o.afterRoll);
    Add(s, "minUtteranceDur", o.minUtteranceDur);
    Add(s, "pauseDur", o.pauseDur);
    Add(s, "voicingThreshold", o.voicingThreshold);
    // The six switches are joined into one string, so the position tells which one differs: with
    // switches of 0 or 1, "111011" means that only the fourth, saveRms, is off.
    Add(s, "saveSwitches",
        std::to_string(o.saveParcor) + std::to_string(o.saveNormAcf) +
            std::to_string(o.saveF0Candidates) + std::to_string(o.saveRms) +
            std::to_string(o.saveSubBandRms) + std::to_string(o.saveFry));
    Add(s, "lpcorder", r.lpcorder);
    // The order is held in the record and again in its analysis geometry. Listing both shows a
    // reader that changes one without the other. The geometry is dereferenced here, so the record
    // must already have one.
    Add(s, "analysis.lpcOrder", r.analysis.geometry->lpcorder);
    Add(s, "doublePreEmphasis", r.analysis.doublePreEmphasis);
    Add(s, "calcSubBands", r.calcSubBands);
    const VocalFryConfig& v = r.vocalFryConfig;
    for (int k = 0; k < 3; ++k)
        Add(s, "fry.powerThreshold" + std::to_string(k), v.powerThreshold[k]);
    for (int k = 0; k < 2; ++k)
        Add(s, "fry.periodicity" + std::to_string(k), v.periodicityThreshold[k]);
    Add(s, "fry.peakSearchRange", v.peakSearchRange);
    Add(s, "fry.similarityRange", v.similarityRange);
    Add(s, "fry.similarityThreshold", v.similarityThreshold);
    const BreathyConfig& b = r.breathyConfig;
    Add(s, "breathy.f1f3syn", b.f1f3synThreshold);
    Add(s, "breathy.threshold", b.breathpowThreshold);
    Add(s, "breathy.weight", b.breathpowWeight);
    const NoiseSuppressor& n = r.noiseSuppressor;
    Add(s, "ns.alpha", n.alpha);
    Add(s, "ns.beta", n.beta);
    Add(s, "ns.gain", n.gain);
    Add(s, "ns.icsAngle", n.icsAngle);
    return s;
}

// A record whose settings differ from every default, as after opening a
// 44.1 kHz recording and changing settings in the window.
std::unique_ptr<FeatExtr> ChangedRecord() {
    auto r = std::make_unique<FeatExtr>();
    SetAnalysisGeometry(*r, 44100.0f);
    SetAnalysisLpcOrder(*r, 47);
    r->analysis.doublePreEmphasis = 1;
    r->calcSubBands = 1;
    FeatExtrOptions& o = r->options;
    o.paramFormat = 1;
    o.f0Method = 3;
    o.saveParcor = o.saveNormAcf = o.saveF0Candidates = o.saveRms = o.saveSubBandRms = o.saveFry =
        0;
    return r;
}

TEST(ShippedConfig, AnalysisFilesChangeNothingAgainstAnEmptyFile) {
    TempFolder tmp;
    const std::string empty = tmp.Write("empty.txt", "");
    using Reader = void (*)(FeatExtr&, const std::string&);
    // Lambdas without captures convert to plain function pointers, which gives the free functions
    // and the noise suppressor's member function one signature. Each checks its own result with a
    // non-fatal EXPECT, so a failed read does not keep the remaining files from being tested.
    const std::pair<const char*, Reader> readers[] = {
        {"config-sigproc.txt",
         [](FeatExtr& r, const std::string& p) { EXPECT_EQ(ReadSigprocConfig(r, p), 0); }},
        {"config-vocalfry.txt",
         [](FeatExtr& r, const std::string& p) { EXPECT_EQ(ReadVocalFryConfig(r, p), 0); }},
        {"config-breathy.txt",
         [](FeatExtr& r, const std::string& p) { EXPECT_EQ(ReadBreathyConfig(r, p), 0); }},
        {"config-noisesuppression.txt",
         [](FeatExtr& r, const std::string& p) { EXPECT_EQ(r.noiseSuppressor.ReadConfig(p), 0); }},
    };
    for (const auto& [name, read] : readers) {
        // The comparison below serves all four files; the trace adds the file's name to a failure
        // message.
        SCOPED_TRACE(name);
        // Both records start from the same changed values, and a new pair is made for each file so
        // nothing carries over. If a reader left f0Method at 3 for the empty file while the
        // shipped file set the default, the lists would differ; starting from defaults would hide
        // that.
        auto fromEmpty = ChangedRecord();
        auto fromShipped = ChangedRecord();
        read(*fromEmpty, empty);
        read(*fromShipped, ShippedConfig(name));
        EXPECT_EQ(RecordSettings(*fromShipped), RecordSettings(*fromEmpty));
    }
}

// Collects the view's settings together with global variables and the global records, so it
// describes the state at the moment of the call and must run before the next file is read. Many
// entries share a name such as "int"; only their position tells them apart.
Settings MainSettings(const ViewState& v) {
    Settings s;
    for (const std::string* folder :
         {&wavOutDir, &paramDir, &tempDir, &initLabDir, &initWavDir, &initVideoDir, &initHumanDir,
          &initHeadDir, &initFaceBodyDir, &uttSearchDatabase, &uttSearchWaveDir})
        Add(s, "folder", *folder);
    for (int value : {playerAutoGain,     playChannelMode,    audioPlayerDevice,
                      playerBalance,      audioPlayerDelay,   monitorOutput,
                      v.wavOutFormat,     v.skeletonFrames,   v.autoHiragana,
                      v.autoWavSelection, v.textInputMode,    v.autoPlay,
                      v.editLines,        v.teleopMode,       v.showAzimuthPerElevation,
                      v.playContinuous,   v.playRepeat,       v.showLabelList,
                      v.alignRight,       v.multiLabelMode,   v.videoPlayerDelay,
                      v.autoStartMode,    v.showLastSyllable, v.showFormant,
                      RecognizerPort()})
        Add(s, "int", value);
    // The elements of a braced list in a range-for must all have one type, hence separate loops
    // for int, short and float. A new setting belongs in the loop of its declared type.
    for (short value :
         {v.nfftSpec, v.nframeSpec, v.nframeShiftSpec, v.panelPitchSetting, v.panelPowerSetting,
          v.panelFrameSetting, v.panelAutocorrSetting, v.panelMcepSetting, v.panelSpecSetting,
          v.panelMaskedSpecSetting, v.loadParameters, v.labelWidth, v.editHeightSetting,
          v.textHeight, v.specHeightSetting, v.panelTimeInterval})
        Add(s, "short", value);
    for (float value : {pauseDuration, v.marginLeft, v.marginRight}) Add(s, "float", value);
    for (int r = 0; r < 16; ++r) {
        Settings rec = RecordSettings(myFeatExtr[r]);
        s.insert(s.end(), rec.begin(), rec.end());
        Add(s, "paramOutDir", myFeatExtr[r].paramOutDir);
    }
    return s;
}

// Sets a starting state, reads the file over it and returns the snapshot. The view is new on each
// call, but the folders and the records are global and outlive it, so what is preset here is
// preset again before every read.
Settings ReadMain(const std::string& path) {
    auto view = std::make_unique<ViewState>();
    initWavDir = "kept/";  // only a value in the file changes it
    for (int r = 0; r < 16; ++r) {
        auto changed = ChangedRecord();
        // Only the options and the sub-band switch are copied into the global record; its other
        // settings stay as they were.
        myFeatExtr[r].options = changed->options;
        myFeatExtr[r].calcSubBands = changed->calcSubBands;
    }
    // A fatal ASSERT needs a function returning void, so a failed read is only reported here and
    // the settings are still returned.
    EXPECT_EQ(ReadMainConfig(*view, path), 0);
    return MainSettings(*view);
}

// The shipped main file switches the F0 and power panels on (what the
// extraction the status bar hints at is for) and changes nothing else.
TEST(ShippedConfig, MainFileChangesOnlyTheF0AndPowerPanelsAgainstAnEmptyFile) {
    TempFolder tmp;
    // Despite its name this file holds the two panel switches, so equality below means that the
    // shipped file differs from the defaults in nothing else that is compared.
    Settings fromEmpty = ReadMain(tmp.Write("empty.txt", "[panel pitch]\n1\n[panel power]\n1\n"));
    Settings fromShipped = ReadMain(ShippedConfig("config-kelvora.txt"));
    EXPECT_EQ(fromShipped, fromEmpty);
    // Guards against a comparison that passes because the switches have no effect: then all three
    // snapshots would be equal. One differing entry is enough here, so it does not prove that both
    // panels changed.
    Settings defaults = ReadMain(tmp.Write("really-empty.txt", ""));
    EXPECT_NE(fromShipped, defaults);
}

// Works like RecordSettings for a tracker: the seven peers come in a fixed order, each giving a
// port and then a host.
Settings TrackerSettings(const AudioTracker& t) {
    Settings s;
    for (const TrackerPeer* peer : {&t.controller, &t.soundLoc, &t.audioTrack, &t.humanTracker,
                                    &t.personFace, &t.gazeOutput, &t.sensorManager}) {
        Add(s, "port", peer->port);
        Add(s, "host", peer->host);
    }
    for (int value : {t.soundLocSave, t.humanTrackSave, t.audioTrackSave, t.debugLevel,
                      t.gazeOutputFormat, t.gazeType, t.smileLevel, t.humanTrackType,
                      t.saveInterval, t.autoHumanId, t.trackerFormat, t.numPrioritySources,
                      t.priorityFront, t.backgroundGain, t.frontGain, t.audioOut.count})
        Add(s, "int", value);
    for (double gain : {t.outputGain, t.outputLeftGain, t.outputRightGain, t.outputCompression})
        Add(s, "gain", gain);
    Add(s, "saveDir", t.saveDir);
    Add(s, "saveSubfolder", t.saveSubfolder);
    // Of the allowed peers only the answer to whether any peer is admitted is compared, not the
    // list itself.
    Add(s, "anyPeer", t.allowedPeers.AdmitsAny());
    const SpeechActivitySettings& a = t.speechActivity;
    // detectionType is a member of the tracker itself but is listed with the speech activity
    // values.
    for (int value : {a.rayMaxRange, a.rayHumanMaxDistance, a.rayMaxDistance, a.mouthMinHeight,
                      a.mouthMaxHeight, a.mouthRangeFromHeight, a.minPause, a.preRoll, a.afterRoll,
                      t.detectionType})
        Add(s, "activity", value);
    return s;
}

TEST(ShippedConfig, TrackerFilesChangeNothingAgainstAnEmptyFile) {
    TempFolder tmp;
    const std::string empty = tmp.Write("empty.txt", "");
    auto fromEmpty = std::make_unique<AudioTracker>();
    auto fromShipped = std::make_unique<AudioTracker>();
    // Both trackers get the same altered values before reading. If one read replaced 20000 and the
    // other left it, the snapshots would differ.
    for (AudioTracker* t : {fromEmpty.get(), fromShipped.get()}) {
        t->saveInterval = 20000;
        t->speechActivity.minPause = 77;
    }
    // These checks are fatal, so the snapshots are compared only after all four reads succeeded.
    // Both files go into the same tracker, and the single comparison at the end covers them
    // together.
    ASSERT_EQ(fromEmpty->ReadConfig(empty), 0);
    ASSERT_EQ(fromEmpty->ReadSpeechActivityConfig(empty), 0);
    ASSERT_EQ(fromShipped->ReadConfig(ShippedConfig("config-controllersocket.txt")), 0);
    ASSERT_EQ(
        fromShipped->ReadSpeechActivityConfig(ShippedConfig("config-multiarrayspeechactivity.txt")),
        0);
    EXPECT_EQ(TrackerSettings(*fromShipped), TrackerSettings(*fromEmpty));
}

TEST(ShippedConfig, NoiseSuppressionFileGivesTheArrayEngineItsDefaults) {
    TempFolder tmp;
    auto fromEmpty = std::make_unique<NoiseSuppressor>();
    auto fromShipped = std::make_unique<NoiseSuppressor>();
    // The same old values go into both objects, so a setting that only one of the reads replaces
    // shows up as a difference.
    for (NoiseSuppressor* ns : {fromEmpty.get(), fromShipped.get()}) {
        ns->bnsAlpha = ns->bnsBeta = ns->bnsGain = 9.0;
        ns->bnsFile = "old.txt";
    }
    EXPECT_EQ(fromEmpty->ReadBnsConfig(tmp.Write("empty.txt", ""), 64), 0);
    EXPECT_EQ(fromShipped->ReadBnsConfig(ShippedConfig("config-noisesuppression.txt"), 64), 0);
    // The values are compared directly here, without the rounding to text that Add brings.
    EXPECT_EQ(fromShipped->bnsAlpha, fromEmpty->bnsAlpha);
    EXPECT_EQ(fromShipped->bnsBeta, fromEmpty->bnsBeta);
    EXPECT_EQ(fromShipped->bnsGain, fromEmpty->bnsGain);
    EXPECT_EQ(fromShipped->bnsFile, fromEmpty->bnsFile);
    // Checked against 0 itself rather than against the other object: reading the shipped file must
    // leave no noise table marked as loaded.
    EXPECT_EQ(fromShipped->noiseTableLoaded, 0);
}

}  // namespace
}  // namespace kelvora
