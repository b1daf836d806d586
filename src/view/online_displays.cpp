/*
 * Empty bodies for three online display methods; calling them changes nothing.
 */
#include "view/kelvora_view.h"

namespace kelvora {

void CKelvoraView::DrawOnlineStatus() {}
void CKelvoraView::UpdateArraySocketDisplay() {}
void CKelvoraView::UpdateAudioTrackerDisplay() {}

}  // namespace kelvora
