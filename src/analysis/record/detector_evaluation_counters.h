// Counters of the vocal-fry and breathiness detector evaluations. They live in
// the analysis record the evaluations run on, so that they survive from one
// run to the next until an evaluation clears them (the single-signal
// breathiness tally adds to them).
#pragma once

#include <cstdint>
#include <cstdio>

namespace kelvora {

// Condition indices kept by each evaluation.
constexpr int kBreathyConditions = 64;
constexpr int kVocalFryConditions = 32;

// Columns of the breathiness frame tables and histograms.
enum BreathyGroup {
    kGroupB = 0,
    kGroupBv,
    kGroupBq,
    kGroupModal,
    kGroupFric,
    kGroupAspcons,
    kGroupNasal,
    kGroupRough,
    kGroupNoLabel,
    kBreathyGroups,
    kGroupNone = -1  // "w" and "[X]" labels: counted in no frame table
};

// Voice-quality label classes: 0 unlabelled, 1 .. 32 the label prefixes in
// the order they are tried (see VoiceQualityClass).
constexpr int kVqClasses = 33;

// Segment decisions, in the order of the report rows.
enum SegmentDecision { kNotDetected = 0, kDetectedUncertain = 1, kDetected = 2, kDecisionRows = 3 };

constexpr int kHistogramMeasures = 4;  // F1F3syn, F3power, FricPower - F3power, A1-A3
constexpr int kHistogramBins = 21;

struct BreathyCounters {
    int32_t frames[kBreathyGroups] = {};                // examined frames per group
    int32_t detected[kBreathyGroups] = {};              // frames that passed the breathiness test
    int16_t decisions[kDecisionRows][kVqClasses] = {};  // labels per decision and class
    int16_t unlabelledRuns[kDecisionRows] = {};  // runs of detected unlabelled frames (rows 1, 2)
    int16_t segments[kVqClasses] = {};           // labels per class
    int32_t histogram[kHistogramMeasures][kHistogramBins][kBreathyGroups] = {};
};

// Vocal-fry reference label classes (1 .. 99) and the insertion column.
constexpr int kVocalFryLabelSlots = 100;

struct VocalFryCounters {
    int16_t decisions[kDecisionRows][kVocalFryLabelSlots] =
        {};                                     // reference labels per decision and class
    int16_t insertionRuns[kDecisionRows] = {};  // runs of fry frames outside every reference label
    // Sub-frame counts.
    int32_t hits = 0, misses = 0, insertions = 0, modalInsertions = 0, roughInsertions = 0,
            uncertainInsertions = 0;
};

struct DetectorEvaluationCounters {
    BreathyCounters breathy[kBreathyConditions] = {};
    int breathyConditionCount = 0;  // the index the single-signal tally counts into
    VocalFryCounters vocalFry[kVocalFryConditions] = {};
    int vocalFryConditionCount = 0;
    // Report of the single-signal breathiness tally; open only while it runs.
    std::FILE* output = nullptr;
};

}  // namespace kelvora
