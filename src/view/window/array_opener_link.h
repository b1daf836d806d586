// Open next and open previous open an array recording through the array
// opener, which lives with the commands; the commands install it here when
// they are registered (null before: the neighbour opens as a wave).
#pragma once

namespace kelvora {

class CKelvoraView;

extern void (*openAdjacentArray)(CKelvoraView& view);

}  // namespace kelvora
