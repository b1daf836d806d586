// An empty temporary folder that stands as the program folder while the object
// lives; the previous program folder comes back when it is destroyed.
//
//   TempProgramFolder program;
//   program.Write("config/config-soundseparation.txt", "...");   // found beside the "program"
#pragma once

#include <string>

#include "platform/sys/program_dir.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

class TempProgramFolder : public TempFolder {
  public:
    TempProgramFolder() : saved_(sys::ProgramDir()) { sys::SetProgramDir(Path()); }
    ~TempProgramFolder() { sys::SetProgramDir(saved_); }

  private:
    std::string saved_;
};

}  // namespace kelvora::testing
