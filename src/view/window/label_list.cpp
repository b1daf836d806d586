#include "view/window/label_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/settings_file.h"
#include "paint/state/view_globals.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_text.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

LabelListLine ParseLabelListLine(std::string_view line) {
    LabelListLine out;
    line = line.substr(0, SjisPrefixLength(line, kLabelListLineMax));
    if (line.empty() || line[0] == '\t' || line[0] == ' ' || line[0] == '#') {
        if (line.substr(0, 9) == "#separate") out.kind = LabelListLine::Kind::kSeparate;
        return out;
    }
    out.kind = LabelListLine::Kind::kFields;

    std::vector<std::string_view> fields;
    size_t start = 0;
    size_t pos = 0;
    while (pos < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[pos]);
        if (IsSjisLeadByte(c)) {
            if (pos + 1 == line.size()) break;  // a lone lead byte ends the line and is dropped
            pos += 2;
            continue;
        }
        if (c == '\t') {
            fields.push_back(line.substr(start, pos - start));
            start = pos + 1;
        }
        ++pos;
    }
    fields.push_back(line.substr(start, pos - start));

    out.text = CutSjisCopy(fields[0], kLabelButtonTextMax);
    if (fields.size() > 1) out.code = CutSjisCopy(fields[1], kLabelButtonCodeMax);
    if (fields.size() > 2 && !fields[2].empty()) {
        out.target = CutSjisCopy(fields[2], kLabelButtonTargetMax);
    }
    for (size_t k = 0; k < 3; ++k) {
        if (fields.size() > 3 + k && !fields[3 + k].empty())
            out.colour[k] = ParseInt(fields[3 + k]);
    }
    return out;
}

int CKelvoraView::ReadLabelList() {
    sys::LineReader in;
    if (!in.Open(dlgFilePath)) return -1;

    for (int i = 0; i < std::min(labelButtonCount, kLabelButtonsMax); ++i) labelButtons[i].reset();
    labelButtonCount = 0;

    std::string line;
    while (labelButtonCount < kLabelButtonsMax && in.ReadLine(line)) {
        LabelListLine parsed = ParseLabelListLine(line);
        if (parsed.kind == LabelListLine::Kind::kSeparate) {
            if (labelButtonCount >= 2) labelButtonGapAfter[labelButtonCount - 1] = 1;
            continue;
        }
        if (parsed.kind != LabelListLine::Kind::kFields) continue;
        // Slot i takes the line; without a text and a code the next line reuses it.
        const int i = labelButtonCount;
        labelButtonTarget[i] = parsed.target.empty() ? "l2" : parsed.target;
        for (int k = 0; k < 3; ++k) labelButtonColour[i][k] = parsed.colour[k].value_or(200);
        labelButtonText[i] = parsed.text;
        labelButtonCode[i] = parsed.code;
        if (parsed.text.empty() || parsed.code.empty()) continue;

        // The painter gives the button its place and size; its owner draws it.
        labelButtons[i] = std::make_unique<ui::Button>();
        labelButtons[i]->Create(this, kLabelButtonFirstId + i,
                                labelButtonText[i] + " (" + labelButtonCode[i] + ")",
                                ui::ButtonKind::kOwnerDraw);
        labelButtonGapAfter[i] = 0;
        ++labelButtonCount;
    }
    return 0;
}

void CKelvoraView::OnOpenLabelList() {
    std::error_code ec;
    savedCwd = std::filesystem::current_path(ec).string();
    dlgFilePath = sys::ConfigDir() + "labellist*.txt";

    ui::FileDialogRequest request;
    request.filter = "label list (*.txt)|*.TXT;|All files(*,*)|*.*||";
    request.initialFolder = sys::ConfigDir();
    request.initialName = "labellist*.txt";
    ui::FileDialogResult chosen = ui::FileDialog(request);
    if (!chosen.ok) return;

    dlgFilePath = chosen.path;
    ReadLabelList();  // an unreadable list keeps the present buttons
    showLabelList = 1;
    ClearView();
    UpdateLayout();
    // The dialog made the chosen folder the current one.
    std::filesystem::current_path(savedCwd, ec);
}

}  // namespace kelvora
