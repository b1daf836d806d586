// The list tables of the offline audio tracker: growable lists that start empty
// when the program's records are built and are freed with them. Only the
// offline audio tracker fills and reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/global_record.h"

namespace kelvora {

struct OfflineTrackerLists {
    std::vector<int> intTables[4][100];        // four tables of 100 lists of ints
    std::vector<float> valueTable[100];        // 100 lists of 4-byte values
    std::vector<int> intTables128[3][128];     // three tables of 128 lists of ints
    std::vector<float> valueList;              // one list of 4-byte values
    std::vector<int16_t> shortTables[2][128];  // two tables of 128 lists of 16-bit values
};

extern GlobalRecord<OfflineTrackerLists> offlineTrackerLists;

}  // namespace kelvora
