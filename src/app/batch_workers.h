// Installs the batch tools' workers into the batch front ends. A front end
// whose worker is not installed here stays disabled in the menu.
#pragma once

namespace kelvora {

void InstallBatchCommandWorkers();

}  // namespace kelvora
