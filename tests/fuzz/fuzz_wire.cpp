// The wire forms on their own: every reader of a value, a component's full state and update,
// and the condition simulator's setting text.

#include "platform/core/Engine.h"
#include "platform/net/Network.h"
#include "scenes/nettest/NetProbe.h"
#include "scenes/nettest/NetTestScene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Hands the same bytes to each decoder in turn, with a new reader each time, so a failure in one
// does not cut the next short. Engine and probe are built on the first call and kept, so what one
// input leaves in the probe is still there for the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ic::Engine* engine = [] {
        auto* e = new ic::Engine(ic::EngineConfig{.logName = "wire", .logToStderr = false, .seed = 1});
        ic::registerNetTestScenes(*e);
        return e;
    }();
    static ic::NetProbe* probe = engine->instantiate(ic::kNetProbeTemplate, {}, {})->getComponent<ic::NetProbe>();

    std::span<const uint8_t> bytes(data, size);
    {
        ic::NetReader r(bytes);
        uint32_t u;
        int32_t i;
        float f;
        bool b;
        std::string s;
        ic::Vec3 v;
        ic::Quat q;
        std::vector<std::string> a;
        // Each round spends one byte on choosing a reader, so the loop ends even if that reader
        // consumes nothing: 12 % 9 = 3 reads a bool.
        while (!r.atEnd() && r.ok()) {
            uint8_t which = 0;
            if (!r.readU8(which)) break;
            switch (which % 9) {
                case 0: r.read(u); break;
                case 1: r.read(i); break;
                case 2: r.read(f); break;
                case 3: r.read(b); break;
                case 4: r.read(s); break;
                case 5: r.read(v); break;
                case 6: r.read(q); break;
                case 7: r.read(a); break;
                default: r.readFixed32(u); break;
            }
        }
    }
    {
        ic::NetReader r(bytes);
        probe->readUpdate(r);
    }
    {
        ic::NetReader r(bytes);
        probe->readFullState(r);
    }
    {
        ic::NetReader r(bytes);
        for (auto* call : probe->remoteCalls()) {
            // Each call decodes its arguments from the first byte, whatever the others consumed.
            ic::NetReader c(bytes);
            call->dispatch(c);
        }
    }
    std::string error;
    // The view carries the length, as the input has no terminating zero.
    ic::LinkConditions::parse(std::string_view(reinterpret_cast<const char*>(data), size), error);
    // Keeps messages from piling up over many inputs.
    engine->log().clear();
    return 0;
}
