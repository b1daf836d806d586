#include "view/commands/rate_list_commands.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "analysis/files/label_rate_conversion.h"
#include "analysis/files/parameter_files.h"
#include "base/c_file.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "platform/ui/dialogs.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr char kRateListFilter[] = "File List(*.txt)|*.txt|All files(*,*)|*.*||";
// The rate of a list whose first line holds no number, Hz.
constexpr int kUnreadableListRate = 17415;

// Asks for a rate list and reads it. False when the dialog is cancelled, or
// the list cannot be opened or names no usable rate (a message box then shows
// why).
bool AskForRateList(RateList& list) {
    ui::FileDialogRequest request;
    request.filter = kRateListFilter;
    const ui::FileDialogResult chosen = ui::FileDialog(request);
    if (!chosen.ok) return false;
    if (!ReadRateList(chosen.path, list)) {
        ui::MessageBox(chosen.path);
        return false;
    }
    // A rate of 0 or below would make every listed file unreadable.
    if (list.rate <= 0) {
        ui::MessageBox(chosen.path + ": the rate must be above 0 Hz.");
        return false;
    }
    return true;
}

}  // namespace

bool ReadRateList(const std::string& path, RateList& list) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    list = RateList{};
    std::string line;
    list.rate = kUnreadableListRate;
    if (in.ReadLine(line)) {
        char* end = nullptr;
        const long rate = std::strtol(line.c_str(), &end, 10);
        if (end != line.c_str())
            list.rate = static_cast<int>(std::clamp<long>(rate, INT_MIN, INT_MAX));
    }
    if (in.ReadLine(line)) {
        list.folder = line;
        if (list.folder.empty() || !sys::IsSeparator(list.folder.back())) list.folder += '/';
    }
    while (in.ReadLine(line)) {
        if (!line.empty()) list.files.push_back(line);
    }
    return true;
}

void OnChangeWavSamplingFrequency(CKelvoraView&) {
    RateList list;
    if (!AskForRateList(list)) return;
    for (const std::string& name : list.files) {
        // Only the rate fields of a RIFF header change; other files stay as they are.
        CFile f(std::fopen((list.folder + name).c_str(), "r+b"));
        if (f) RewriteWaveRate(f.get(), list.rate);
    }
}

void OnChangeLabSamplingFrequency(CKelvoraView&) {
    RateList list;
    if (!AskForRateList(list)) return;
    for (const std::string& name : list.files) {
        dlgFilePath = list.folder + name;
        ChangeLabelSamplingRate(dlgFilePath, list.rate, ShownRecord(0).sampfreq);
    }
}

}  // namespace kelvora
