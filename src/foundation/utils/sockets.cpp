/*
 * Holds one process-wide flag that initialize sets and nothing here clears.
 */
#include "utils/sockets.hpp"

namespace utils::sockets {

namespace {
bool& started() {
    static bool s = false;
    return s;
}
}  // namespace

void initialize() { started() = true; }
bool initialized() { return started(); }

}  // namespace utils::sockets
