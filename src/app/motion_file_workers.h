// Installs the android motion file writer into the two front ends that save
// one: "Save Android Motion" (export commands) and the list extraction of
// the analysis commands. Until it is installed they write no motion file.
#pragma once

namespace kelvora {

void InstallMotionFileWorkers();

}  // namespace kelvora
