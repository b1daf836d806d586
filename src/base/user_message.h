// Messages for the user from code that knows no window: the array and motion
// readers report a problem here, and the application shows it in a message box.
// The application installs the handler once at start-up, before any worker
// thread runs; tests install a recorder. Without a handler the text goes to
// standard error.
//
//   InstallUserMessageHandler([](std::string_view text) { ui::MessageBox(text); });
//   ShowUserMessage("Parameter file larger than audio file!");
//
// The handler may be called from any thread.
#pragma once

#include <string_view>

namespace kelvora {

using UserMessageHandler = void (*)(std::string_view text);

// Installs the handler (null removes it).
void InstallUserMessageHandler(UserMessageHandler handler);

// Shows `text` to the user through the installed handler.
void ShowUserMessage(std::string_view text);

}  // namespace kelvora
