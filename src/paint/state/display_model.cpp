/*
 * Binds the panels' read-only view to the analysis records and answers the few questions that need
 * the whole record. Constructing a DisplayRecord copies no track: its members are references, so
 * later changes to the record show through it. The free functions either pick an element of
 * myFeatExtr or pass the source reference on to the record's own functions.
 */
#include "paint/state/display_model.h"

#include <algorithm>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"

namespace kelvora {

// The options braces fill Options by position, so their order must follow its field order exactly;
// swapping two entries of the same type would still compile and show the wrong setting.
DisplayRecord::DisplayRecord(const FeatExtr& rec)
    : source(rec),
      sampfreq(rec.sampfreq),
      lpcorder(rec.lpcorder),
      frameshift(rec.frameshift),
      framelength(rec.framelength),
      framelength2(rec.framelength2),
      halfframelength(rec.halfframelength),
      nstotal(rec.nstotal),
      nframes(rec.nframes),
      nChannels(rec.nChannels),
      busy(rec.busy),
      robotType(rec.robotType),
      options{
          rec.options.f0candState,      rec.options.parcorState,     rec.options.angleState,
          rec.options.rmsState,         rec.options.nacfState,       rec.options.powerThreshold,
          rec.options.powerAfThreshold, rec.options.f0WindowSetting, rec.options.echoGainBalance,
          rec.options.displayFftSize,   rec.options.displayStep,     rec.options.paramFormat,
          rec.options.perSegmentMode,   rec.options.lipsync,         rec.options.avBlock,
          rec.options.f0Method,         rec.options.preRoll,         rec.options.afterRoll,
          rec.options.minUtteranceDur,  rec.options.pauseDur},
      wavBase(rec.wavBase),
      wavExt(rec.wavExt),
      wavDir(rec.wavDir),
      wavBase2(rec.wavBase2),
      wavDir2(rec.wavDir2),
      wavOutDir(rec.wavOutDir),
      paramOutDir(rec.paramOutDir),
      samples(rec.samples),
      samples2(rec.samples2),
      power(rec.power),
      sonorantPower(rec.sonorantPower),
      highPower(rec.highPower),
      power1000to2500(rec.power1000to2500),
      f0semitone(rec.f0semitone),
      deltaF0(rec.deltaF0),
      periodicity(rec.periodicity),
      peakRatio(rec.peakRatio),
      lobeWidthRatio(rec.lobeWidthRatio),
      bestLag(rec.bestLag),
      a1a3(rec.a1a3),
      f1f3syn(rec.f1f3syn),
      h1a1(rec.h1a1),
      breathpow(rec.breathpow),
      f0reliability(rec.f0reliability),
      frameState(rec.frameState),
      aspirationFlags(rec.aspirationFlags),
      vfflags(rec.vfflags),
      subframePowerLow(rec.subframePowerLow),
      subframePowerMid(rec.subframePowerMid),
      f0cand(rec.f0cand),
      formant(rec.formant),
      parcor(rec.parcor),
      lpcmcep(rec.lpcmcep),
      motion(rec.motion),
      breathyConfig(rec.breathyConfig),
      noiseSuppressor(rec.noiseSuppressor),
      specPeaks(rec.specPeaks),
      analysis(rec.analysis),
      calcSubBands(rec.calcSubBands),
      meanSpeechPower(rec.meanSpeechPower) {}

int FrameCount(const DisplayRecord& rec) {
    // Passing the source selects the function taking a FeatExtr; passing rec itself would call
    // this one again without end.
    return FrameCount(rec.source);
}

DisplayRecord ShownRecord(int index) {
    // The temporary view may be returned by value because its references point into the myFeatExtr
    // element, not into this call. The index is not checked and must lie in 0 ..
    // ShownRecordCount() - 1.
    return DisplayRecord(myFeatExtr[index]);
}

int ShownRecordCount() {
    return kAnalysisRecords;
}

int CurrentRecordIndex() {
    // A nSignal of 0 or less gives index 0, and one above the count gives the last record.
    return std::clamp(nSignal, 1, kAnalysisRecords) - 1;
}

int RecordSwitchValue(const DisplayRecord& rec, RecordSwitch which) {
    return RecordSwitchValue(rec.source, which);
}

}  // namespace kelvora
