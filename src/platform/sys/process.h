// Starting other programs. Programs are always started from an argument vector,
// never through a shell, so no text taken from a setting or a file can change
// what is run beyond the program and its arguments.
//
//   auto argv = SplitCommandLine(settingText);     // quotes honoured, no expansion
//   int status = RunAndWait(argv);                 // exit status, or -1
#pragma once

#include <string>
#include <vector>

namespace kelvora::sys {

// Splits a command line into words: blanks separate words, double quotes group a
// word (and are removed), a backslash before a double quote keeps the quote.
// Nothing is expanded.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Joins arguments back into one command line, quoting those that hold blanks,
// tabs or quotes, as a Windows program receives its command line.
std::string JoinCommandLine(const std::vector<std::string>& args);

// Where a started program's standard output and error go.
enum class ChildOutput {
    kInherited,  // the caller's
    kDiscarded   // /dev/null
};

// Starts argv[0] (looked up in PATH when it has no "/") with the given arguments,
// optionally in another working folder (the caller's stays as it is; a relative
// argv[0] with a "/" is then taken from that folder). Returns the process id, or -1.
int StartProcess(const std::vector<std::string>& argv, const std::string& workingDir = "",
                 ChildOutput output = ChildOutput::kInherited);

// Waits for a process started by StartProcess; returns its exit status, or -1
// when it could not be waited for or ended by a signal.
int WaitProcess(int pid);

// Ends a process started by StartProcess: SIGTERM, then SIGKILL when it has not
// ended after `graceMs` ms, and waits for it. Its exit status, or -1 (ended
// by a signal, or not a child).
int TerminateProcess(int pid, int graceMs = 2000);

// StartProcess then WaitProcess.
int RunAndWait(const std::vector<std::string>& argv, const std::string& workingDir = "",
               ChildOutput output = ChildOutput::kInherited);

// Opens a file or folder with the desktop's default application (xdg-open),
// without waiting. Returns false when the opener could not be started.
bool OpenWithDefaultApplication(const std::string& path);

// Sleeps the calling thread for the given number of milliseconds.
void SleepMs(int milliseconds);

}  // namespace kelvora::sys
