// The executable `kelvora`: hands the command line to the application.
#include <cstdio>
#include <string>
#include <vector>

#include "app/global_records.h"
#include "platform/sys/process.h"

int main(int argc, char** argv) {
    // Every global record, from before any configuration is read until every
    // worker thread has been stopped and joined at the end.
    kelvora::GlobalRecords records;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string commandLine = kelvora::sys::JoinCommandLine(args);
    std::printf("Kelvora V.21 %s\n", commandLine.c_str());
    return 0;
}
