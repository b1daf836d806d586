// The lip-sync settings file, "config-lipsync.txt" (or "config-lipsync<N>.txt"
// for channel N) in the program's config folder, read into the LipsyncSettings
// of one analysis record, and the expression values each robot type gets.
//
// The file holds "[key]" lines, each followed on the very next line by its
// value; the last occurrence of a key wins and numbers parse in the C locale.
// Actuator keys take one number, or two separated by a comma
// ("[lip corner actuator]" then "7, 8 # left, right").
//
//   FeatExtr& rec = myFeatExtr[n];
//   rec.robotType = robotTypeOfEngine;      // before the read: the read applies it
//   if (ReadLipsyncConfig(rec, numberedPath) != 0) ReadLipsyncConfig(rec, plainPath);
//   ReadLipsyncConfig(myFeatExtr[n + 1], plainPath, LipsyncReport::kQuiet);  // same file again
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

struct FeatExtr;

// What a read says on standard error: the summary of the main settings and a
// line per actuator number ignored, or nothing. A caller that reads one file
// into many records reports the first read only, so the user sees each file's
// summary once.
enum class LipsyncReport { kSummary, kQuiet };

// Restores every setting the file owns to its default (keeping the live motion
// state), reads the file, applies SetRobotActuatorDefaults and, unless quiet,
// prints a summary of the main settings on standard error. 0 when read; -1
// when the file cannot be opened, with the defaults in force and no robot-type
// values applied. An actuator number above 63 is ignored (with one line on
// standard error unless quiet).
int ReadLipsyncConfig(FeatExtr& rec, const std::string& path,
                      LipsyncReport report = LipsyncReport::kSummary);

// Sets the expression values (eyelids at rest, in a blink, a surprise and a
// laughter; smile levels; torso and eyebrow targets) and, for the lurva types,
// the eye gaze axes, from the record's robotType and idleSmileDegree. Robot
// types without values of their own change nothing.
void SetRobotActuatorDefaults(FeatExtr& rec);

// One or two actuator numbers from a value line. The first number ends at ',',
// ' ', '#', a tab or the end; a second one is read only after a ','. Each is
// stored, as a 16-bit value, only when above 0; a number of more than 15
// characters is ignored.
void ParseNumberList(std::string_view text, short& first, short& second);

}  // namespace kelvora
