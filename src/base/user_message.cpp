/*
 * Routes message text through one atomic function pointer, loaded once per message so that a
 * handler removed meanwhile cannot lead to a null call.
 */
#include "base/user_message.h"

#include <atomic>
#include <cstdio>

namespace kelvora {

namespace {

std::atomic<UserMessageHandler> handler{nullptr};

}  // namespace

void InstallUserMessageHandler(UserMessageHandler h) {
    handler.store(h);
}

void ShowUserMessage(std::string_view text) {
    if (UserMessageHandler h = handler.load(); h != nullptr) {
        h(text);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace kelvora
