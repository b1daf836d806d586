// Android motion files (".dat"): one row of actuator commands per time step
// for a robot with numbered actuators. The writer saves the motion generated
// for a recording; the reader puts such a file back into the actuator, lip,
// head and lip-opening tracks of an analysis record.
//
//   SaveAndroidMotion(rec, path, rec.nframes - 1);  // rows for frames 0..last
//   ReadAndroidMotion(myFeatExtr[0], path);          // the tracks of the first record
//
// The file: a comment line, a default row of 46 values, the actuator numbers
// 1..N, the line "period rows N" (period in ms, N = androidActuatorCount),
// then one row per step, every value followed by a tab. Values are commands
// 0..255; -1 is no command (robot types 15, 16 and 19 also use -10000).
// Actuator k's commands live in motiontracks[k], one value per 10 ms frame.
#pragma once

#include <string>

namespace kelvora {

struct FeatExtr;

// Writes rows for frames 0..lastFrame at the record's motion period. On the
// way it drives the jaw, lip corner, lip protrusion, head pitch and torso
// actuator tracks from the lip, head and torso tracks, as the rows show them.
// Only robot types 9, 12, 13, 14, 18 and 20 get rows; other types get the
// four header lines alone. Returns 0, -1 when the record holds no signal or
// no valid features (nothing is written), -2 when the file cannot be created
// (an existing file keeps its bytes).
int SaveAndroidMotion(FeatExtr& rec, const std::string& path, int lastFrame);

// Reads a file into the record: sizes an empty record's signal for the file's
// length, fills the actuator tracks row by row (period / 10 frames a row), the
// lip and head tracks by robot type, rebuilds lipOpening and sets the motion
// period back to 10 ms. A file that cannot be opened changes nothing; rows
// beyond the motion tracks and tokens beyond the 50th are not read.
void ReadAndroidMotion(FeatExtr& rec, const std::string& path);

}  // namespace kelvora
