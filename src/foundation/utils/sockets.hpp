// Start-up of the host's network name service, which the host-name query
// of the operating-system layer depends on.
#pragma once

namespace utils::sockets {

// Idempotent.  The name service needs no start-up call here, so this only
// records that start-up happened.
void initialize();
bool initialized();

}  // namespace utils::sockets
