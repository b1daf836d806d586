// The analysis records' reset and their settings files: "config-sigproc.txt"
// (with numbered variants per record), "config-vocalfry.txt" and
// "config-breathy.txt" in the "config" folder beside the program. Each reader
// sets its defaults first, reads "[key]" lines whose value is the next line
// that does not begin with "#", then clamps; the last occurrence of a key wins
// and numbers parse in the C locale. Integer values are taken as 16-bit before
// they are compared. The start-up loader (app/startup_loader.h) reads them for
// the 32 records in its order:
//
//   InitFeatExtr(rec);
//   ReadSigprocConfig(rec, configDir + "config-sigproc3.txt");   // 0 when read
//   ReadVocalFryConfig(rec, configDir + "config-vocalfry.txt");
//   ReadBreathyConfig(rec, configDir + "config-breathy.txt");
#pragma once

#include <string>

namespace kelvora {

struct FeatExtr;

// 0 read, -1 the file is missing (the defaults stay; no threshold is copied and
// the F0 method keeps its value).
int ReadSigprocConfig(FeatExtr& rec, const std::string& path);
// 0 read, 1 the file is missing (the defaults stay).
int ReadVocalFryConfig(FeatExtr& rec, const std::string& path);
int ReadBreathyConfig(FeatExtr& rec, const std::string& path);

}  // namespace kelvora
