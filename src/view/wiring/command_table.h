// The command table: the one place where the view's commands are registered.
// The view's constructor (command_table.cpp) calls RegisterViewCommands, which
// calls each command file's Register...Commands(CKelvoraView&) in a fixed order.
#pragma once

namespace kelvora {

class CKelvoraView;

// Registers every command of the view; for an id registered twice the later wins.
void RegisterViewCommands(CKelvoraView& view);

}  // namespace kelvora
