// Waiting, in a view test, for the list job a command started.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "view/window/list_job.h"

namespace kelvora::testing {

// Waits (at most a minute) until the list job a command started has ended
// and the window's thread has shown its end.
inline void WaitForListJob() {
    for (int i = 0; i < 6000 && ListJobRunning(); ++i) ui::PumpMessages(10);
    EXPECT_FALSE(ListJobRunning());
}

}  // namespace kelvora::testing
