/*
 * Turns a tab-separated text file into the view's row of label buttons. The parser splits one line
 * and touches no shared state; the reader feeds it line by line, fills the view's slot arrays and
 * creates a button for each usable entry. The path travels through the global dlgFilePath, so a
 * caller sets it before reading. The menu command takes the path from a file dialog, reads the
 * list and then lays the window out again.
 */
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
    // The cut comes before the split, so a field that starts beyond the limit is lost like an
    // absent one.
    line = line.substr(0, SjisPrefixLength(line, kLabelListLineMax));
    if (line.empty() || line[0] == '\t' || line[0] == ' ' || line[0] == '#') {
        // Only the first nine characters are compared, so text after "#separate" does no harm.
        if (line.substr(0, 9) == "#separate") out.kind = LabelListLine::Kind::kSeparate;
        return out;
    }
    out.kind = LabelListLine::Kind::kFields;

    std::vector<std::string_view> fields;
    size_t start = 0;
    size_t pos = 0;
    // Steps by whole characters: a lead byte skips two bytes, so its second byte is never compared
    // with a tab. On a lone lead byte the loop stops at that byte, which keeps it out of the last
    // field.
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
    // The last field has no tab after it, so it is added here; this also means fields[0] exists.
    // "a<TAB>b" gives "a" in the loop and "b" here.
    fields.push_back(line.substr(start, pos - start));

    out.text = CutSjisCopy(fields[0], kLabelButtonTextMax);
    if (fields.size() > 1) out.code = CutSjisCopy(fields[1], kLabelButtonCodeMax);
    if (fields.size() > 2 && !fields[2].empty()) {
        out.target = CutSjisCopy(fields[2], kLabelButtonTargetMax);
    }
    // A missing or empty component stays unset, and the reader makes it 200: fields 255, empty, 0
    // become 255, 200, 0.
    for (size_t k = 0; k < 3; ++k) {
        if (fields.size() > 3 + k && !fields[3 + k].empty())
            out.colour[k] = ParseInt(fields[3 + k]);
    }
    return out;
}

int ReadLabelList(CKelvoraView& view) {
    sys::LineReader in;
    // Opened before anything is removed, so a failure leaves the present buttons whole.
    if (!in.Open(dlgFilePath)) return -1;

    for (int i = 0; i < std::min(view.labelButtonCount, kLabelButtonsMax); ++i)
        view.labelButtons[i].reset();
    view.labelButtonCount = 0;

    std::string line;
    while (view.labelButtonCount < kLabelButtonsMax && in.ReadLine(line)) {
        LabelListLine parsed = ParseLabelListLine(line);
        if (parsed.kind == LabelListLine::Kind::kSeparate) {
            // The mark goes on the entry made last: after three entries, index 2. It has to follow
            // that entry, since creating a button clears its mark.
            if (view.labelButtonCount >= 2) view.labelButtonGapAfter[view.labelButtonCount - 1] = 1;
            continue;
        }
        if (parsed.kind != LabelListLine::Kind::kFields) continue;
        // Slot i takes the line; without a text and a code the next line reuses it.
        const int i = view.labelButtonCount;
        view.labelButtonTarget[i] = parsed.target.empty() ? "l2" : parsed.target;
        for (int k = 0; k < 3; ++k) view.labelButtonColour[i][k] = parsed.colour[k].value_or(200);
        view.labelButtonText[i] = parsed.text;
        view.labelButtonCode[i] = parsed.code;
        if (parsed.text.empty() || parsed.code.empty()) continue;

        // The painter gives the button its place and size; its owner draws it.
        view.labelButtons[i] = std::make_unique<ui::Button>();
        // The id carries the slot number, so entry 5 gets 6005.
        view.labelButtons[i]->Create(&view, kLabelButtonFirstId + i,
                                     view.labelButtonText[i] + " (" + view.labelButtonCode[i] + ")",
                                     ui::ButtonKind::kOwnerDraw);
        view.labelButtonGapAfter[i] = 0;
        ++view.labelButtonCount;
    }
    return 0;
}

void OnOpenLabelList(CKelvoraView& view) {
    std::error_code ec;
    view.savedCwd = std::filesystem::current_path(ec).string();
    dlgFilePath = sys::ConfigDir() + "labellist*.txt";

    ui::FileDialogRequest request;
    request.filter = "label list (*.txt)|*.TXT;|All files(*,*)|*.*||";
    request.initialFolder = sys::ConfigDir();
    request.initialName = "labellist*.txt";
    ui::FileDialogResult chosen = ui::FileDialog(request);
    if (!chosen.ok) return;

    dlgFilePath = chosen.path;
    ReadLabelList(view);  // an unreadable list keeps the present buttons
    // Switched on whatever the read returned, so after a failed read the earlier buttons are the
    // ones in the list.
    view.showLabelList = 1;
    view.ClearView();
    view.UpdateLayout();
    // The dialog made the chosen folder the current one.
    std::filesystem::current_path(view.savedCwd, ec);
}

}  // namespace kelvora
