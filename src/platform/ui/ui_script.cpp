/*
 * Drives the program's user interface from a text script. The text is parsed into steps, which
 * feed answers, commands, synthetic input events and waits to the main frame and its view; a
 * failed step is logged and the run goes on. Control passes through ScriptRun::Continue on the Qt
 * event loop: it runs steps in a row until one has to wait, and the wait calls it again. The run's
 * own responder answers the program's questions, so an answer has to be queued before the step
 * that raises its question. Script text is UTF-8, while the status line and control texts are
 * Shift_JIS and are converted for comparing and dumping.
 */
#include "platform/ui/ui_script.h"

#include <QApplication>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QStatusBar>
#include <QTabletEvent>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/responder.h"

namespace kelvora::ui {
namespace {

// A static inside a function is built at first use, whoever asks first. While no check is set, the
// program counts as idle and wait-idle passes at once.
std::function<bool()>& BusyCheck() {
    static std::function<bool()> check;
    return check;
}

// While this check returns true, steps that act on the program are held back; without a check
// nothing is held.
std::function<bool()>& JobCheck() {
    static std::function<bool()> check;
    return check;
}

// The longest a step waits for a job to end.
constexpr auto kJobWaitLimit = std::chrono::minutes(10);

struct Step {
    // Counted from 1 over the lines of the script, blank and comment lines included; the log names
    // steps by it.
    int line = 0;
    std::vector<std::string> words;  // the line split at blanks ("..." keeps blanks)
    // Raw text, with quotes and inner blanks kept, which "type" needs.
    std::string rest;                // everything after the first word
};

// Lines that are blank or start with # give no step but are counted: after two comment lines the
// first step has number 3. A step always has at least one word, so later code may read words[0]
// unchecked.
std::vector<Step> ParseScript(const std::string& text) {
    std::vector<Step> steps;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline removes only the \n; the \r of a script with Windows line ends would otherwise
        // stick to the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        Step s;
        s.line = number;
        s.words = sys::SplitCommandLine(line.substr(first));
        size_t space = line.find_first_of(" \t", first);
        if (space != std::string::npos) s.rest = line.substr(line.find_first_not_of(" \t", space));
        if (!s.words.empty()) steps.push_back(std::move(s));
    }
    return steps;
}

// The one path of "answer file PATH" / "answer folder PATH": everything after
// the second word, so that a path may hold blanks; a path in "..." is taken
// as split (the quotes dropped).
std::string OnePath(const Step& s) {
    if (s.words.size() < 3) return {};
    // rest still begins with the kind word. For "file /tmp/my a.txt" start goes from 4, the blank,
    // to 5, and the result is "/tmp/my a.txt"; blanks at the end are cut off.
    size_t start = s.rest.find_first_of(" \t");
    if (start != std::string::npos) start = s.rest.find_first_not_of(" \t", start);
    if (start == std::string::npos || s.rest[start] == '"') return s.words[2];
    size_t end = s.rest.find_last_not_of(" \t");
    return s.rest.substr(start, end + 1 - start);
}

// There is no default case, so that a compiler can warn when a new kind has no word here.
const char* KindName(Question::Kind k) {
    switch (k) {
        case Question::Kind::kMessageBox:
            return "messagebox";
        case Question::Kind::kFileOpen:
            return "fileopen";
        case Question::Kind::kFileSave:
            return "filesave";
        case Question::Kind::kFolder:
            return "folder";
        case Question::Kind::kDialog:
            return "dialog";
    }
    return "?";
}

// A word that is neither a known name nor a number becomes 0. The plain "answer" step rejects that
// as unknown, while "answer dialog" passes it on as no button.
int ButtonOf(const std::string& word) {
    if (word == "yes") return kIdYes;
    if (word == "no") return kIdNo;
    if (word == "ok") return kIdOk;
    if (word == "cancel") return kIdCancel;
    return std::atoi(word.c_str());
}

// Takes modifiers off the front one by one, in any letter case, until the key's name is left; that
// name is matched exactly. "Ctrl+Shift+a" goes through "Shift+a" to "a" with both modifiers set.
// When it returns false, key and text hold nothing usable.
bool ParseKey(const std::string& spec, Qt::Key& key, Qt::KeyboardModifiers& mods, QString& text) {
    std::string name = spec;
    mods = Qt::NoModifier;
    for (;;) {
        size_t plus = name.find('+');
        // A + at the very end is not a separator: it stays in the name, which then matches no key.
        if (plus == std::string::npos || plus + 1 >= name.size()) break;
        std::string m = name.substr(0, plus);
        for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (m == "ctrl")
            mods |= Qt::ControlModifier;
        else if (m == "shift")
            mods |= Qt::ShiftModifier;
        else if (m == "alt")
            mods |= Qt::AltModifier;
        else
            return false;
        name = name.substr(plus + 1);
    }
    struct Named {
        const char* name;
        Qt::Key key;
        const char* text;
    } named[] = {{"Enter", Qt::Key_Return, "\r"}, {"Return", Qt::Key_Return, "\r"},
                 {"Tab", Qt::Key_Tab, "\t"},      {"Escape", Qt::Key_Escape, "\x1b"},
                 {"Esc", Qt::Key_Escape, "\x1b"}, {"Space", Qt::Key_Space, " "},
                 {"Up", Qt::Key_Up, ""},          {"Down", Qt::Key_Down, ""},
                 {"Left", Qt::Key_Left, ""},      {"Right", Qt::Key_Right, ""},
                 {"Delete", Qt::Key_Delete, ""},  {"Backspace", Qt::Key_Backspace, "\b"},
                 {"Home", Qt::Key_Home, ""},      {"End", Qt::Key_End, ""},
                 {"PageUp", Qt::Key_PageUp, ""},  {"PageDown", Qt::Key_PageDown, ""},
                 {"Slash", Qt::Key_Slash, "/"}};
    for (const Named& n : named) {
        if (name == n.name) {
            key = n.key;
            // With Ctrl held the event carries no text, so a control that inserts the text of key
            // events gets nothing to insert.
            text = (mods & Qt::ControlModifier) ? QString() : QString::fromLatin1(n.text);
            return true;
        }
    }
    // A lone "F" is too short for this branch and ends up as the letter below. "F5" gives
    // Qt::Key_F1 + 4; numbers outside 1 to 24 are refused.
    if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        int f = std::atoi(name.c_str() + 1);
        if (f < 1 || f > 24) return false;
        key = static_cast<Qt::Key>(Qt::Key_F1 + f - 1);
        text.clear();
        return true;
    }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        char c = name[0];
        // Qt's codes for letters and digits are the ASCII codes of the upper-case forms, so "a"
        // and "A" give the same key. Only Shift decides the text: "A" types a, "Shift+a" types A.
        key = static_cast<Qt::Key>(std::toupper(static_cast<unsigned char>(c)));
        bool shift = (mods & Qt::ShiftModifier) != 0;
        char typed = shift ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                           : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        text = (mods & Qt::ControlModifier) ? QString() : QString(QChar(typed));
        return true;
    }
    if (name == "/") {
        key = Qt::Key_Slash;
        text = QStringLiteral("/");
        return true;
    }
    return false;
}

// One run of one script. It owns the steps, the log file and the responder. Its timers capture a
// bare this, so the object has to live until the last step is over.
class ScriptRun {
  public:
    ScriptRun(std::vector<Step> steps, std::string base, const std::string& logPath,
              std::function<FrameWindow*()> frame)
        : steps_(std::move(steps)), base_(std::move(base)), frame_(std::move(frame)) {
        // If the file cannot be opened, log_ stays null and Log drops its lines; the script still
        // runs.
        if (!logPath.empty()) log_ = std::fopen(logPath.c_str(), "w");
        responder_.SetRecordHook([this](const Question& q) { LogQuestion(q); });
    }
    ~ScriptRun() {
        if (log_ != nullptr) std::fclose(log_);
    }

    // Only schedules the first step: the zero timer fires when the event loop next turns, so done
    // is never called before Start has returned. The responder found here is remembered for
    // Uninstall.
    void Start(std::function<void(bool)> done) {
        done_ = std::move(done);
        previous_ = InstalledResponder();
        InstallResponder(&responder_);
        QTimer::singleShot(0, qApp, [this] { Continue(); });
    }
    void Uninstall() {
        // Puts the earlier responder back only while this one is still installed; one that
        // somebody else installed in the meantime stays.
        if (InstalledResponder() == &responder_) InstallResponder(previous_);
    }
    bool ok() const { return ok_; }

  private:
    void Log(const std::string& line) {
        if (log_ == nullptr) return;
        std::fprintf(log_, "%s\n", line.c_str());
        // Flushed line by line, so that the log is complete up to the last step even if the
        // program dies in the next one.
        std::fflush(log_);
    }
    // Called through the record hook, on the thread that records the question. Caption and message
    // text are converted from Shift_JIS; the other strings are written as they come.
    void LogQuestion(const Question& q) {
        std::string line = std::string("asked ") + KindName(q.kind) + " caption=\"" +
                           text::Cp932ToUtf8(q.caption) + "\"";
        if (q.kind == Question::Kind::kMessageBox)
            line += " text=\"" + text::Cp932ToUtf8(q.text) + "\"";
        if (!q.filter.empty()) line += " filter=\"" + q.filter + "\"";
        if (!q.initialName.empty()) line += " name=\"" + q.initialName + "\"";
        if (!q.initialFolder.empty()) line += " folder=\"" + q.initialFolder + "\"";
        line += " answer=\"" + q.answer + "\"";
        Log(line);
    }
    // Marks the whole run as failed, since ok_ is never set back to true, but does not stop it:
    // the callers go on with the next step.
    void Fail(const Step& s, const std::string& why) {
        ok_ = false;
        Log("step " + std::to_string(s.line) + " FAILED: " + why);
    }
    // The base folder is joined on without a separator, so it has to end in one: "/tmp/in/" and
    // "a.png" give "/tmp/in/a.png". An absolute path is left alone.
    std::string Resolve(const std::string& path) const {
        return !path.empty() && path[0] == '/' ? path : base_ + path;
    }
    // The widget whose coordinates the mouse, wheel, pen and pinch steps use: the view's, or the
    // frame's own when it has no view. Null when there is no frame.
    QWidget* ViewWidget() {
        FrameWindow* frame = frame_();
        if (frame == nullptr) return nullptr;
        if (frame->View() != nullptr) return frame->View()->impl()->widget;
        return frame->impl()->widget;
    }

    // Whether a step waits while a job runs: all but pictures, answers and waits.
    static bool WaitsForJob(const Step& s) {
        const std::string& verb = s.words[0];
        // rfind at position 0 is a prefix test, so "wait" and the verbs that begin with it are
        // covered together.
        return verb != "png" && verb != "answer" && verb.rfind("wait", 0) != 0;
    }

    // True (and Continue called again later) while the step has to wait for a job.
    bool WaitingForJob(const Step& s) {
        const std::function<bool()>& job = JobCheck();
        if (!WaitsForJob(s) || !job || !job()) {
            jobWaitStarted_ = false;
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        // The deadline is fixed at the first check of a step; the checks that follow every 20 ms
        // keep it, so the limit covers the whole wait.
        if (!jobWaitStarted_) {
            jobWaitStarted_ = true;
            jobWaitDeadline_ = now + kJobWaitLimit;
        }
        if (now >= jobWaitDeadline_) {
            // After the limit the failure is logged and the step runs all the same. Clearing the
            // flag gives the next step a full limit of its own.
            Fail(s, "timed out waiting for the running job to end");
            jobWaitStarted_ = false;
            return false;
        }
        QTimer::singleShot(20, qApp, [this] { Continue(); });
        return true;
    }

    // Runs steps until one has to wait; the wait calls Continue again.
    void Continue() {
        while (index_ < steps_.size()) {
            // Checked before index_ moves, so the timer comes back to this same step.
            if (WaitingForJob(steps_[index_])) return;
            // The index moves on before the step runs, because a wait may call Continue from
            // inside RunStep and must then find the next step, not itself.
            const Step& s = steps_[index_++];
            // A wait that is met at once has already run the remaining steps in a nested Continue.
            // Going on here would log "done" and call done_ a second time.
            if (!RunStep(s)) return;  // waiting
        }
        Log(ok_ ? "done" : "done with failures");
        if (done_) done_(ok_);
    }

    // Returns false when the step continues later.
    bool RunStep(const Step& s) {
        const std::string& verb = s.words[0];
        // A missing word reads as an empty string, and a missing or non-numeric number as 0, so
        // short lines need no checks of their own.
        auto arg = [&](size_t i) { return i < s.words.size() ? s.words[i] : std::string(); };
        auto num = [&](size_t i) { return std::atoi(arg(i).c_str()); };
        if (verb == "answer") {
            std::string what = arg(1);
            if (what == "file" || what == "folder") {
                responder_.AnswerFile(OnePath(s));
            } else if (what == "files") {
                // The word "files" itself matched, so there are at least two words and begin() + 2
                // is at most the end; with no paths an empty list is queued.
                responder_.AnswerFiles(
                    std::vector<std::string>(s.words.begin() + 2, s.words.end()));
            } else if (what == "file-match") {
                responder_.AnswerFileMatch(num(2));
            } else if (what == "dialog") {
                std::map<int, std::string> fields;
                // "answer dialog ok 1001=a=b 1002=1" gives field 1001 the text "a=b" and field
                // 1002 the text "1": the split is at the first =, and words without one are
                // skipped.
                for (size_t i = 3; i < s.words.size(); ++i) {
                    size_t eq = s.words[i].find('=');
                    if (eq == std::string::npos) continue;
                    fields[std::atoi(s.words[i].substr(0, eq).c_str())] =
                        text::Utf8ToCp932(s.words[i].substr(eq + 1));
                }
                responder_.AnswerDialog(ButtonOf(arg(2)), std::move(fields));
            } else if (what == "cancel") {
                // Tested before ButtonOf, which would turn the same word into the button kIdCancel
                // instead of a cancel answer.
                responder_.AnswerCancel();
            } else if (ButtonOf(what) > 0) {
                responder_.AnswerButton(ButtonOf(what));
            } else {
                Fail(s, "unknown answer");
            }
            return true;
        }
        FrameWindow* frame = frame_();
        if (verb == "command") {
            // A command nobody handles is noted in the log but does not make the run fail.
            if (frame == nullptr || !frame->RouteCommand(num(1))) {
                Log("step " + std::to_string(s.line) + ": command " + arg(1) + " not handled");
            }
            return true;
        }
        if (verb == "key") {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            QString text;
            if (!ParseKey(arg(1), key, mods, text)) {
                Fail(s, "unknown key " + arg(1));
                return true;
            }
            SendKey(key, mods, text);
            return true;
        }
        if (verb == "type") {
            // Taken from rest rather than the split words, so that blanks count: "type a  b" sends
            // four keys.
            QString text = QString::fromUtf8(s.rest.c_str());
            for (qsizetype i = 0; i < text.size();) {
                // A character outside the Basic Multilingual Plane is one key.
                const QChar c = text[i];
                const qsizetype units =
                    c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                               : 1;
                Qt::Key key = Qt::Key_unknown;
                // Only ASCII letters and digits share their code with a Qt key. Other characters
                // go out as an unknown key, and the event's text alone carries them.
                if (c.unicode() < 0x80 && c.isLetterOrNumber()) {
                    key = static_cast<Qt::Key>(c.toUpper().unicode());
                } else if (c == QLatin1Char(' ')) {
                    key = Qt::Key_Space;
                }
                // "aB" is sent as key A with text "a", then key B with Shift and text "B". A
                // surrogate pair goes as one text of two units, and i then skips both.
                SendKey(key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, text.mid(i, units));
                i += units;
            }
            return true;
        }
        if (verb == "compose" || verb == "commit") {
            // "compose" replaces the pre-edit text and commits nothing; "commit" sends the final
            // text with an empty pre-edit, which ends the composition.
            const QString text = QString::fromUtf8(s.rest.c_str());
            SendInputMethod(verb == "compose" ? text : QString(),
                            verb == "commit" ? text : QString());
            return true;
        }
        if (verb == "click" || verb == "dblclick") {
            Qt::MouseButton button = arg(3) == "right" ? Qt::RightButton : Qt::LeftButton;
            Mouse(QEvent::MouseButtonPress, num(1), num(2), button, button);
            Mouse(QEvent::MouseButtonRelease, num(1), num(2), button, Qt::NoButton);
            // The second press of a double click is a MouseButtonDblClick event, so the order is
            // press, release, double click, release. The view sees an ordinary click first.
            if (verb == "dblclick") {
                Mouse(QEvent::MouseButtonDblClick, num(1), num(2), button, button);
                Mouse(QEvent::MouseButtonRelease, num(1), num(2), button, Qt::NoButton);
            }
            return true;
        }
        if (verb == "drag") {
            int x0 = num(1), y0 = num(2), x1 = num(3), y1 = num(4);
            Mouse(QEvent::MouseButtonPress, x0, y0, Qt::LeftButton, Qt::LeftButton);
            constexpr int kSteps = 8;
            // Multiplying before dividing keeps the rounding from adding up: from 10 to 15 the
            // eight moves give 10, 11, 11, 12, 13, 13, 14, 15, and the last one lands exactly on
            // the end point.
            for (int i = 1; i <= kSteps; ++i) {
                Mouse(QEvent::MouseMove, x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps,
                      Qt::NoButton, Qt::LeftButton);
            }
            Mouse(QEvent::MouseButtonRelease, x1, y1, Qt::LeftButton, Qt::NoButton);
            return true;
        }
        if (verb == "wheel") {
            Wheel(num(1), num(2), num(3));
            return true;
        }
        if (verb == "pen") {
            Pen(num(1), num(2));
            return true;
        }
        if (verb == "pinch") {
            // Script numbers are whole, so the zoom is given in thousandths: 250 means 0.25.
            Pinch(num(1), num(2), num(3) / 1000.0);
            return true;
        }
        if (verb == "wait") {
            // A negative time counts as 0. Even then the next step comes through the event loop,
            // so events already pending get their turn.
            QTimer::singleShot(std::max(num(1), 0), qApp, [this] { Continue(); });
            return false;
        }
        if (verb == "wait-title" || verb == "wait-text" || verb == "wait-status") {
            const Watched watched = verb == "wait-title"  ? Watched::kTitle
                                    : verb == "wait-text" ? Watched::kControl
                                                          : Watched::kStatus;
            // "wait-text 1001 Ready 2000" has the control id before the text, so the text is word
            // 2 and the timeout word 3; the other two verbs have them at 1 and 2. Without a
            // timeout the wait lasts 5000 ms.
            const size_t first = watched == Watched::kControl ? 2 : 1;  // TEXT's word
            int id = watched == Watched::kControl ? num(1) : 0;
            std::string want = arg(first);
            int timeout = s.words.size() > first + 1 ? num(first + 1) : 5000;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
            Poll(s, watched, id, want, deadline);
            return false;
        }
        if (verb == "wait-file") {
            int timeout = s.words.size() > 2 ? num(2) : 5000;
            PollFile(s, Resolve(arg(1)),
                     std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout));
            return false;
        }
        if (verb == "wait-idle") {
            int timeout = s.words.size() > 1 ? num(1) : 30000;
            PollIdle(s, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout));
            return false;
        }
        if (verb == "dump") {
            if (!Dump(Resolve(arg(1)))) Fail(s, "cannot write " + arg(1));
            return true;
        }
        if (verb == "png") {
            // grab() draws the frame and its children without the border of the window system. As
            // "png" is not held back by a job, it can show one in progress.
            QWidget* top = frame != nullptr ? frame->impl()->widget.data() : nullptr;
            if (top == nullptr ||
                !top->grab().save(QString::fromStdString(Resolve(arg(1))), "PNG")) {
                Fail(s, "cannot save " + arg(1));
            }
            return true;
        }
        if (verb == "close") {
            if (frame != nullptr) frame->Close();
            return true;
        }
        Fail(s, "unknown step " + verb);
        return true;
    }

    // The text a wait step watches.
    enum class Watched { kTitle, kControl, kStatus };
    // Looks once, then again every 50 ms until the text contains want or the deadline has passed.
    // Both ends call Continue, so a timeout is logged and the script goes on.
    void Poll(const Step& s, Watched watched, int id, const std::string& want,
              std::chrono::steady_clock::time_point deadline) {
        FrameWindow* frame = frame_();
        std::string have;
        if (frame != nullptr) {
            if (watched == Watched::kTitle) {
                // The title comes as UTF-8. It is brought to Shift_JIS like the other two sources,
                // so that the one conversion below fits them all.
                have = text::Utf8ToCp932(frame->GetWindowText());
            } else if (watched == Watched::kStatus) {
                have = frame->StatusText(kPaneMessage);
            } else if (frame->View() != nullptr) {
                if (Window* control = frame->View()->GetDlgItem(id))
                    have = control->GetWindowText();
            }
        }
        // A part of the text is enough. An empty want is found in any text and ends the wait at
        // once.
        if (text::Cp932ToUtf8(have).find(want) != std::string::npos) {
            Continue();
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            Fail(s, "timed out waiting for \"" + want + "\" (have \"" + text::Cp932ToUtf8(have) +
                        "\")");
            Continue();
            return;
        }
        // The lambda needs its own step: on a repeat, s refers to the copy inside the timer call
        // that is just ending.
        Step copy = s;
        QTimer::singleShot(50, qApp, [this, copy, watched, id, want, deadline] {
            Poll(copy, watched, id, want, deadline);
        });
    }

    void PollFile(const Step& s, const std::string& path,
                  std::chrono::steady_clock::time_point deadline) {
        std::error_code ec;
        // With ec an error is no exception but counts as not there yet. Only the file's presence
        // is tested, not whether its writer has finished.
        if (std::filesystem::exists(path, ec)) {
            Continue();
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            Fail(s, "timed out waiting for " + path);
            Continue();
            return;
        }
        Step copy = s;
        QTimer::singleShot(50, qApp,
                           [this, copy, path, deadline] { PollFile(copy, path, deadline); });
    }

    void PollIdle(const Step& s, std::chrono::steady_clock::time_point deadline) {
        const std::function<bool()>& busy = BusyCheck();
        if (!busy || !busy()) {
            Continue();
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            Fail(s, "timed out waiting for the background work to end");
            Continue();
            return;
        }
        Step copy = s;
        QTimer::singleShot(50, qApp, [this, copy, deadline] { PollIdle(copy, deadline); });
    }

    // Sends press and release directly, so the handlers have run when this returns. Without a
    // focused widget the keys go to the frame.
    void SendKey(Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) {
            FrameWindow* frame = frame_();
            if (frame != nullptr) target = frame->impl()->widget;
        }
        if (target == nullptr) return;
        // Handling the press may delete the target, for example when the key closes its window;
        // the QPointer then turns null.
        QPointer<QWidget> guard(target);
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &press);
        // The release goes to the widget that has the focus after the press, as a real key's would
        // if the press moved the focus. With no focus and the old target gone it is left out.
        QWidget* releaseTarget = QApplication::focusWidget();
        if (releaseTarget == nullptr) releaseTarget = guard;
        if (releaseTarget == nullptr) return;
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(releaseTarget, &release);
    }

    // What an input method sends the focused control: its composition
    // (pre-edit) with the caret at its end, or the text it commits.
    static void SendInputMethod(const QString& preedit, const QString& commit) {
        // Unlike SendKey there is no fallback to the frame: without a focused control the text is
        // dropped.
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) return;
        QList<QInputMethodEvent::Attribute> attributes;
        // A pre-edit of three characters puts the caret at 3; the length 1 makes it visible, as 0
        // would hide it.
        attributes.append({QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1});
        QInputMethodEvent e(preedit, attributes);
        if (!commit.isEmpty()) e.setCommitString(commit);
        QApplication::sendEvent(target, &e);
    }

    // Each event is matched to a widget on its own, so in a drag across several controls the moves
    // and the release go to whatever lies under their points.
    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QPoint local;
        QWidget* target = PointTarget(x, y, local);
        if (target == nullptr) return;
        // Not null here, because PointTarget finds a target only when there is a view widget.
        QWidget* view = ViewWidget();
        if (type == QEvent::MouseButtonPress) {
            // A person's click makes the window the active one, so that its
            // controls can take the keyboard focus.
            if (!view->window()->isActiveWindow()) {
                view->window()->activateWindow();
                // Lets the activation take effect before the focus is set below.
                QCoreApplication::processEvents();
            }
            // A synthetic press does not move the focus by itself.
            for (QWidget* w = target; w != nullptr; w = w->parentWidget()) {
                // StrongFocus and WheelFocus contain the ClickFocus bit, so this test accepts them
                // too.
                if (w->focusPolicy() & Qt::ClickFocus) {
                    w->setFocus(Qt::MouseFocusReason);
                    break;
                }
                // The view is the last candidate; the widgets around it do not get the focus from
                // a click.
                if (w == view) break;
            }
        }
        QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons,
                      QGuiApplication::keyboardModifiers());
        QApplication::sendEvent(target, &e);
    }

    // The widget of the view at view point (x, y) and the point in it.
    QWidget* PointTarget(int x, int y, QPoint& local) {
        QWidget* view = ViewWidget();
        if (view == nullptr) return nullptr;
        // childAt gives null where no child lies, and the view itself then takes the event. With a
        // child at (20, 30), the view point (25, 40) becomes (5, 10) in it.
        QWidget* target = view->childAt(x, y);
        if (target == nullptr) target = view;
        local = target->mapFrom(view, QPoint(x, y));
        return target;
    }

    void Wheel(int x, int y, int delta) {
        QPoint local;
        QWidget* target = PointTarget(x, y, local);
        if (target == nullptr) return;
        // delta is Qt's angle delta in eighths of a degree, so 120 is one notch of a usual wheel.
        // The pixel delta stays empty.
        QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }

    void Pen(int x, int y) {
        // Built at the first pen step and kept, because the events refer to their device by
        // pointer.
        static const auto* pen = new QPointingDevice(
            QStringLiteral("script pen"), 9001, QInputDevice::DeviceType::Stylus,
            QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3,
            QString(), QPointingDeviceUniqueId::fromNumericId(7));
        QPoint local;
        QWidget* target = PointTarget(x, y, local);
        if (target == nullptr) return;
        const QPointF global(target->mapToGlobal(local));
        // The tip touches with half pressure and lifts with none. Both events go to the widget
        // found before the press, with no second search.
        QTabletEvent press(QEvent::TabletPress, pen, QPointF(local), global, 0.5, 0, 0, 0, 0, 0,
                           Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
        QApplication::sendEvent(target, &press);
        QTabletEvent release(QEvent::TabletRelease, pen, QPointF(local), global, 0, 0, 0, 0, 0, 0,
                             Qt::NoModifier, Qt::LeftButton, Qt::NoButton);
        QApplication::sendEvent(target, &release);
    }

    void Pinch(int x, int y, double value) {
        static const auto* touchpad = new QPointingDevice(
            QStringLiteral("script touchpad"), 9002, QInputDevice::DeviceType::TouchPad,
            QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
        QPoint local;
        QWidget* target = PointTarget(x, y, local);
        if (target == nullptr) return;
        const QPointF global(target->mapToGlobal(local));
        // For a zoom gesture the value is the change in scale: 0.25 asks for a quarter larger, a
        // negative value for smaller.
        QNativeGestureEvent e(Qt::ZoomNativeGesture, touchpad, 2, QPointF(local), QPointF(local),
                              global, value, QPointF());
        QApplication::sendEvent(target, &e);
    }

    bool Dump(const std::string& path) {
        std::ofstream out(path);
        if (!out) return false;
        FrameWindow* frame = frame_();
        // A missing window is a result too: the file says so, and the step succeeds if that could
        // be written.
        if (frame == nullptr) return static_cast<bool>(out << "no window\n");
        // The title is UTF-8 already, while the status text has to be converted, so the file has
        // one encoding for both.
        out << "title\t" << frame->GetWindowText() << "\n";
        out << "status\t" << text::Cp932ToUtf8(frame->StatusText(kPaneMessage)) << "\n";
        DumpGeometry(out, frame);
        if (frame->View() != nullptr) {
            out << frame->View()->ScriptDumpLines();
            DumpChildren(out, *frame->View());
        }
        return static_cast<bool>(out);
    }
    // Where the view and the status bar lie in the frame, in the pixels of a
    // "png" of the frame: "view x y width height" and "statusbar top" (the
    // frame's height when no status bar is shown); "screen" gives the height
    // the screen leaves windows and the frame's own height.
    void DumpGeometry(std::ofstream& out, FrameWindow* frame) {
        auto* top = qobject_cast<QMainWindow*>(frame->impl()->widget.data());
        QWidget* view = ViewWidget();
        if (top == nullptr || view == nullptr) return;
        const QPoint at = view->mapTo(top, QPoint(0, 0));
        out << "view\t" << at.x() << "\t" << at.y() << "\t" << view->width() << "\t"
            << view->height() << "\n";
        const QStatusBar* bar = top->statusBar();
        out << "statusbar\t" << (bar != nullptr && bar->isVisible() ? bar->y() : top->height())
            << "\n";
        // The room the screen gives windows and the frame's height with its border.
        if (const QScreen* screen = top->screen()) {
            out << "screen\t" << screen->availableGeometry().height() << "\t"
                << top->frameGeometry().height() << "\n";
        }
    }
    void DumpChildren(std::ofstream& out, const Window& parent) {
        for (Window* child : parent.impl()->children) {
            gdi::Rect r = child->GetWindowRect();
            // A hidden or empty control is left out together with everything inside it.
            if (!child->IsVisible() || r.IsEmpty()) continue;
            std::string text = text::Cp932ToUtf8(child->GetWindowText());
            // Keeps a control on one line: a line break becomes a backslash and an n, and p moves
            // 2 on to pass both. In "a", break, "b" it is found at 1 and the search resumes at 3,
            // on the b.
            for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 2) {
                text.replace(p, 1, "\\n");
            }
            out << child->Id() << "\t" << r.left << "\t" << r.top << "\t" << r.Width() << "\t"
                << r.Height() << "\t" << text << "\n";
            DumpChildren(out, *child);
        }
    }

    std::vector<Step> steps_;
    std::string base_;
    // Called at each use instead of keeping a pointer, so a run may be created before the main
    // frame exists.
    std::function<FrameWindow*()> frame_;
    FILE* log_ = nullptr;
    ScriptedResponder responder_;
    ScriptedResponder* previous_ = nullptr;
    // The next step to run; while a step runs or waits, it is already past that step.
    size_t index_ = 0;
    bool ok_ = true;
    bool jobWaitStarted_ = false;
    std::chrono::steady_clock::time_point jobWaitDeadline_;
    std::function<void(bool)> done_;
};

// Read in binary mode so that the bytes arrive unchanged. When the file cannot be opened, text
// keeps its old value.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

}  // namespace

// May be set or replaced during a run: PollIdle asks for the check anew at each poll. An empty
// function removes it.
void SetScriptBusyCheck(std::function<bool()> busy) {
    BusyCheck() = std::move(busy);
}

void SetScriptJobCheck(std::function<bool()> running) {
    JobCheck() = std::move(running);
}

// Returns as soon as the first step is scheduled; the steps need the program's event loop to run.
// False means only that the script could not be read, while failed steps show up in the log,
// "a.txt.log" for "a.txt".
bool StartScript(const std::string& path) {
    std::string text;
    if (!ReadFile(path, text)) {
        std::fprintf(stderr, "[ui script] cannot read %s\n", path.c_str());
        return false;
    }
    EnsureUi();
    // Lives for the rest of the run: its responder also answers what the
    // program asks after the last step (at shutdown, for example).
    static ScriptRun* run = nullptr;
    delete run;
    run = new ScriptRun(ParseScript(text), sys::SplitPath(path).folder, path + ".log",
                        [] { return GetApp() != nullptr ? GetApp()->MainFrame() : nullptr; });
    run->Start({});
    return true;
}

// Blocks until the script has ended, but keeps the program alive meanwhile through an event loop
// of its own. Returns true when no step failed.
bool RunScript(const std::string& script, const std::string& baseFolder, const std::string& logPath,
               FrameWindow* frame) {
    EnsureUi();
    ScriptRun run(ParseScript(script), sys::WithTrailingSeparator(baseFolder), logPath,
                  [frame] { return frame; });
    QEventLoop loop;
    bool finished = false;
    run.Start([&](bool) {
        finished = true;
        loop.quit();
    });
    // quit() has no effect on a loop that is not running yet, so the flag keeps exec() from
    // waiting for an end that has already come.
    if (!finished) loop.exec();
    // The responder is a member of the local run, so it must be uninstalled before run is
    // destroyed.
    run.Uninstall();
    return run.ok();
}

}  // namespace kelvora::ui
