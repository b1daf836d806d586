/*
 * Holds the one definition of the global beamformer record array.
 */
#include "array/beamformer.h"

namespace kelvora {

GlobalRecordArray<Beamformer, kMicArrays> myBeamformer{"myBeamformer"};

}  // namespace kelvora
