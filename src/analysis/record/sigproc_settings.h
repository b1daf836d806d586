// The table of the analysis settings file "config-sigproc.txt" (and its
// numbered variants): each key with its default and its range. The record's
// options start from these defaults; ReadSigprocConfig (feat_extr_config.h)
// restores them, reads the file and brings a value outside its range back as
// each key's rule says. The breathiness file shares the first two keys.
//
//   short preRoll = kSigprocSettings.preRoll.defaultValue;        // a field's default
//   if (f.GetInt16(kSigprocSettings.preRoll.key, v)) ...          // the reader
#pragma once

#include <limits>

#include "analysis/frame/analysis_geometry.h"
#include "analysis/frame/frame_analysis.h"
#include "analysis/record/f0_method.h"
#include "base/settings_file.h"

namespace kelvora {

// "[power threshold]" value that means: estimate the thresholds from the signal.
constexpr short kEstimatedPowerThreshold = -10000;

struct SigprocSettingsTable {
    // 1: the spectral window is pre-emphasised twice; below 0 reads as 0.
    Setting<int> doublePreEmphasis{"[double pre-emphasis]",
                                   FrameAnalysis::kDefaultDoublePreEmphasis, 0};
    // An order below the range reads as the default, above it as the highest.
    Setting<int> lpcDimension{"[lpc dimension]", kDefaultLpcOrder, 1, FrameAnalysis::kMaxLpcOrder};

    // dB x 100 as held; the file gives whole dB. The value powerThresholdEstimateDb
    // (or the held -10000 itself) asks for thresholds estimated from the signal,
    // which is the default; any other value outside the range reads as
    // powerThresholdOfBadValue.
    Setting<int> powerThreshold{"[power threshold]", kEstimatedPowerThreshold, -9000, 9000,
                                kSpecialDefault};
    short powerThresholdEstimateDb = -100;
    short powerThresholdOfBadValue = 0;

    // The F0 method as read (f0_method.h checks it).
    Setting<short> f0Estimation{"[f0 estimation]", F0MethodValue(F0Method::kLpcResidual)};
    // On/off switches: a real number below 1 is off.
    Setting<int> calcSubBands{"[calc sub-bands]", 0, 0, 1};
    Setting<short> estimateVocalFry{"[estimate vocal fry]", 1, 0, 1};
    Setting<short> estimateSpeechRate{"[estimate speech rate]", 0, 0, 1};
    Setting<short> estimateLastSyll{"[estimate last syll]", 0, 0, 1};
    // 1 text, 0 binary; held inside the range.
    Setting<short> paramFormat{"[parameter format]", 0, 0, 1};

    // ms; a value below the range reads as its lowest.
    Setting<short> preRoll{"[pre roll]", 200, 0};
    Setting<short> afterRoll{"[after roll]", 200, 0};
    Setting<short> pauseDur{"[pause dur]", 400, 30};
    Setting<short> minUtteranceDur{"[min utterance dur]", 100, 30};

    // A negative or infinite value (or not-a-number) reads as the default.
    Setting<float> voicingThreshold{"[voicing threshold]", 0.4f, 0.0f,
                                    std::numeric_limits<float>::max()};
};

inline constexpr SigprocSettingsTable kSigprocSettings;

}  // namespace kelvora
