// What a server reads from a client: framing, commands with their arguments, ready and
// add-player requests.

#include "tests/fuzz/FuzzWorlds.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ic::fuzz::Worlds* worlds = new ic::fuzz::Worlds();
    worlds->join();
    if (ic::NetworkConnection* c = worlds->remote()) worlds->world(*worlds->host).receiveOnServer(*c, {data, size});
    worlds->step(1);
    worlds->host->log().clear();
    worlds->client->log().clear();
    return 0;
}
