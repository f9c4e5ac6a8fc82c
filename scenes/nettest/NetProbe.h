#pragma once
// The networked object of the network test scenes: a replicated counter with a hook, a
// replicated label without one, a command that adds to the counter and a client call that
// every copy counts. Spawned once per player, so the layer can be proven on its own.

#include "platform/net/Network.h"
#include "platform/net/PeerLimits.h"

#include <string>

namespace ic {

class NetProbe : public NetworkBehaviour {
    IC_COMPONENT(NetProbe)
    using Self = NetProbe;

public:
    SyncVar<int32_t> syncCount{this, 0, &Self::OnCountChange};
    SyncVar<std::string> syncLabel{this};
    Command<int32_t> CmdAdd{this, "CmdAdd", &Self::DoCmdAdd};
    Command<std::string> CmdSetLabel{this, "CmdSetLabel", &Self::DoCmdSetLabel};
    // A command whose body the layer charges as the building of an object.
    Command<> CmdBuild{this, "CmdBuild", &Self::DoCmdBuild, 0, peerlimits::kBuildObjectCost};
    ClientRpc<std::string, int32_t> RpcShout{this, "RpcShout", &Self::DoRpcShout};

    // Read by tests.
    int hookCalls = 0;
    int lastHookValue = 0;
    int shouts = 0;
    std::string lastShout;
    int commandsRun = 0;
    // Every probe's builds in this process: a closed peer's probe is gone before a test can look.
    inline static int buildsRun = 0;
    // The hook sets the counter again, as the game's hooks store their value; the host's
    // guard must keep this from running the hook twice.
    void OnCountChange(int32_t newValue);
    void DoCmdAdd(int32_t amount);
    void DoCmdSetLabel(std::string label);
    void DoCmdBuild() { ++buildsRun; }
    void DoRpcShout(std::string text, int32_t count);

    // Operations for the automation `call`: the owner's copy sends, the server shouts.
    void add();
    void shout();
    void label();

    const Operations* operations() const override;
    const Fields* fields() const override;
};

}  // namespace ic
