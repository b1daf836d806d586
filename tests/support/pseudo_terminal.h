// A pseudo-terminal pair for serial-port tests: the code under test opens the
// slave's path as its port, the test plays the device on the master.
//
//   PseudoTerminal pty;
//   OpenTheSerialPort(pty.SlavePath());
//   std::string got = pty.ReadMaster(1, 2000);   // what the code sent, 2 s at most
//   pty.WriteMaster("12 -3 45\n");
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace kelvora::testing {

class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const char* name = ::ptsname(master_);
        if (name != nullptr) slavePath_ = name;
    }
    ~PseudoTerminal() {
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string& SlavePath() const { return slavePath_; }
    int Master() const { return master_; }

    bool WriteMaster(const std::string& text) {
        return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Reads until `count` bytes came or `limitMs` ms passed; returns what came.
    // While no slave is open the master reports a hang-up; the reading goes on
    // until one is opened again or the time is up.
    std::string ReadMaster(size_t count, int limitMs) {
        using Clock = std::chrono::steady_clock;
        auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        std::string got;
        while (got.size() < count) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) break;
            pollfd pfd{master_, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
            char buf[64];
            ssize_t r = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
            if (r <= 0) {
                ::usleep(5000);
                continue;
            }
            got.append(buf, static_cast<size_t>(r));
        }
        return got;
    }

  private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace kelvora::testing
