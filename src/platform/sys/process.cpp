/*
 * Turns a command line into words and back, and starts, awaits and ends child processes with
 * posix_spawnp, waitpid and kill. An id from StartProcess should go to WaitProcess or
 * TerminateProcess once, since reaping a child frees its id for reuse; RunAndWait and
 * OpenWithDefaultApplication see to that themselves. A failed start can be passed straight on,
 * because both reject ids of 0 or less.
 */
#include "platform/sys/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace kelvora::sys {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word at all: a "" b gives three words, the middle one
    // empty, while repeated blanks add none.
    bool inWord = false;
    bool inQuotes = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        char c = commandLine[i];
        // Tested before the plain quote, so that an escaped quote becomes text and leaves inQuotes
        // alone. Any other backslash is an ordinary character.
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            word += '"';
            inWord = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ' ';
        const std::string& a = args[i];
        // An empty argument is written as "", since it would otherwise vanish between the blanks.
        bool quote = a.empty() || a.find_first_of(" \t\"") != std::string::npos;
        if (!quote) {
            line += a;
            continue;
        }
        line += '"';
        for (char c : a) {
            if (c == '"') line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

int StartProcess(const std::vector<std::string>& argv, const std::string& workingDir,
                 ChildOutput output) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the call; the list must end with a
    // null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    if (output == ChildOutput::kDiscarded) {
        // File actions run in the child, so the caller's own output stays as it is.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number, with 0 for success.
    return rc == 0 ? static_cast<int>(pid) : -1;
}

int WaitProcess(int pid) {
    if (pid <= 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handled during the wait interrupts it without the child having ended, so the
        // wait is repeated.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int TerminateProcess(int pid, int graceMs) {
    // kill and waitpid read 0 and negative ids as process groups or as many processes, so these
    // must not get through.
    if (pid <= 0) return -1;
    ::kill(pid, SIGTERM);
    int status = 0;
    // Polls every 10 ms and counts only the sleeps, so the real wait can be a little longer. A
    // graceMs of 0 checks once and goes on to SIGKILL.
    for (int waited = 0;; waited += 10) {
        const int r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR) return -1;
        if (waited >= graceMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    // Collects the killed child so that no zombie stays. If it exited by itself just before
    // SIGKILL, its exit status is still returned.
    return WaitProcess(pid);
}

int RunAndWait(const std::vector<std::string>& argv, const std::string& workingDir,
               ChildOutput output) {
    return WaitProcess(StartProcess(argv, workingDir, output));
}

bool OpenWithDefaultApplication(const std::string& path) {
    int pid = StartProcess({"xdg-open", path});
    if (pid <= 0) return false;
    // Reap the opener in the background so that it leaves no zombie.
    std::thread([pid] { WaitProcess(pid); }).detach();
    return true;
}

void SleepMs(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kelvora::sys
