// Transcriber XML (".trs"), read line by line: each "<Sync time="..."/>" starts a
// label whose text is the next line (after an optional "<Who nb="1"/>" line); a
// label ends at the next Sync or at the end of its turn.

#include <string>
#include <string_view>

#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr size_t kTrsLineBytes = 1023;

// The text from `from` up to the next double quote (or the end).
std::string_view UpToQuote(std::string_view line, size_t from) {
    if (from >= line.size()) return {};
    std::string_view rest = line.substr(from);
    return rest.substr(0, rest.find('"'));
}

}  // namespace

void LabelTier::ReadTrsFile() {
    nLabels = 0;
    for (int i = 0; i < capacity; ++i) tf[i] = -1;
    double turnEnd = 0;
    LinePieces lines(file, kTrsLineBytes);
    std::string line;
    while (nLabels < capacity && lines.Next(line)) {
        std::string_view view(line);
        if (view.starts_with("<Turn")) {
            static constexpr std::string_view kEndTime = "endTime=\"";
            size_t at = view.find(kEndTime);
            if (at != std::string_view::npos)
                turnEnd = LabelTimeOf(UpToQuote(view, at + kEndTime.size()));
        } else if (view.starts_with("<Sync time")) {
            float start = LabelTimeOf(UpToQuote(view, 12));
            int i = BeginLabel(*this);
            ti[i] = start;
            orig_ti[i] = start;
            if (i > 0 && tf[i - 1] <= 0) {
                tf[i - 1] = start;
                orig_tf[i - 1] = start;
            }
            std::string text;
            if (lines.Next(text) && text == "<Who nb=\"1\"/>") lines.Next(text);
            text1[i] = CutSjisCopy(text, kLabelTextMax);
            orig_filebase[i] = filebase[i];
            speakerNo[i] = 1;
            lsti[i] = -1;
            lstf[i] = -1;
            ++nLabels;
        } else if (view.starts_with("</Turn>")) {
            // A turn closed before any Sync has no label to end.
            if (nLabels > 0) {
                tf[nLabels - 1] = static_cast<float>(turnEnd);
                orig_tf[nLabels - 1] = turnEnd;
            }
        }
    }
    file.Close();
}

}  // namespace kelvora
