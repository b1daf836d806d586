/*
 * Counts events per peer under a lock, then prints outside it when the new count is a power of
 * ten.
 */
#include "online/common/repeated_lines.h"

namespace kelvora {

namespace {

// 1, 10, 100, ...
bool PowerOfTen(long n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    // 100 reduces to 10 and then 1; 20 stops at 2 and 15 stays 15.
    return n == 1;
}

}  // namespace

bool RepeatedLines::Print(std::FILE* to, const std::string& peer, const std::string& line) {
    long n = 0;
    {
        std::lock_guard lock(mutex_);
        const bool known = counts_.count(peer) != 0;
        // Once the map holds 256 entries, new peers share the empty key, which bounds its growth.
        const std::string& key = known || counts_.size() < kMaxPeers ? peer : std::string();
        n = ++counts_[key];
    }
    if (!PowerOfTen(n)) return false;
    if (n == 1)
        std::fprintf(to, "%s\n", line.c_str());
    else
        std::fprintf(to, "%s (%ld times)\n", line.c_str(), n);
    std::fflush(to);
    return true;
}

void RepeatedLines::Clear() {
    std::lock_guard lock(mutex_);
    counts_.clear();
}

long RepeatedLines::Count(const std::string& peer) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(peer);
    return found == counts_.end() ? 0 : found->second;
}

}  // namespace kelvora
