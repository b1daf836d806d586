#include "view/view_links.h"

#include "array/mic_array.h"
#include "online/rec_sound.h"

namespace kelvora {

bool ViewLinks::OnlineEngineRunning() const {
    return recsound.Exists() && recsound->runFlag > 0;
}

int ViewLinks::NumArrays() const {
    return numArrays;
}

int ViewLinks::CurrentArray() const {
    return curArray;
}

}  // namespace kelvora
