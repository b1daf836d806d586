// An online engine's Motion Input channel: other processes (dialogue
// managers, teleoperation tools) switch the engine's motion generation and
// steer its targets with text commands (motion_input_commands.h).
//
// Two roles, chosen by "[motion input host]" and started by
// RecSound::StartThreads when "[motion input format]" is not 0:
//   empty host: RecSound::AcceptMotionInputClients listens on "[motion input
//     port]", admits only the peers of "[allowed peers]", keeps up to 16
//     clients in motionInputClients and greets each with the five state
//     lines; RecSound::ReceiveMotionInputCommands reads the first client with
//     input, up to 1460 bytes at a time, and drops clients that leave;
//   a host: RecSound::ReceiveMotionInput connects to it, reads 511 bytes at a
//     time, and after a loss waits 200 ms + 2 s and connects again.
// Every received text goes to RecSound::ParseMotionCommand with its sender.
//
// The window's motion-switch commands tell the clients about a change:
//
//   NotifyMotionInputClients(engine, MotionStateLine("/gazemotion", 0));
#pragma once

#include <string>

namespace kelvora {

struct RecSound;
struct MotionInputClients;

// The state line of a switch, "<stem> state on\n" or "<stem> state off\n".
std::string MotionStateLine(const char* stem, int value);

// The five state lines a new client receives, in the order motion, lip,
// blink ("[send idle motion]"), gaze, face.
std::string MotionInputGreeting(const RecSound& engine);

// Sends `line` to every client socket of the engine's motion-input list but
// the one in slot `exceptSlot` (-1: none), under the list's lock; empty
// slots (-1) are skipped and a failed send is ignored. Returns the number
// of clients the whole line reached.
int NotifyMotionInputClients(RecSound& engine, const std::string& line, int exceptSlot = -1);

// Closes the client in `slot` and moves the later slots, with their texts,
// down by one; prints the disconnection. Under the list's lock.
void RemoveMotionInputClient(MotionInputClients& clients, int slot);

// Closes every client and empties the list (the end of a run).
void CloseMotionInputClients(MotionInputClients& clients);

}  // namespace kelvora
