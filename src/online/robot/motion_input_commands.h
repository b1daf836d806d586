// The text that other processes send on an engine's Motion Input channel
// (motion_input.h), and what it does.
//
// Engines whose "[motion input format]" is 15, 16 or 19 interpret a small
// command language: a command word and its arguments, separated by tabs,
// spaces or newlines ("\r" counts as a blank); a command ends at a newline or
// where the next "/" begins, so one line may hold several commands:
//
//   /motion off            /gazemotion on        /move 8 -20 50/move 6 10 50
//   /emotion happy 1       /smile start 2 0 0    /gazemode 2
//   /lookaway r 3 1000 0.5 /look 1600 0 900
//
// Every other format only relays robot axis lines ("moveaxis ..." and
// "moveaxes ...") to the robot, line by line and byte for byte.
//
// The parse is split so that it can be checked without sockets:
//
//   std::string text = "/motion maybe\n";
//   std::vector<MotionCommand> cmds = TakeMotionCommands(text);   // text is now empty
//   std::vector<MotionAnswer> out = ApplyMotionInput(engine, text);  // switches, targets, answers
//   engine.ParseMotionCommand(text, slot);   // the same, answers sent (motion_input.cpp)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

struct RecSound;

// A command word ("/motion", "moveaxis", ...) and its arguments as sent.
struct MotionCommand {
    std::string word;
    std::vector<std::string> args;
    bool operator==(const MotionCommand&) const = default;
};

// True for the words of the language: the exact words, then anything that
// begins with "/look" (after "/lookaway" was tried). A word longer than 31
// characters is no command word.
bool IsMotionCommandWord(std::string_view word);

// Cuts `text` into its commands and empties it. A command that reaches the
// end of the text without a newline or "/" keeps the arguments read so far;
// a first word that is no command word ends the cut and drops the rest.
std::vector<MotionCommand> TakeMotionCommands(std::string& text);

// The formats that interpret the language: 15, 16 and 19.
bool InterpretsMotionLanguage(int motionInputFormat);

// Something a parse answers, and to whom.
struct MotionAnswer {
    enum class To {
        kSender,        // the client slot the text came from, or the client connection
        kOtherClients,  // every server client but the sender
        kRobot,         // the robot link, in one locked send
    };
    To to = To::kSender;
    std::string text;
    bool operator==(const MotionAnswer&) const = default;
};

// What a relay-only engine sends the robot out of `text`: the lines whose
// first word is "moveaxis" or "moveaxes", each with its line end, joined
// (empty when none); `dropped` (may be null) receives how many other
// non-blank lines were left out. Empties `text`.
std::string TakeRobotRelay(std::string& text, int* dropped = nullptr);

// Applies `text` to the engine as its "[motion input format]" says and
// empties it: the full language changes the switches, the axis targets and
// speeds, emotions, smile, gaze mode, aversion and look-at target of the
// engine and of its channel's analysis record; the relay formats answer the
// robot's lines. The answers in order.
std::vector<MotionAnswer> ApplyMotionInput(RecSound& engine, std::string& text);

}  // namespace kelvora
