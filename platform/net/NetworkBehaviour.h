#pragma once
// Networked objects: a NetworkIdentity on the root of every networked object, and
// NetworkBehaviour components that declare replicated variables, commands and client calls as
// members (see platform/net/Network.h for an example).

#include "platform/core/Component.h"
#include "platform/net/Wire.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace ic {

class NetworkBehaviour;
class NetworkConnection;
class NetworkManager;
class NetworkWorld;

// The network's view of one object: its net id (handed out by the server only, from a range
// of its own, so local-only objects never shift it), its owner and what this process may do with it.
class NetworkIdentity : public Component {
    IC_COMPONENT(NetworkIdentity)

public:
    // 0 until the server spawns the object (or a client creates its copy).
    uint32_t netId() const { return netId_; }
    // The server knows the object (spawned by this process's server), or, for an object that
    // was never spawned (a scene object), a server runs in this process.
    bool isServer() const;
    // The object is a client's copy, or the host's own client sees it.
    bool isClient() const;
    // This process may drive the object: the owning client's copy; on the server, an object
    // with no owner or one owned by the host's own client.
    bool hasAuthority() const;
    // The object is this process's client's player object.
    bool isLocalPlayer() const { return localPlayer_; }
    // On the server: the connection that owns the object, or nullptr.
    NetworkConnection* connectionToClient() const { return owner_; }
    // The owner's connection id as the server numbers it; -1 for none (on clients: -1 unless it is ours).
    int ownerConnectionId() const;
    // The player slot when the object is a player object, else -1.
    int playerControllerId() const { return playerSlot_; }
    // The registered template the object was made from ("" for a scene object).
    const std::string& templateName() const { return templateName_; }
    bool spawned() const { return netId_ != 0; }

    // The networked behaviours of the object, in the order the wire addresses them: the
    // object's own components first, then its children's, depth-first.
    const std::vector<NetworkBehaviour*>& behaviours() const;

    const Fields* fields() const override;
    void onDestroy() override;

private:
    friend class NetworkWorld;
    friend class NetworkManager;
    NetworkWorld* world_ = nullptr;  // set while the object is spawned
    uint32_t netId_ = 0;
    NetworkConnection* owner_ = nullptr;  // server side
    int ownerId_ = -1;
    int playerSlot_ = -1;
    bool onServer_ = false;
    bool onClient_ = false;
    bool ownedHere_ = false;  // client side: the server gave this client authority
    bool localPlayer_ = false;
    std::string templateName_;
    mutable std::vector<NetworkBehaviour*> behaviours_;
    mutable bool behavioursKnown_ = false;
};

// One replicated variable, command or client call, as the behaviour's tables list them.
class SyncVarBase {
public:
    virtual ~SyncVarBase() = default;
    virtual void write(NetWriter& w) const = 0;
    // Reads a value; with `callHook` a variable with a hook hands the value to its hook (which
    // stores it) instead of storing it. False when the bytes are not this variable's form.
    virtual bool read(NetReader& r, bool callHook) = 0;
    // Reads past a value without keeping it (an update is checked whole before any of it applies).
    virtual bool skip(NetReader& r) const = 0;
    virtual std::string_view form() const = 0;

protected:
    explicit SyncVarBase(NetworkBehaviour* owner);
    NetworkBehaviour* owner_;
    uint32_t bit_ = 0;
    friend class NetworkBehaviour;
};

enum class CallKind : uint8_t { Command, ClientRpc };

class RemoteCallBase {
public:
    virtual ~RemoteCallBase() = default;
    const std::string& name() const { return name_; }
    uint32_t hash() const { return hash_; }
    uint8_t channel() const { return channel_; }
    CallKind kind() const { return kind_; }
    // What running the body costs the server beyond decoding it, in the units of the peer
    // limits' work budget (peerlimits::kBuildObjectCost for a body that builds a car).
    uint16_t workCost() const { return workCost_; }
    // The argument forms in declaration order ("float", "string", ...), for docs and tools.
    virtual std::vector<std::string_view> forms() const = 0;
    // Decodes every argument (form and length checked here, for every call alike) and runs
    // the body. False, with the reason in `r`, when the arguments are malformed or there are
    // bytes left over; the body then does not run.
    virtual bool dispatch(NetReader& r) = 0;

protected:
    RemoteCallBase(NetworkBehaviour* owner, CallKind kind, std::string_view name, uint8_t channel, uint16_t workCost);
    // The send rules of the layer; `args` holds the encoded arguments.
    void sendCommand(const NetWriter& args, const std::function<void()>& runHere);
    void sendClientRpc(const NetWriter& args, const std::function<void()>& runHere);
    NetworkBehaviour* owner_;
    CallKind kind_;
    std::string name_;
    uint32_t hash_;
    uint8_t channel_;
    uint16_t workCost_;
};

class NetworkBehaviour : public Component {
public:
    bool isServer() const;
    bool isClient() const;
    bool hasAuthority() const;
    bool isLocalPlayer() const;
    uint32_t netId() const;
    int playerControllerId() const;
    // The identity on this object or the nearest ancestor; nullptr for a behaviour outside any networked object.
    NetworkIdentity* identity() const;
    NetworkConnection* connectionToClient() const;
    // The manager of this engine's network layer, or nullptr when none exists.
    NetworkManager* networkManager() const;

    // The channel of this behaviour's state updates and how often at most they go out.
    virtual uint8_t networkChannel() const { return 0; }
    virtual float networkSendInterval() const { return 0.1f; }

    // Called once the layer knows the object: on the server when it is spawned; on a client
    // after its copy got its full state; for the local player and the owner once that is known.
    virtual void onStartServer() {}
    virtual void onStartClient() {}
    virtual void onStartLocalPlayer() {}
    virtual void onStartAuthority() {}

    // For server-only operations: true on a server; elsewhere logs a warning naming the
    // operation and returns false, so the operation can return at once.
    bool serverOnly(std::string_view operation) const;

    // Replicated variables not yet sent, one bit each in declaration order (1, 2, 4, ...).
    uint32_t syncVarDirtyBits() const { return dirtyBits_; }
    const std::vector<SyncVarBase*>& syncVars() const { return syncVars_; }
    const std::vector<RemoteCallBase*>& remoteCalls() const { return calls_; }

    // The full state: every replicated variable in declaration order, no mask.
    void writeFullState(NetWriter& w) const;
    bool readFullState(NetReader& r);
    // An update: the dirty mask as a packed u32, then the variables whose bits are set, in bit order.
    void writeUpdate(NetWriter& w, uint32_t mask) const;
    bool readUpdate(NetReader& r);

protected:
    NetworkBehaviour() = default;

private:
    friend class SyncVarBase;
    friend class RemoteCallBase;
    template <class T> friend class SyncVar;
    friend class NetworkWorld;
    void setDirty(uint32_t bit) { dirtyBits_ |= bit; }
    bool localClientActive() const;

    std::vector<SyncVarBase*> syncVars_;
    std::vector<RemoteCallBase*> calls_;
    uint32_t dirtyBits_ = 0;
    double lastSendTime_ = -1e30;
    // Sent unreliably and not yet confirmed by a reliable copy: the variables changed since,
    // and when they go again if they stay as they are (see NetworkWorld::sendUpdates).
    uint32_t settleBits_ = 0;
    double settleAt_ = 0;
    bool hookGuard_ = false;
};

// A replicated variable: set on the server only, sent to every client; declared as a member
//   SyncVar<std::string> syncPlayerName{this, &Self::OnNameChange};      // hook, initial T{}
//   SyncVar<int32_t> syncPlayerDmgState{this, 3, &Self::OnDmgStateChange};
//   SyncVar<Vec3> syncPos{this};                                        // no hook
template <class T> class SyncVar final : public SyncVarBase {
public:
    template <class C> explicit SyncVar(C* owner, T initial = T{}) : SyncVarBase(owner), value_(std::move(initial)) {}
    template <class C, class A> SyncVar(C* owner, void (C::*hook)(A)) : SyncVar(owner, T{}, hook) {}
    template <class C, class A>
    SyncVar(C* owner, T initial, void (C::*hook)(A))
        : SyncVarBase(owner), value_(std::move(initial)), hook_([owner, hook](const T& v) { (owner->*hook)(v); }) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }

    // On the server: with the host's own client active and a hook, the hook runs at once (a
    // guard stops the hook's own store from running it again); then the value is stored and
    // marked changed if it differs exactly. Elsewhere the value is only stored here.
    SyncVar& operator=(const T& v) {
        set(v);
        return *this;
    }
    void set(const T& v) {
        NetworkBehaviour& b = *owner_;
        if (!b.isServer()) {
            value_ = v;
            return;
        }
        if (hook_ && b.localClientActive() && !b.hookGuard_) {
            b.hookGuard_ = true;
            hook_(v);
            b.hookGuard_ = false;
        }
        if (!(value_ == v)) {
            value_ = v;
            b.setDirty(bit_);
        }
    }

    void write(NetWriter& w) const override { NetCodec<T>::write(w, value_); }
    bool read(NetReader& r, bool callHook) override {
        T v{};
        if (!r.read(v)) return false;
        if (callHook && hook_)
            hook_(v);
        else
            value_ = std::move(v);
        return true;
    }
    bool skip(NetReader& r) const override {
        T v{};
        return r.read(v);
    }
    std::string_view form() const override { return NetCodec<T>::form; }

private:
    T value_;
    std::function<void(const T&)> hook_;
};

// Lets a field table list a replicated variable as it stands:
//   Fields::of<Client_Vehicle_Manager>().field("syncPlayerName", &Client_Vehicle_Manager::syncPlayerName)
template <class Json, class T> void to_json(Json& j, const SyncVar<T>& v) { j = v.get(); }

namespace detail {
template <class... Args> struct CallArgs {
    static void encode(NetWriter& w, const Args&... args) { (NetCodec<Args>::write(w, args), ...); }
    static bool decode(NetReader& r, std::tuple<Args...>& out) {
        bool good = std::apply([&](auto&... a) { return (r.read(a) && ...); }, out);
        return good && r.expectEnd();
    }
};
}  // namespace detail

// A command or a client call of a networked behaviour, declared as a member (see the two
// names below). Its arguments are encoded and decoded here, for every call alike.
template <CallKind Kind, class... Args> class RemoteCall final : public RemoteCallBase {
public:
    template <class C, class... P>
    RemoteCall(C* owner, std::string_view name, void (C::*body)(P...), uint8_t channel = 0, uint16_t workCost = 0)
        : RemoteCallBase(owner, Kind, name, channel, workCost),
          body_([owner, body](const Args&... a) { (owner->*body)(a...); }) {}

    void operator()(const Args&... args) {
        NetWriter w;
        detail::CallArgs<Args...>::encode(w, args...);
        if constexpr (Kind == CallKind::Command)
            sendCommand(w, [&] { body_(args...); });
        else
            sendClientRpc(w, [&] { body_(args...); });
    }
    std::vector<std::string_view> forms() const override { return {NetCodec<Args>::form...}; }
    bool dispatch(NetReader& r) override {
        std::tuple<Args...> a;
        if (!detail::CallArgs<Args...>::decode(r, a)) return false;
        std::apply(body_, a);
        return true;
    }

private:
    std::function<void(const Args&...)> body_;
};

// A command: called on the owner's copy, runs on the server; declared as a member
//   Command<float, float, float, float> CmdMove{this, "CmdMove", &Self::DoCmdMove};
//   Command<int32_t> CmdRespawn{this, "CmdRespawn", &Self::DoCmdRespawn, 0, peerlimits::kBuildObjectCost};
// With no client active the call is logged as an error and dropped; on the host's own object the
// body runs at once; otherwise the call goes to the server, which runs it only when the sender
// owns the object.
template <class... Args> using Command = RemoteCall<CallKind::Command, Args...>;

// A client call: called on the server, runs on every client's copy (on a host also on the
// host's own copy, at once); declared as a member
//   ClientRpc<float, bool> RpcRemoteStopVehicle{this, "RpcRemoteStopVehicle", &Self::DoRpcRemoteStopVehicle};
// With no server active the call is logged as an error and dropped.
template <class... Args> using ClientRpc = RemoteCall<CallKind::ClientRpc, Args...>;

}  // namespace ic
