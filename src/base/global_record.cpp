#include "base/global_record.h"

#include <cstdio>
#include <cstdlib>

namespace kelvora {

void GlobalRecordMissing(const char* name) {
    std::fprintf(stderr,
                 "[globals] %s used while it does not exist (before it was built or after it was "
                 "destroyed)\n",
                 name);
    std::abort();
}

}  // namespace kelvora
