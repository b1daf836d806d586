// The command table: the one place where the view's commands are registered.
// The view's constructor (command_table.cpp) calls RegisterViewCommands, which
// registers the commands that run a handler of the view from one table, then
// calls the Register...Commands(CKelvoraView&) of each command file that wires
// more than that (updates, ranges, lists of switches) in a fixed order.
#pragma once

namespace kelvora {

class CKelvoraView;

// Registers every command of the view; for an id registered twice the later wins.
void RegisterViewCommands(CKelvoraView& view);

}  // namespace kelvora
