#include "platform/serial/serial_device.h"

#include <unistd.h>

namespace kelvora::serial {

void CloseDevice(int handle) {
    if (handle >= 0) ::close(handle);
}

}  // namespace kelvora::serial
