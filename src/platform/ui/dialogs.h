// Dialogs: message boxes, file-open and file-save dialogs with Windows filter
// strings, a folder picker, and modal dialogs built in code with data exchange.
// Each of them first asks the installed scripted responder (responder.h), so
// that tests and KELVORA_UI_SCRIPT runs answer them; without a responder and
// without a display a message box prints its text to standard error and returns
// its default button, and the other dialogs are cancelled. A message box asked
// for from a worker thread is shown by the window's thread.
//
//   if (ui::MessageBox("Do you want to save the label file? a.ctr", ui::kMbYesNoCancel) ==
//   ui::kIdYes) ... ui::FileDialogRequest req; req.filter = "Label files|*.ctr;*.txt|All|*.*||";
//   req.initialName = "rec1*.ctr";  req.initialFolder = "/data/rec/";
//   ui::FileDialogResult r = ui::FileDialog(req);   // the chosen folder becomes the current one
//   if (r.ok) OpenLabel(r.path);
//
//   class AboutBox : public ui::Dialog {
//   public:
//       AboutBox() : Dialog("Kelvora - version 4", 300, 200) {}
//       void CreateControls() override { ok.Create(this, ui::kIdOk, "OK",
//       ui::ButtonKind::kDefaultPush, 0, {110, 160, 190, 185}); } ui::Button ok;
//   };
//   AboutBox().DoModal();
//
// Texts are Shift_JIS; paths are the file system's own bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window.h"

namespace kelvora::ui {

// Message box styles and results.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbOkCancel = 0x1;
constexpr unsigned kMbYesNoCancel = 0x3;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr unsigned kMbIconWarning = 0x30;
constexpr unsigned kMbIconInformation = 0x40;
constexpr unsigned kMbDefButton2 = 0x100;
constexpr unsigned kMbDefButton3 = 0x200;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Shows a message box and returns the button chosen (kId*). An empty caption
// takes the program's name (SetMessageBoxCaption).
int MessageBox(std::string_view text, unsigned style = kMbOk, std::string_view caption = {});
void SetMessageBoxCaption(std::string_view caption);
// The button a message box of this style returns when nobody answers it.
int DefaultButton(unsigned style);

// A filter "Text|*.txt;*.ctr|All|*.*||" as pairs of description and patterns.
struct FileFilter {
    std::string description;
    std::vector<std::string> patterns;  // "*.txt", "*.ctr"
};
std::vector<FileFilter> ParseFileFilter(std::string_view windowsFilter);
// True when the name matches one of the patterns, without regard to case.
bool MatchesFileFilter(const FileFilter& filter, std::string_view name);

// While a command runs, the file dialogs it opens without a title of their
// own carry its name (the frame sets it around each command it routes).
class CommandCaptionScope {
  public:
    explicit CommandCaptionScope(std::string caption);
    ~CommandCaptionScope();
    CommandCaptionScope(const CommandCaptionScope&) = delete;
    CommandCaptionScope& operator=(const CommandCaptionScope&) = delete;

  private:
    std::string previous_;
};
// The name of a menu entry or tool-bar button as a caption: the text before
// a tab, without its mnemonic ("(&O)", "&") and without a trailing "...".
std::string CommandCaption(std::string_view menuText);

struct FileDialogRequest {
    bool open = true;           // false: a save dialog
    std::string filter;         // Windows form, may be empty (all files)
    std::string initialName;    // may hold a wildcard ("rec1*.ctr"), which then filters the list
    std::string initialFolder;  // empty: the current folder
    std::string defaultExt;     // added to a typed name without extension (save)
    std::string title;          // empty: the running command's name, else "Open" or "Save As"
    bool multiple = false;      // open: the user may choose several files
};
struct FileDialogResult {
    bool ok = false;
    std::string path;     // full path
    std::string folder;   // with a trailing "/"
    std::string name;     // file name
    int filterIndex = 1;  // 1-based index of the filter in use
    // Every file chosen, in order (path is the first); one entry unless the
    // request allowed several.
    std::vector<std::string> paths;
};
// Runs a file dialog; when a file is chosen its folder becomes the current folder.
FileDialogResult FileDialog(const FileDialogRequest& request);

// A file-open dialog on `filter`, starting in `folder` (empty: the current
// one) with `name` proposed (a wildcard filters the list).
inline FileDialogResult OpenFileDialog(std::string_view filter, std::string_view folder = {},
                                       std::string_view name = {}) {
    FileDialogRequest request;
    request.filter = filter;
    request.initialFolder = folder;
    request.initialName = name;
    return FileDialog(request);
}

// Asks for a folder; nullopt when cancelled.
std::optional<std::string> BrowseForFolder(std::string_view title, std::string_view initialFolder);

class Dialog;

// Moves values between a dialog's controls and the program's variables.
class DataExchange {
  public:
    DataExchange(Dialog& dialog, bool saveAndValidate)
        : dialog_(dialog), saveAndValidate(saveAndValidate) {}
    void Text(int id, std::string& value);
    void Text(int id, int& value);     // the integer prefix of the text, 0 without one
    void Text(int id, double& value);  // read and written in the C locale
    void Check(int id, int& value);
    void CurSel(int id, int& value);  // drop-down list index

  private:
    Dialog& dialog_;

  public:
    const bool saveAndValidate;
};

// A modal dialog built in code. DoModal creates the window, calls
// CreateControls and OnInitDialog, runs until EndDialog and destroys the window
// again; the control members can be created anew by the next DoModal.
class Dialog : public Window {
  public:
    Dialog(std::string caption, int width, int height);
    ~Dialog() override;

    int DoModal();
    void EndDialog(int result);
    bool UpdateData(bool saveAndValidate = true);
    const std::string& Caption() const { return caption_; }

    virtual void CreateControls() {}
    virtual bool OnInitDialog();  // default: UpdateData(false)
    virtual void OnOK();          // default: UpdateData(true), EndDialog(kIdOk)
    virtual void OnCancel();      // default: EndDialog(kIdCancel)
    virtual void DoDataExchange(DataExchange& /*dx*/) {}
    bool OnCommand(int id, int code) override;

  private:
    void DestroyDialogWindow();
    std::string caption_;
    int width_;
    int height_;
    int result_ = kIdCancel;
    bool ended_ = false;
};

}  // namespace kelvora::ui
