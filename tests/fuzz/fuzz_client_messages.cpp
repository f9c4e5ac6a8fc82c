// What a client reads from its server: scene orders, spawns with full state, updates, client
// calls, destroys, ownership changes and refusals.

#include "tests/fuzz/FuzzWorlds.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ic::fuzz::Worlds* worlds = new ic::fuzz::Worlds();
    worlds->join();
    worlds->world(*worlds->client).receiveOnClient({data, size});
    worlds->step(1);
    worlds->host->log().clear();
    worlds->client->log().clear();
    return 0;
}
