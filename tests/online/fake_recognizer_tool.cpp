// A stand-in for a recogniser tool: appends one line to the log file named by
// its first argument (its arguments, then its working folder) and then sleeps
// until it is terminated (at most a minute, so that nothing outlives a test run).
#include <unistd.h>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::FILE* log = std::fopen(argv[1], "a")) {
        for (int i = 2; i < argc; ++i) std::fprintf(log, "%s ", argv[i]);
        std::error_code ec;
        std::fprintf(log, "| %s\n", std::filesystem::current_path(ec).string().c_str());
        std::fclose(log);
    }
    for (int i = 0; i < 600; ++i) ::usleep(100000);
    return 0;
}
