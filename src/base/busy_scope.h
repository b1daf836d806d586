// A guard that keeps a routine from running inside itself: a paint or a
// layout that a control's message starts again before the first one has
// ended. The first scope on a free flag takes it (1) and frees it (0) when it
// ends, whichever way the routine returns; a scope on a taken flag takes
// nothing and leaves the flag as it is.
//
//   BusyScope busy(layoutBusy);
//   if (!busy.Entered()) return -1;   // a layout is already running
#pragma once

namespace kelvora {

class BusyScope {
  public:
    explicit BusyScope(int& flag) : flag_(flag), entered_(flag != 1) {
        if (entered_) flag_ = 1;
    }
    ~BusyScope() {
        if (entered_) flag_ = 0;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // True when this scope took the flag, so the routine may run.
    bool Entered() const { return entered_; }

  private:
    int& flag_;
    bool entered_;
};

}  // namespace kelvora
