// The analysis records' reset and their settings files: "config-sigproc.txt"
// (with numbered variants per record), "config-vocalfry.txt" and
// "config-breathy.txt" in the "config" folder beside the program. Each reader
// sets its defaults first, reads "[key]" lines whose value is the next line
// that does not begin with "#", then clamps; the last occurrence of a key wins
// and numbers parse in the C locale. Integer values are taken as 16-bit before
// they are compared.
//
//   InitAnalysisRecordsAtStartup(sys::ProgramDir());   // the start-up order below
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

// The start-up order for the 32 records, with programDir ending in "/":
//   1. InitFeatExtr on every record;
//   2. the parcor, normalised-ACF, F0-candidate, power, sub-band power and
//      vocal-fry files switched on for every record;
//   3. "config/config-sigproc.txt" into record 0, and "config/config-sigproc<k>.txt"
//      into record k (1..31), falling back to the unnumbered file;
//   4. the noise-suppression files (read by the noise suppressor's reader);
//   5. "config/config-vocalfry.txt" and 6. "config/config-breathy.txt" into every record.
void InitAnalysisRecordsAtStartup(const std::string& programDir);

}  // namespace kelvora
