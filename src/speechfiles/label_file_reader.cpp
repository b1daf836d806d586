// The entry point through which every label file is read: names and prepares the
// tier, then hands the open file to the reader of its format.

#include <cstdint>

#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/label_time_stamp.h"

namespace kelvora {

namespace {

using FormatReader = void (*)(LabelTier& tier, signed char channel, double offset);

struct LabelFormat {
    const char* ext;
    FormatReader read;
};

// A trn tier is named after its side: "-L", "-R", or "-" without one. A re-read
// (negative channel) keeps the name it has.
void ReadTrnForSide(LabelTier& tier, signed char channel, double) {
    if (channel >= 0) {
        std::string suffix = channel != 0 ? std::string{'-', static_cast<char>(channel)} : "-";
        tier.baseName = CutSjisCopy(tier.baseName + suffix, kBaseNameMax);
    }
    tier.ReadTrnFile(channel);
}

// Extensions are compared exactly: "Ctr" is no label file.
const LabelFormat kLabelFormats[] = {
    {"ctr", [](LabelTier& tier, signed char, double offset) { tier.ReadCtrFile(offset); }},
    {"CTR", [](LabelTier& tier, signed char, double offset) { tier.ReadCtrFile(offset); }},
    {"txt", [](LabelTier& tier, signed char channel, double) { tier.ReadTxtFile(channel); }},
    {"TXT", [](LabelTier& tier, signed char channel, double) { tier.ReadTxtFile(channel); }},
    {"trs", [](LabelTier& tier, signed char, double) { tier.ReadTrsFile(); }},
    {"TRS", [](LabelTier& tier, signed char, double) { tier.ReadTrsFile(); }},
    {"stm", [](LabelTier& tier, signed char, double) { tier.ReadStmFile(); }},
    {"STM", [](LabelTier& tier, signed char, double) { tier.ReadStmFile(); }},
    {"lcf", [](LabelTier& tier, signed char, double) { tier.ReadLcfFile(); }},
    {"LCF", [](LabelTier& tier, signed char, double) { tier.ReadLcfFile(); }},
    {"lab", [](LabelTier& tier, signed char, double) { tier.ReadLabFile(); }},
    {"LAB", [](LabelTier& tier, signed char, double) { tier.ReadLabFile(); }},
    {"esp", [](LabelTier& tier, signed char, double) { tier.ReadEspFile(); }},
    {"ESP", [](LabelTier& tier, signed char, double) { tier.ReadEspFile(); }},
    {"trn", ReadTrnForSide},
    {"TRN", ReadTrnForSide},
    {"labs", [](LabelTier& tier, signed char, double) { tier.ReadLabsFile(); }},
    {"LABS", [](LabelTier& tier, signed char, double) { tier.ReadLabsFile(); }},
    {"seg", [](LabelTier& tier, signed char, double) { tier.ReadSegFile(); }},
    {"SEG", [](LabelTier& tier, signed char, double) { tier.ReadSegFile(); }},
    {"TextGrid", [](LabelTier& tier, signed char, double) { tier.ReadTextGridFile(); }},
    {"textgrid", [](LabelTier& tier, signed char, double) { tier.ReadTextGridFile(); }},
};

}  // namespace

int LabelTier::ReadLabelFile(const std::string& path, signed char channel, double time) {
    if (!file.Open(path)) return 1;
    readPath = path;
    droppedRows = 0;
    skippedRows = 0;
    fileEncoding = LabelFileEncoding::kShiftJis;
    unmapped = 0;
    shiftedOutRows = 0;
    double offset = 0.0;
    if (channel >= 0) {
        modified = 0;
        size_t dot = path.rfind('.');
        size_t nameEnd = dot == std::string::npos ? path.size() : dot;
        ext = dot == std::string::npos ? "" : CutSjisCopy(path.substr(dot + 1), kExtMax);
        size_t separator = nameEnd == 0 ? std::string::npos : path.find_last_of("/\\", nameEnd - 1);
        size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
        baseName = CutSjisCopy(path.substr(nameStart, nameEnd - nameStart), kBaseNameMax);

        // A file named after a time later than the recording's start is placed at
        // that time within the recording.
        int64_t stampSeconds = 0;
        int16_t stampMilliseconds = 0;
        if (time > 0 && baseName.size() >= kTimeStampLength &&
            SplitLabelTimeStamp(baseName, stampSeconds, stampMilliseconds) == 0) {
            offset = static_cast<double>(stampSeconds) + stampMilliseconds / 1000.0 - time;
        }
        if (!(offset > 0) && time >= 0) {
            Allocate(kReadTierCapacity);
            nLabels = 0;
        }
    }
    for (const LabelFormat& format : kLabelFormats) {
        if (ext == format.ext) {
            format.read(*this, channel, offset);
            return 0;
        }
    }
    // An unknown extension is reported apart from a file that was read, so that a
    // caller does not show an empty tier for a file it could not read.
    file.Close();
    return 2;
}

}  // namespace kelvora
