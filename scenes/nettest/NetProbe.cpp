/*
 * Tallies what the network layer delivers to a probe, so that sent and received traffic can be
 * compared. The operations send through the command and client call members, whose Do bodies
 * change the synced values or the plain counters, and the field table exposes both together with
 * the object's network role.
 */
#include "scenes/nettest/NetProbe.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"

namespace ic {

void NetProbe::OnCountChange(int32_t newValue) {
    ++hookCalls;
    lastHookValue = newValue;
    syncCount = newValue;
}

// The run is counted apart from the sum, so even an amount of 0 shows in commandsRun. With the
// counter at 2147483647, an amount of 1 leaves -2147483648.
void NetProbe::DoCmdAdd(int32_t amount) {
    ++commandsRun;
    // Any amount a peer sends is taken; the counter wraps instead of overflowing.
    syncCount = static_cast<int32_t>(static_cast<uint32_t>(syncCount.get()) + static_cast<uint32_t>(amount));
}

void NetProbe::DoCmdSetLabel(std::string text) { syncLabel = text; }

void NetProbe::DoRpcShout(std::string text, int32_t count) {
    ++shouts;
    lastShout = text + " " + std::to_string(count);
}

void NetProbe::add() { CmdAdd(1); }

// The count travels as an argument, read at the moment of the call, so a receiver records the
// caller's value and not its own copy of the counter.
void NetProbe::shout() { RpcShout("hello", syncCount.get()); }

void NetProbe::label() { CmdSetLabel("labelled by " + std::to_string(netId())); }

const Operations* NetProbe::operations() const {
    static const Operations ops = Operations::of<NetProbe>(
        {{"add", &NetProbe::add}, {"shout", &NetProbe::shout}, {"label", &NetProbe::label}});
    return &ops;
}

const Fields* NetProbe::fields() const {
    static const Fields f = Fields::of<NetProbe>()
                                .field("syncCount", &NetProbe::syncCount)
                                .field("syncLabel", &NetProbe::syncLabel)
                                .field("hookCalls", &NetProbe::hookCalls)
                                .field("lastHookValue", &NetProbe::lastHookValue)
                                .field("shouts", &NetProbe::shouts)
                                .field("lastShout", &NetProbe::lastShout)
                                .field("commandsRun", &NetProbe::commandsRun)
                                .computed("isServer", [](const NetProbe& p) { return p.isServer(); })
                                .computed("isLocalPlayer", [](const NetProbe& p) { return p.isLocalPlayer(); })
                                .computed("hasAuthority", [](const NetProbe& p) { return p.hasAuthority(); });
    return &f;
}

}  // namespace ic
