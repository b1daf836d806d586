/*
 * Defines the single record that holds the offline tracker's list tables.
 */
#include "array/files/offline_tracker_lists.h"

namespace kelvora {

GlobalRecord<OfflineTrackerLists> offlineTrackerLists{"offlineTrackerLists"};

}  // namespace kelvora
