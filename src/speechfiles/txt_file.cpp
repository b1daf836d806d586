// The txt transcription of a two-sided dialogue: one tagged line per field,
// "key:T value" (start time), "key:S L" or "key:S R" (side), "key:X text" (the
// text, which completes a label). A label ends where the next label of the same
// side starts, so the last label of each side has no end and is dropped.

#include <string>
#include <string_view>

#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr size_t kTxtLineBytes = 1023;

// Keeps the labels of side `channel` ('L': speaker 1, 'R': speaker 2) in order.
void KeepSide(LabelTier& t, signed char channel) {
    int side = channel == 'L' ? 1 : channel == 'R' ? 2 : 0;
    int kept = 0;
    for (int i = 0; i < t.nLabels; ++i) {
        if (side == 0 || t.speakerNo[i] != side) continue;
        if (kept != i) {
            t.filebase[kept] = t.filebase[i];
            t.ti[kept] = t.ti[i];
            t.tf[kept] = t.tf[i];
            t.text1[kept] = t.text1[i];
            t.speakerNo[kept] = t.speakerNo[i];
        }
        ++kept;
    }
    t.nLabels = kept;
}

}  // namespace

void LabelTier::ReadTxtFile(signed char channel) {
    nLabels = 0;
    if (capacity > 0) ResetLabel(0);
    int lastL = -1;
    int lastR = -1;
    LinePieces lines(file, kTxtLineBytes);
    std::string line;
    while (nLabels < capacity && lines.Next(line)) {
        size_t colon = FindChar(line, ':');
        if (colon == std::string::npos || colon + 1 >= line.size()) continue;
        char tag = line[colon + 1];
        std::string_view value = colon + 3 <= line.size() ? std::string_view(line).substr(colon + 3)
                                                          : std::string_view();
        int i = nLabels;
        if (tag == 'T') {
            ti[i] = LabelTimeOf(value);
        } else if (tag == 'S') {
            char side = value.empty() ? '\0' : value[0];
            int& last = side == 'L' ? lastL : lastR;
            if (side == 'L' || side == 'R') {
                speakerNo[i] = side == 'L' ? 1 : 2;
                if (last >= 0) tf[last] = ti[i];
                last = i;
            }
        } else if (tag == 'X') {
            text1[i] = CutSjisCopy(value, kLabelTextMax);
            ++nLabels;
            if (nLabels < capacity) ResetLabel(nLabels);
        }
    }
    file.Close();

    KeepSide(*this, channel);
    if (nLabels > 0) --nLabels;  // the last label has no end
    for (int i = 0; i < nLabels; ++i) {
        filebase[i] = CutSjisCopy(baseName, kFileBaseMax);
        orig_filebase[i].clear();
        orig_ti[i] = -1;
        orig_tf[i] = -1;
        lsti[i] = ti[i];
        lstf[i] = tf[i];
        text2[i].clear();
        for (int k = 1; k < kLabelColumnCount; ++k) labelColumns[i][k].clear();
        sortIndex[i] = i;
    }
}

}  // namespace kelvora
