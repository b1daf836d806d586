// The program's folder: the folder of the running executable with a trailing "/".
// Configuration files are read from its "config/" subfolder. Tests point it at a
// temporary folder with SetProgramDir.
#pragma once

#include <string>

namespace kelvora::sys {

// The executable's folder with a trailing "/" (from /proc/self/exe).
const std::string& ProgramDir();

// The executable's full path.
const std::string& ProgramFileName();

// Replaces the program folder (a trailing "/" is added when missing).
void SetProgramDir(const std::string& folder);

// ProgramDir() + "config/".
std::string ConfigDir();

}  // namespace kelvora::sys
