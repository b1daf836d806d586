// The scripted responder: answers message boxes and dialogs in order, instead of
// a person, and records what each of them asked. Tests install one; a
// KELVORA_UI_SCRIPT run installs one fed from its "answer" lines.
//
//   ui::ScriptedResponder responder;
//   responder.AnswerButton(ui::kIdNo);                 // the next message box
//   responder.AnswerFile("/tmp/in/a.txt");             // the next file dialog
//   ui::InstallResponder(&responder);
//   RunTheCommand();
//   ui::InstallResponder(nullptr);
//   EXPECT_EQ(responder.Questions()[0].text, "Do you want to save the label file? a.ctr");
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvora::ui {

// One thing the program asked.
struct Question {
    enum class Kind { kMessageBox, kFileOpen, kFileSave, kFolder, kDialog };
    Kind kind = Kind::kMessageBox;
    std::string caption;  // Shift_JIS
    std::string text;     // message box text (Shift_JIS)
    unsigned style = 0;   // message box style
    std::string filter;   // file dialogs: the Windows filter string
    std::string initialName;
    std::string initialFolder;
    std::string answer;      // what was answered: "yes", "cancel", a path, ...
    std::thread::id thread;  // the thread that showed it
};

// One answer, taken by the next question whatever its kind; an answer that does
// not fit the question gives the question's default.
struct Answer {
    int button = 0;    // kIdOk, kIdYes, ... (0: none)
    std::string path;  // file or folder, relative to the dialog's folder; "": none
    std::vector<std::string> morePaths;  // a dialog that allows several files: the others
    int matchIndex = -1;                 // file dialogs: the n-th file the dialog's filter shows
    std::map<int, std::string> fields;   // dialogs: control id -> text ("1"/"0" for check boxes)
    bool cancel = false;
};

class ScriptedResponder {
  public:
    void AnswerButton(int button);
    void AnswerFile(std::string path);
    // Several files for a dialog that allows them (one that does not takes the first).
    void AnswerFiles(std::vector<std::string> paths);
    void AnswerFileMatch(int index);
    void AnswerFolder(std::string path);
    void AnswerDialog(int button, std::map<int, std::string> fields = {});
    void AnswerCancel();
    void Add(Answer answer);

    // What was asked so far, in order.
    std::vector<Question> Questions() const;
    // Answers not yet taken.
    size_t Pending() const;

    // Called with every question as it is recorded (the script runner logs them).
    void SetRecordHook(std::function<void(const Question&)> hook);

    // For the layer: the next answer (nullopt when none is left) and the record.
    std::optional<Answer> Next();
    void Record(Question question);

  private:
    mutable std::mutex lock_;
    std::function<void(const Question&)> hook_;
    std::deque<Answer> answers_;
    std::vector<Question> asked_;
};

// Installs the responder that answers from now on (nullptr: nobody).
void InstallResponder(ScriptedResponder* responder);
ScriptedResponder* InstalledResponder();

}  // namespace kelvora::ui
