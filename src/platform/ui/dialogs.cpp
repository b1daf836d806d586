/*
 * Puts questions to the user through Qt windows, or through the installed responder, and brings
 * both back to the same result types. A scripted question takes one answer with Next, is settled
 * by the same rules as the real window, and is handed to Record with the outcome before the
 * function returns. MessageBox picks the thread first and leaves the asking to ShowMessageBoxHere.
 * Both routes of FileDialog meet in Finish, which also changes the process's current folder. A
 * Dialog owns a Qt host only while DoModal runs, and DataExchange carries values between its
 * controls and variables in whichever direction UpdateData asks for.
 */
#include "platform/ui/dialogs.h"

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/responder.h"

namespace kelvora::ui {
namespace {

// The string is allocated once and never deleted, so a message box raised while static objects are
// being destroyed still finds its caption.
std::string& CaptionStore() {
    static std::string* caption = new std::string("Kelvora");
    return *caption;
}

// The spelling used in the answers recorded for the responder. A dialog may end with an id of its
// own, which is written as its decimal number.
std::string ButtonName(int id) {
    switch (id) {
        case kIdOk:
            return "ok";
        case kIdCancel:
            return "cancel";
        case kIdYes:
            return "yes";
        case kIdNo:
            return "no";
        default:
            return std::to_string(id);
    }
}

// The buttons a style offers.
std::vector<int> ButtonsOf(unsigned style) {
    // The low four bits choose the button set; icon and default button lie above them. Style 0x123
    // (Yes/No/Cancel, question icon, second button default) gives 3 here. An unlisted value falls
    // back to OK alone, so the list is never empty, which DefaultButton and the uses of
    // buttons.back() depend on.
    switch (style & 0xF) {
        case kMbOkCancel:
            return {kIdOk, kIdCancel};
        case kMbYesNoCancel:
            return {kIdYes, kIdNo, kIdCancel};
        case kMbYesNo:
            return {kIdYes, kIdNo};
        default:
            return {kIdOk};
    }
}

// Asks on the calling thread, without passing the question on to another one; MessageBox and
// AskWindowThread have settled the thread before they come here. The responder is tried first, so
// a scripted run returns before any Qt call.
int ShowMessageBoxHere(const std::string& text, unsigned style, const std::string& caption) {
    int fallback = DefaultButton(style);
    if (ScriptedResponder* responder = InstalledResponder()) {
        Question q;
        q.kind = Question::Kind::kMessageBox;
        q.caption = caption;
        q.text = text;
        q.style = style;
        q.thread = std::this_thread::get_id();
        int result = fallback;
        std::optional<Answer> a = responder->Next();
        std::vector<int> buttons = ButtonsOf(style);
        if (!a) {
            q.answer = "(none) " + ButtonName(fallback);
        } else if (a->cancel) {
            // Cancel closes a box without a Cancel button as its only button does.
            bool hasCancel = std::find(buttons.begin(), buttons.end(), kIdCancel) != buttons.end();
            // A cancel on a Yes/No box finds neither a Cancel button nor a single button, so it
            // yields the style's default.
            result = hasCancel ? kIdCancel : (buttons.size() == 1 ? buttons[0] : fallback);
            q.answer = ButtonName(result);
        } else if (std::find(buttons.begin(), buttons.end(), a->button) != buttons.end()) {
            result = a->button;
            q.answer = ButtonName(result);
        } else {
            // The script named a button this box does not have. The default is returned and the
            // record is marked, so the mismatch shows up in the recorded answers.
            q.answer = "(unfit answer) " + ButtonName(fallback);
        }
        responder->Record(std::move(q));
        return result;
    }
    // Qt may only be started by the program's main thread.
    bool mayShow = QtStarted() ? OnWindowThread() : ::gettid() == ::getpid();
    // On Linux the thread id equals the process id only in the first thread, which is how the main
    // thread is recognised before Qt has started. When no window may be shown, the text goes to
    // standard error so that it is not lost, and the caller still gets a valid button.
    if (!HasInteractiveDisplay() || !mayShow) {
        std::fprintf(stderr, "[%s] %s\n", text::Cp932ToUtf8(caption).c_str(),
                     text::Cp932ToUtf8(text).c_str());
        return fallback;
    }
    // Must come before the QMessageBox is constructed, since Qt widgets need a running
    // QApplication.
    EnsureUi();
    QMessageBox box;
    box.setWindowTitle(gdi::FromCp932(caption));
    box.setText(gdi::FromCp932(text));
    // The icon is a number in bits 4 to 7, not a set of flags: warning (0x30) contains the bits of
    // both error (0x10) and question (0x20), so the whole field is compared.
    switch (style & 0xF0) {
        case kMbIconError:
            box.setIcon(QMessageBox::Critical);
            break;
        case kMbIconQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case kMbIconWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case kMbIconInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    // Remembers which kId* value each Qt button stands for, so that the click can be translated
    // back without relying on Qt's own button numbers.
    std::map<QAbstractButton*, int> ids;
    for (int id : ButtonsOf(style)) {
        QMessageBox::StandardButton sb = id == kIdOk    ? QMessageBox::Ok
                                         : id == kIdYes ? QMessageBox::Yes
                                         : id == kIdNo  ? QMessageBox::No
                                                        : QMessageBox::Cancel;
        QPushButton* b = box.addButton(sb);
        ids[b] = id;
        if (id == fallback) box.setDefaultButton(b);
    }
    box.exec();
    auto it = ids.find(box.clickedButton());
    if (it != ids.end()) return it->second;
    // Closed by the window manager or Escape: Cancel where there is one.
    std::vector<int> buttons = ButtonsOf(style);
    // Without a Cancel button the last one counts: No for a Yes/No box, OK for a box with OK
    // alone.
    return std::find(buttons.begin(), buttons.end(), kIdCancel) != buttons.end() ? kIdCancel
                                                                                 : buttons.back();
}

// The error_code overload does not throw when the current folder cannot be read; the path is then
// empty.
std::string CurrentFolder() {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    return sys::WithTrailingSeparator(cwd);
}

// The files of a folder that a dialog with this request shows under its first
// filter (or under the wildcard of its initial name), sorted by name.
std::vector<std::string> ShownFiles(const FileDialogRequest& req, const std::string& folder) {
    // A wildcard in the initial name takes the place of the filter string altogether. With
    // neither, the pattern "*" lets all names through.
    FileFilter filter;
    if (req.initialName.find_first_of("*?") != std::string::npos) {
        filter.patterns.push_back(req.initialName);
    } else {
        std::vector<FileFilter> filters = ParseFileFilter(req.filter);
        filter = filters.empty() ? FileFilter{"", {"*"}} : filters.front();
    }
    std::vector<std::string> names;
    // The folder and the name are simply joined, so the folder must already end in a separator.
    for (const std::string& name : sys::ListWildcard(folder + "*", true)) {
        if (sys::IsRegularFile(folder + name) && MatchesFileFilter(filter, name)) {
            names.push_back(name);
        }
    }
    return names;
}

// Relative paths are taken from the current folder. "." and ".." are removed in the text only, so
// "/data/rec/../a.ctr" becomes "/data/a.ctr" without symbolic links being followed.
std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    return std::filesystem::absolute(path, ec).lexically_normal().string();
}

// Builds the successful result: "/data/rec/a.ctr" gives the name "a.ctr" and the folder
// "/data/rec/". The list of paths starts with this one file, and FileDialog appends the others of
// a multiple choice. If the folder cannot be made current, the error is ignored and the result
// stays ok.
FileDialogResult Finish(const std::string& path, int filterIndex) {
    FileDialogResult r;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    r.ok = true;
    r.path = p.lexically_normal().string();
    r.name = p.filename().string();
    r.folder = sys::WithTrailingSeparator(p.parent_path().string());
    r.filterIndex = filterIndex;
    r.paths = {r.path};
    // As the Windows dialogs do, the chosen folder becomes the current folder.
    std::filesystem::current_path(r.folder, ec);
    return r;
}

// A worker's message box: the window's thread shows it when it next processes
// its messages; the worker waits for the answer, and gives up with the default
// when the program starts shutting down meanwhile (so that it can be stopped).
int AskWindowThread(const std::string& text, unsigned style, const std::string& caption) {
    // Holds the default before the request goes out, so it is what the worker returns if the
    // request is given up. The lambda refers to this function's locals, so RunOnWindowThread must
    // not return while the lambda can still run.
    int result = DefaultButton(style);
    if (!RunOnWindowThread([&result, &text, style, &caption] {
            result = ShowMessageBoxHere(text, style, caption);
        })) {
        std::fprintf(stderr, "[%s] %s\n", text::Cp932ToUtf8(caption).c_str(),
                     text::Cp932ToUtf8(text).c_str());
    }
    return result;
}

}  // namespace

namespace {

// Guards the running command's caption, which scopes and file dialogs may reach from different
// threads.
std::mutex commandCaptionLock;
// Returns a reference to the shared string, so callers must hold commandCaptionLock for as long as
// they use it.
std::string& CommandCaptionStore() {
    static std::string* caption = new std::string;
    return *caption;
}

// Returns a copy made while the lock is held; the caller can keep it after the command's scope has
// ended.
std::string RunningCommandCaption() {
    std::lock_guard<std::mutex> guard(commandCaptionLock);
    return CommandCaptionStore();
}

}  // namespace

// Scopes nest: each keeps the caption it replaced and puts it back when it ends. They must
// therefore end in the reverse order of their creation, as local variables do.
CommandCaptionScope::CommandCaptionScope(std::string caption) {
    std::lock_guard<std::mutex> guard(commandCaptionLock);
    previous_ = std::exchange(CommandCaptionStore(), std::move(caption));
}

CommandCaptionScope::~CommandCaptionScope() {
    std::lock_guard<std::mutex> guard(commandCaptionLock);
    CommandCaptionStore() = std::move(previous_);
}

// For example "Open wave (&O)...", followed by a tab and "Ctrl+O", is cut at the tab, loses "(&O)"
// to become "Open wave ...", and ends as "Open wave" once trailing dots and spaces are gone.
// Working byte by byte cannot damage Shift_JIS text, because the second byte of a character is at
// least 0x40, above all the characters looked for here.
std::string CommandCaption(std::string_view menuText) {
    std::string text(menuText.substr(0, menuText.find('\t')));
    // "Open wave (&O)...": the mnemonic in brackets goes whole.
    const size_t bracket = text.find("(&");
    // Only a mnemonic of exactly one byte in brackets is removed whole. In "(&Open)" the bracket
    // closes later, so the text stays and just the "&" is dropped below.
    if (bracket != std::string::npos && text.find(')', bracket) == bracket + 3)
        text.erase(bracket, 4);
    std::string caption;
    // "&Save && Quit" becomes "Save & Quit": a doubled mark skips its first half and keeps the
    // second, a single one is left out.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&')
            ++i;  // "&&" is "&"
        else if (text[i] == '&')
            continue;
        caption += text[i];
    }
    while (!caption.empty() && (caption.back() == ' ' || caption.back() == '.')) caption.pop_back();
    return caption;
}

// Applies to later boxes that pass no caption. An empty string is stored as it is and does not
// bring back the initial name.
void SetMessageBoxCaption(std::string_view caption) {
    CaptionStore() = std::string(caption);
}

// The default flag is a position in the button list, not an id. Style 0x103 (Yes/No/Cancel, second
// button) gives No. A position past the end is cut to the last button, so 0x204 (Yes/No, third
// button) gives No as well. If both flags are set, the third button wins.
int DefaultButton(unsigned style) {
    std::vector<int> buttons = ButtonsOf(style);
    size_t index = (style & kMbDefButton3) ? 2 : ((style & kMbDefButton2) ? 1 : 0);
    return buttons[std::min(index, buttons.size() - 1)];
}

// Before Qt has started there is no window thread to pass the question to, so it is handled on the
// calling thread. Afterwards a worker's question goes to the window thread, whether or not a
// responder is installed.
int MessageBox(std::string_view text, unsigned style, std::string_view caption) {
    std::string t(text);
    std::string c = caption.empty() ? CaptionStore() : std::string(caption);
    if (QtStarted() && !OnWindowThread()) {
        if (!ShuttingDown()) return AskWindowThread(t, style, c);
        // At shutdown nobody will serve the request: answer on this thread.
        if (InstalledResponder() == nullptr) {
            // With a responder installed the call goes on to ShowMessageBoxHere instead, where the
            // scripted branch returns without needing a window.
            std::fprintf(stderr, "[%s] %s\n", text::Cp932ToUtf8(c).c_str(),
                         text::Cp932ToUtf8(t).c_str());
            return DefaultButton(style);
        }
    }
    return ShowMessageBoxHere(t, style, c);
}

// Splits at the bars first and then pairs the parts up. "Text|*.txt;*.ctr|All|*.*||" yields six
// parts, the last two empty, and so two filters. An empty string yields one part, hence no pair
// and no filter.
std::vector<FileFilter> ParseFileFilter(std::string_view windowsFilter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The comparison includes the end position so that an empty part after a final bar is still
    // added; the closing "||" is recognised by that part.
    while (start <= windowsFilter.size()) {
        size_t bar = windowsFilter.find('|', start);
        if (bar == std::string_view::npos) bar = windowsFilter.size();
        parts.emplace_back(windowsFilter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    // A description left without a pattern part at the end is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) break;  // the closing "||"
        FileFilter f;
        f.description = parts[i];
        std::string_view patterns = parts[i + 1];
        size_t p = 0;
        // "*.txt; *.ctr" gives two patterns without the blank. Empty pieces are left out, so a
        // filter can end up with no patterns, and MatchesFileFilter then accepts no name.
        while (p <= patterns.size()) {
            size_t semi = patterns.find(';', p);
            if (semi == std::string_view::npos) semi = patterns.size();
            std::string pattern(patterns.substr(p, semi - p));
            while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
            while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
            if (!pattern.empty()) f.patterns.push_back(pattern);
            p = semi + 1;
        }
        filters.push_back(std::move(f));
    }
    return filters;
}

bool MatchesFileFilter(const FileFilter& filter, std::string_view name) {
    std::string n(name);
    for (const std::string& pattern : filter.patterns) {
        // "*.*" matches every name, also one without a dot, as on Windows.
        if (pattern == "*.*" || sys::WildcardMatch(pattern, n, true)) return true;
    }
    return false;
}

// Both routes start from the same folder and end in Finish on success. A cancelled dialog returns
// a default result with ok false and leaves the current folder alone.
FileDialogResult FileDialog(const FileDialogRequest& req) {
    std::string folder =
        req.initialFolder.empty()
            ? CurrentFolder()
            : sys::WithTrailingSeparator(sys::ToNativeSeparators(req.initialFolder));
    if (ScriptedResponder* responder = InstalledResponder()) {
        Question q;
        q.kind = req.open ? Question::Kind::kFileOpen : Question::Kind::kFileSave;
        q.caption = req.title.empty() ? RunningCommandCaption() : req.title;
        q.filter = req.filter;
        q.initialName = req.initialName;
        q.initialFolder = req.initialFolder;
        q.thread = std::this_thread::get_id();
        FileDialogResult result;
        std::optional<Answer> a = responder->Next();
        std::string chosen;
        // A path in the answer takes precedence over an index. A relative one is joined to the
        // starting folder: "a.ctr" with "/data/rec/" gives "/data/rec/a.ctr". The index counts
        // from 0 in the list ShownFiles returns; one past its end leaves nothing chosen, which
        // counts as a cancel.
        if (a && !a->path.empty()) {
            chosen = a->path[0] == '/' ? a->path : folder + a->path;
        } else if (a && a->matchIndex >= 0) {
            std::vector<std::string> shown = ShownFiles(req, folder);
            if (a->matchIndex < static_cast<int>(shown.size()))
                chosen = folder + shown[a->matchIndex];
        }
        // Does for a scripted answer what setDefaultSuffix does in the Qt dialog. The extension is
        // given without its dot: "a" with "ctr" is saved as "a.ctr".
        if (!chosen.empty() && !req.open && !req.defaultExt.empty() &&
            sys::SplitPath(chosen).ext.empty()) {
            chosen += "." + req.defaultExt;
        }
        // The other files of a choice of several; each must exist, as in a real dialog.
        std::vector<std::string> more;
        bool moreExist = true;
        if (a && req.open && req.multiple) {
            for (const std::string& p : a->morePaths) {
                more.push_back(p[0] == '/' ? p : folder + p);
                moreExist = moreExist && sys::IsRegularFile(more.back());
            }
        }
        // An open dialog accepts only existing files, and one missing file among several cancels
        // the whole choice. A save dialog may name a new file.
        if (!chosen.empty() && (!req.open || sys::IsRegularFile(chosen)) && moreExist) {
            // The filter index is 1 because ShownFiles works with the first filter only.
            result = Finish(chosen, 1);
            q.answer = result.path;
            for (const std::string& p : more) {
                result.paths.push_back(AbsolutePath(p));
                q.answer += " " + result.paths.back();
            }
        } else {
            // The record tells the three failures apart: the script cancelled, the script had no
            // answer left, or it chose a file that does not exist.
            q.answer = a ? "cancel" : "(none) cancel";
            if (!chosen.empty()) q.answer = "(no such file) cancel";
        }
        responder->Record(std::move(q));
        return result;
    }
    if (!HasInteractiveDisplay()) {
        std::fprintf(stderr, "[file dialog] %s: cancelled (no display)\n", req.filter.c_str());
        return {};
    }
    EnsureUi();
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(req.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(!req.open      ? QFileDialog::AnyFile
                       : req.multiple ? QFileDialog::ExistingFiles
                                      : QFileDialog::ExistingFile);
    const std::string title = req.title.empty() ? RunningCommandCaption() : req.title;
    dialog.setWindowTitle(title.empty()
                              ? (req.open ? QStringLiteral("Open") : QStringLiteral("Save As"))
                              : gdi::FromCp932(title));
    dialog.setDirectory(QFile::decodeName(folder.c_str()));
    QStringList filters;
    // A wildcard cannot be proposed as a file name, so it becomes an extra filter at the head of
    // the list. That moves the request's own filters up by one place, which is undone when the
    // chosen index is read back.
    bool wildcardName = req.initialName.find_first_of("*?") != std::string::npos;
    if (wildcardName) filters << QFile::decodeName(req.initialName.c_str());
    for (const FileFilter& f : ParseFileFilter(req.filter)) {
        QStringList patterns;
        for (const std::string& p : f.patterns) patterns << QString::fromStdString(p);
        // Qt expects a description with the patterns in brackets, separated by spaces, as in
        // "Label files (*.ctr *.txt)". Passing both strings to one arg call keeps a "%2" inside a
        // description from being replaced.
        filters << QStringLiteral("%1 (%2)").arg(gdi::FromCp932(f.description), patterns.join(' '));
    }
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!req.initialName.empty() && !wildcardName) {
        dialog.selectFile(QFile::decodeName(req.initialName.c_str()));
    }
    if (!req.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(req.defaultExt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // With a wildcard and two filters, the second filter stands at 2, drops to 1 and is reported
    // as 2. The wildcard itself, or a filter that is not found, goes below 0 and is raised to give
    // 1.
    int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (wildcardName) index -= 1;
    const QStringList files = dialog.selectedFiles();
    FileDialogResult result =
        Finish(QFile::encodeName(files.first()).toStdString(), std::max(index, 0) + 1);
    // Starts at 1 because Finish has already entered the first file.
    for (qsizetype i = 1; req.multiple && i < files.size(); ++i) {
        result.paths.push_back(AbsolutePath(QFile::encodeName(files[i]).toStdString()));
    }
    return result;
}

// Unlike FileDialog, this leaves the current folder unchanged. A scripted answer must name an
// existing folder, otherwise it counts as cancelled.
std::optional<std::string> BrowseForFolder(std::string_view title, std::string_view initialFolder) {
    std::string start = initialFolder.empty() ? CurrentFolder() : std::string(initialFolder);
    if (ScriptedResponder* responder = InstalledResponder()) {
        Question q;
        q.kind = Question::Kind::kFolder;
        q.caption = std::string(title);
        q.initialFolder = std::string(initialFolder);
        q.thread = std::this_thread::get_id();
        std::optional<Answer> a = responder->Next();
        std::optional<std::string> result;
        if (a && !a->path.empty()) {
            std::string chosen =
                a->path[0] == '/' ? a->path : sys::WithTrailingSeparator(start) + a->path;
            if (sys::IsDirectory(chosen)) result = chosen;
        }
        q.answer = result ? *result : std::string("cancel");
        responder->Record(std::move(q));
        return result;
    }
    if (!HasInteractiveDisplay()) {
        std::fprintf(stderr, "[folder dialog] %s: cancelled (no display)\n",
                     text::Cp932ToUtf8(title).c_str());
        return std::nullopt;
    }
    EnsureUi();
    QString chosen = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), gdi::FromCp932(title), QFile::decodeName(start.c_str()),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Qt reports a cancelled folder dialog as an empty string.
    if (chosen.isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen).toStdString();
}

// ---------------------------------------------------------------- modal dialogs

namespace {

// The Qt window behind a Dialog. It keeps a plain pointer to its owner, so Detach must run before
// the Dialog goes away; afterwards the window handles a reject by itself.
class DialogHost : public Host<QDialog> {
  public:
    DialogHost(Dialog* owner, QWidget* parent)
        : Host<QDialog>(owner, parent, false), dialog_(owner) {}
    void Detach() {
        Host<QDialog>::Detach();
        dialog_ = nullptr;
    }

  protected:
    // Escape and the close box ask the dialog as its Cancel button does.
    void reject() override {
        // OnCancel is virtual: an override that does not call EndDialog keeps the dialog open.
        // EndDialog closes the window through done, which does not lead back into reject.
        if (dialog_ != nullptr) {
            dialog_->OnCancel();
        } else {
            QDialog::reject();
        }
    }

  private:
    Dialog* dialog_;
};

}  // namespace

// Only stores the settings; no Qt object exists until DoModal.
Dialog::Dialog(std::string caption, int width, int height)
    : caption_(std::move(caption)), width_(width), height_(height) {}

Dialog::~Dialog() {
    DestroyDialogWindow();
}

// The order matters. The controls are members of the derived dialog and outlive the window, so
// their links to it are cut first. Then the host forgets its Dialog, so that deleting it cannot
// call back. Deleting the host also deletes the Qt widgets inside it. Once all this is done, a
// further call, such as the destructor's after DoModal, finds nothing left to do.
void Dialog::DestroyDialogWindow() {
    for (Window* child : impl_->children) child->impl()->parent = nullptr;
    impl_->children.clear();
    if (impl_->detachHost) impl_->detachHost();
    impl_->detachHost = nullptr;
    if (impl_->widget) delete impl_->widget.data();
}

// Runs the dialog once, from creating the window to destroying it. Values the caller wants must
// have been moved into variables by then, since the controls' widgets are gone on return. The
// result and the end flag are reset first because one object can be run repeatedly.
int Dialog::DoModal() {
    result_ = kIdCancel;
    ended_ = false;
    ScriptedResponder* responder = InstalledResponder();
    bool interactive = HasInteractiveDisplay();
    if (responder == nullptr && !interactive) {
        std::fprintf(stderr, "[dialog] %s: cancelled (no display)\n",
                     text::Cp932ToUtf8(caption_).c_str());
        return kIdCancel;
    }
    EnsureUi();
    QWidget* owner = nullptr;
    if (Application* app = GetApp(); app != nullptr && app->MainFrame() != nullptr) {
        owner = app->MainFrame()->impl()->widget;
    }
    auto* host = new DialogHost(this, owner);
    // The guarded pointer turns the call into nothing if Qt has already deleted the host, for
    // example together with its owner window.
    impl_->detachHost = [h = QPointer<DialogHost>(host)] {
        if (h) h->Detach();
    };
    // The host is attached before the controls are created because they need it as their parent,
    // and the controls must exist before OnInitDialog fills them.
    AttachWidget(this, host, nullptr, 0);
    host->setWindowTitle(gdi::FromCp932(caption_));
    host->resize(width_, height_);
    CreateControls();
    OnInitDialog();

    // The scripted route never shows the host. It fills in the controls and then calls the
    // handlers a user's click would reach, so the dialog's own logic runs as usual.
    if (responder != nullptr) {
        Question q;
        q.kind = Question::Kind::kDialog;
        q.caption = caption_;
        q.thread = std::this_thread::get_id();
        std::optional<Answer> a = responder->Next();
        if (a) {
            // The kind of control decides how the text is read: "1" checks a button and anything
            // else unchecks it, a drop-down list takes an index, other controls take the text
            // itself. An id without a control is skipped.
            for (const auto& [id, value] : a->fields) {
                Window* control = GetDlgItem(id);
                if (auto* button = dynamic_cast<Button*>(control)) {
                    button->SetCheck(value == "1" ? 1 : 0);
                } else if (auto* combo = dynamic_cast<ComboBox*>(control)) {
                    combo->SetCurSel(std::atoi(value.c_str()));
                } else if (control != nullptr) {
                    control->SetWindowText(value);
                }
            }
            // An answer that names no button (0) is treated as a cancel; an id other than OK or
            // Cancel is sent on as a click on that button.
            int button = a->cancel ? kIdCancel : a->button;
            if (button == kIdOk) {
                OnOK();
            } else if (button == kIdCancel || button == 0) {
                OnCancel();
            } else {
                OnCommand(button, kBnClicked);
            }
        } else {
            OnCancel();
        }
        if (!ended_) EndDialog(kIdCancel);  // the dialog stayed open: close it
        q.answer = (a ? "" : "(none) ") + ButtonName(result_);
        responder->Record(std::move(q));
    } else {
        // OnInitDialog may already have ended the dialog. Running the host then would wait for an
        // end that has already been signalled.
        if (!ended_) host->exec();
    }
    DestroyDialogWindow();
    return result_;
}

// The result is stored before the window closes, and DoModal returns it rather than Qt's own
// value. While the host is not visible, as in OnInitDialog or a scripted run, only the flag is set
// and DoModal acts on it.
void Dialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    if (auto* host = qobject_cast<QDialog*>(impl_->widget.data());
        host != nullptr && host->isVisible()) {
        host->done(result);
    }
}

// DoDataExchange is one list of fields used for both directions: true reads the controls into the
// variables, false writes the variables to the controls.
bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return true;
}

// An override that does not call this one must call UpdateData(false) itself, or the controls
// start without the variables' values.
bool Dialog::OnInitDialog() {
    return UpdateData(false);
}

// The values are read before the dialog ends, while the controls still exist.
void Dialog::OnOK() {
    if (UpdateData(true)) EndDialog(kIdOk);
}

// Skips UpdateData, so the variables keep the values they had.
void Dialog::OnCancel() {
    EndDialog(kIdCancel);
}

// Goes through the virtual OnOK and OnCancel, so overrides also take effect for button clicks.
// Other commands are left to the base class.
bool Dialog::OnCommand(int id, int code) {
    if (code == kBnClicked && id == kIdOk) {
        OnOK();
        return true;
    }
    if (code == kBnClicked && id == kIdCancel) {
        OnCancel();
        return true;
    }
    return Window::OnCommand(id, code);
}

// Without such a control the variable is left unchanged in both directions.
void DataExchange::Text(int id, std::string& value) {
    Window* control = dialog_.GetDlgItem(id);
    if (control == nullptr) return;
    if (saveAndValidate) {
        value = control->GetWindowText();
    } else {
        control->SetWindowText(value);
    }
}

// Goes through the string version. When saving, that call replaces the prepared text with the
// control's; if the control is missing, the text still holds the old number and the value comes
// back unchanged.
void DataExchange::Text(int id, int& value) {
    std::string text = std::to_string(value);
    Text(id, text);
    if (saveAndValidate) value = std::atoi(text.c_str());
}

void DataExchange::Text(int id, double& value) {
    char buffer[64];
    // "%g" writes at most six significant digits, so 0.12345678 is shown as 0.123457, and saving
    // stores the number the text shows. The longest output, such as "-1.23457e+308", fits the
    // buffer easily.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    std::string text = buffer;
    Text(id, text);
    if (saveAndValidate) value = std::strtod(text.c_str(), nullptr);
}

// The cast gives null both for a missing control and for one of another kind; in either case
// nothing is moved.
void DataExchange::Check(int id, int& value) {
    auto* button = dynamic_cast<Button*>(dialog_.GetDlgItem(id));
    if (button == nullptr) return;
    if (saveAndValidate) {
        value = button->GetCheck();
    } else {
        button->SetCheck(value);
    }
}

// Works like Check, with the position in the list as the value and not the entry's text.
void DataExchange::CurSel(int id, int& value) {
    auto* combo = dynamic_cast<ComboBox*>(dialog_.GetDlgItem(id));
    if (combo == nullptr) return;
    if (saveAndValidate) {
        value = combo->GetCurSel();
    } else {
        combo->SetCurSel(value);
    }
}

}  // namespace kelvora::ui
