/*
 * Runs three corpus commands: a search for utterances, the arranging of a table and the count of
 * labels over pairs of label files. The count opens each pair as tiers through the view's own
 * "Open label", compares them and closes them again, so it works on the shared tier globals and on
 * dlgFilePath. It also closes tiers that were open before the run.
 */
#include "view/commands/corpus_commands.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "batch/batch_lists.h"
#include "batch/corpus_search.h"
#include "batch/label_distribution.h"
#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/commands/batch_commands.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr char kPatternFile[] = "tgtuttlist.txt";
constexpr char kSaOutput[] = "testout.txt";
constexpr char kSaTable[] = "SA list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||";
constexpr char kLabelPairList[] = "label list (*.txt)|*.TXT;|All files(*,*)|*.*||";

// The count runs inside a command handler, so the pane is painted at once rather than when the
// window next handles its messages. Without a main frame just the text is set.
void ShowProgress(CKelvoraView& view, size_t n, size_t of) {
    view.SetStatusMessage(std::to_string(n) + "/" + std::to_string(of));
    if (view.mainFrame != nullptr) view.mainFrame->PaintStatusBarNow();
}

void OnSearchUtterances(CKelvoraView&) {
    const UtteranceSearch search{kPatternFile, uttSearchDatabase, uttSearchWaveDir, paramDir};
    SearchUtterances(search, [](std::string_view text) { ui::MessageBox(std::string(text)); });
}

void OnArrangePerceptualSa(CKelvoraView&) {
    const std::string table = AskForList(kSaTable);
    if (table.empty()) return;
    ArrangePerceptualSa(table, kSaOutput);
}

// Opens a label file as a new tier through "Open label" without a dialog;
// the tier's index, or -1 when it did not open.
int OpenLabelTier(CKelvoraView& view, const std::string& path) {
    // The count before opening shows whether a tier was really added: with 2 tiers before and 3
    // after, the new one has index 2.
    const int before = nLabelTiers;
    dlgFilePath = path;
    // Cleared first, so that a 1 left by an earlier opening cannot pass for success.
    view.labelOpenResult = 0;
    view.openLabelFromPath = 1;
    view.OnOpenLabel();
    return view.labelOpenResult == 1 && nLabelTiers > before ? nLabelTiers - 1 : -1;
}

// Goes from the last tier down, so that closing one does not move those still to be closed.
void CloseAllTiers(CKelvoraView& view) {
    for (int t = nLabelTiers - 1; t >= 0; --t) {
        curLabelTier = t;
        view.OnCloseLabel();
    }
    // The segment list starts again with nothing selected.
    segListCount = 0;
    view.firstListRow = 0;
    lastSelectedSegment = 0;
    view.selectedSegment = kNoSegment;
}

void OnCountLabels(CKelvoraView& view) {
    const std::string list = AskForList(kLabelPairList);
    if (list.empty()) return;
    // Opening the label files overwrites this path, so the list is passed on separately.
    dlgFilePath = list;
    LabelDistribution tables;
    CountLabelsOfList(view, list, tables);
}

}  // namespace

// Returns -1 when the list cannot be read and 0 when it is empty. Its first line names the folder,
// and each further line holds two file names separated by blanks.
int CountLabelsOfList(CKelvoraView& view, const std::string& listPath, LabelDistribution& tables) {
    std::vector<std::string> lines;
    if (!ReadListLines(listPath, lines)) return -1;
    // In the working folder as the run starts: opening and closing tiers may
    // change the current folder.
    std::error_code ec;
    const std::string output = std::filesystem::absolute(kDistributionFile, ec).string();
    // Every run starts from empty tables and a new file, also when its first
    // pair cannot be opened.
    WriteDistributionHeader(tables, output);
    if (lines.empty()) return 0;
    const std::string folder = WithFolderSeparator(FirstToken(lines[0]));
    LabelTier empty;
    for (size_t i = 1; i < lines.size(); ++i) {
        ShowProgress(view, i, lines.size() - 1);
        std::istringstream names(lines[i]);
        std::string first, second;
        names >> first >> second;
        const int tier1 = OpenLabelTier(view, folder + first);
        // The second file is not tried when the first failed. The tiers are closed either way, so
        // a half-opened pair cannot leak into the next one.
        const int tier2 = tier1 >= 0 ? OpenLabelTier(view, folder + second) : -1;
        if (tier2 >= 0) {
            CountLabelDistribution(tables, static_cast<int>(i - 1), labelTiers[tier1],
                                   labelTiers[tier2], output);
        }
        CloseAllTiers(view);
    }
    return CountLabelDistribution(tables, -1, empty, empty, output);
}

void RegisterCorpusCommands(CKelvoraView& view) {
    const struct {
        int id;
        void (*run)(CKelvoraView&);
    } commands[] = {
        {kIdSearchUtterances, OnSearchUtterances},
        {kIdArrangePerceptualSa, OnArrangePerceptualSa},
        {kIdCountLabels, OnCountLabels},
    };
    // The function pointer is captured by value because the table is local and ends with this
    // function.
    for (const auto& c : commands) view.Commands().On(c.id, [&view, run = c.run] { run(view); });
}

}  // namespace kelvora
