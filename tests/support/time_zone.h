// Sets the process's time zone (TZ) while the object lives; the previous zone
// comes back when it is destroyed.
//
//   { TimeZone tz("Europe/Berlin"); ... local-time conversions ... }
#pragma once

#include <stdlib.h>
#include <time.h>

#include <string>

namespace kelvora::testing {

class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (had_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::string saved_;
    bool had_ = false;
};

}  // namespace kelvora::testing
