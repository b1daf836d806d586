// Invariants of a label tier that a read of any file must keep, shared by the
// robustness tests and the fuzz target (which has no test framework).
#pragma once

#include <cmath>
#include <string>

#include "speechfiles/label_tier.h"

namespace kelvora::testing {

// The first invariant `tier` breaks, or nullptr: the count within the capacity,
// every string within its field's limit, every time finite.
inline const char* BrokenTierInvariant(const LabelTier& tier) {
    if (tier.nLabels < 0 || tier.nLabels > tier.capacity) return "label count out of range";
    for (int i = 0; i < tier.nLabels; ++i) {
        if (tier.filebase[i].size() > kFileBaseMax) return "filebase too long";
        if (tier.orig_filebase[i].size() > kFileBaseMax) return "orig_filebase too long";
        if (tier.text1[i].size() > kLabelTextMax) return "text1 too long";
        if (tier.text2[i].size() > kLabelTextMax) return "text2 too long";
        if (tier.speaker[i].size() > kParticipantMax) return "speaker too long";
        if (tier.listener[i].size() > kParticipantMax) return "listener too long";
        for (const std::string& column : tier.labelColumns[i]) {
            if (column.size() > kLabelColumnMax) return "label column too long";
        }
        if (!std::isfinite(tier.ti[i]) || !std::isfinite(tier.tf[i])) return "label time";
        if (!std::isfinite(tier.lsti[i]) || !std::isfinite(tier.lstf[i])) return "syllable time";
        if (!std::isfinite(tier.orig_ti[i]) || !std::isfinite(tier.orig_tf[i]))
            return "source time";
    }
    return nullptr;
}

// True when label `i` of `a` and of `b` are the same in every array.
inline bool SameLabel(const LabelTier& a, const LabelTier& b, int i) {
    return a.ti[i] == b.ti[i] && a.tf[i] == b.tf[i] && a.orig_ti[i] == b.orig_ti[i] &&
           a.orig_tf[i] == b.orig_tf[i] && a.lsti[i] == b.lsti[i] && a.lstf[i] == b.lstf[i] &&
           a.speakerNo[i] == b.speakerNo[i] && a.sortIndex[i] == b.sortIndex[i] &&
           a.speaker[i] == b.speaker[i] && a.listener[i] == b.listener[i] &&
           a.filebase[i] == b.filebase[i] && a.orig_filebase[i] == b.orig_filebase[i] &&
           a.text1[i] == b.text1[i] && a.text2[i] == b.text2[i] &&
           a.stringColumns[i] == b.stringColumns[i] && a.labelColumns[i] == b.labelColumns[i] &&
           a.vqFeatures[i] == b.vqFeatures[i] && a.f0Features[i] == b.f0Features[i];
}

}  // namespace kelvora::testing
