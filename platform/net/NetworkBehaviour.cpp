/*
 * Connects networked components to the NetworkWorld that carries their traffic. As the members of
 * a behaviour are constructed, its replicated variables and remote calls enter themselves in the
 * behaviour's tables, and declaration order there fixes both the change bits and the order of
 * values on the wire. Role questions go to the nearest NetworkIdentity, and without one to the
 * state of the world. Outgoing calls are handed to the world already encoded, while incoming state
 * is checked in full on a copy of the reader before a value is stored.
 */
#include "platform/net/NetworkBehaviour.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkWorld.h"

namespace ic {

namespace {
NetworkWorld* worldOf(const Engine& e) {
    auto* s = e.service<NetworkService>();
    return s ? &s->world() : nullptr;
}
}  // namespace

// ---- NetworkIdentity ----------------------------------------------------------------------

bool NetworkIdentity::isServer() const {
    // A spawned object answers from its own flag; only while the net id is 0 does the running
    // state of the whole process decide.
    if (netId_ != 0) return onServer_;
    auto* w = worldOf(engine());
    return w && w->serverActive();
}

bool NetworkIdentity::isClient() const {
    if (netId_ != 0) return onClient_;
    auto* w = worldOf(engine());
    return w && w->clientActive();
}

bool NetworkIdentity::hasAuthority() const {
    if (netId_ == 0) return isServer();
    // On the server an object owned by a remote connection gives false, because that client drives
    // it; with no owner, or the host's own client as owner, the server does.
    if (onServer_) return owner_ == nullptr || owner_->isLocal();
    return ownedHere_;
}

int NetworkIdentity::ownerConnectionId() const { return ownerId_; }

const std::vector<NetworkBehaviour*>& NetworkIdentity::behaviours() const {
    // The list is gathered once and then kept, so a behaviour added to the object after the first
    // call does not appear in it.
    if (!behavioursKnown_) {
        behaviours_ = gameObject().getComponentsInChildren<NetworkBehaviour>(true);
        behavioursKnown_ = true;
    }
    return behaviours_;
}

const Fields* NetworkIdentity::fields() const {
    static const Fields f = Fields::of<NetworkIdentity>()
                                .computed("netId", [](const NetworkIdentity& i) { return i.netId(); })
                                .computed("isServer", [](const NetworkIdentity& i) { return i.isServer(); })
                                .computed("isClient", [](const NetworkIdentity& i) { return i.isClient(); })
                                .computed("hasAuthority", [](const NetworkIdentity& i) { return i.hasAuthority(); })
                                .computed("isLocalPlayer", [](const NetworkIdentity& i) { return i.isLocalPlayer(); })
                                .computed("template", [](const NetworkIdentity& i) { return i.templateName(); });
    return &f;
}

void NetworkIdentity::onDestroy() {
    if (world_) world_->identityDestroyed(*this);
}

// ---- tables ---------------------------------------------------------------------------------

SyncVarBase::SyncVarBase(NetworkBehaviour* owner) : owner_(owner) {
    // The index is taken before the push, so the first variable gets bit 1, the second 2 and the
    // third 4. Reordering the member declarations therefore changes the wire format, and both ends
    // must agree on it.
    size_t index = owner->syncVars_.size();
    owner->syncVars_.push_back(this);
    // More than 32 variables cannot be told apart in the mask; such a variable is never sent.
    bit_ = index < 32 ? (1u << index) : 0;
}

// A channel outside the range falls back to channel 0. The hash is computed from the name alone,
// so renaming a call changes its hash.
RemoteCallBase::RemoteCallBase(NetworkBehaviour* owner, CallKind kind, std::string_view name, uint8_t channel,
                               uint16_t workCost)
    : owner_(owner),
      kind_(kind),
      name_(name),
      hash_(fnv1a32(name)),
      channel_(channel < kChannelCount ? channel : 0),
      workCost_(workCost) {
    owner->calls_.push_back(this);
}

void RemoteCallBase::sendCommand(const NetWriter& args, const std::function<void()>& runHere) {
    NetworkWorld* w = worldOf(owner_->engine());
    if (!w) {
        owner_->engine().log().error("Command {} called with no active client; dropped", name_);
        return;
    }
    w->sendCommand(*owner_, *this, args, runHere);
}

void RemoteCallBase::sendClientRpc(const NetWriter& args, const std::function<void()>& runHere) {
    NetworkWorld* w = worldOf(owner_->engine());
    if (!w) {
        owner_->engine().log().error("Client call {} called with no active server; dropped", name_);
        return;
    }
    w->sendClientRpc(*owner_, *this, args, runHere);
}

// ---- NetworkBehaviour -----------------------------------------------------------------------

NetworkIdentity* NetworkBehaviour::identity() const {
    // The search starts at the behaviour's own object and climbs, so the nearest identity wins.
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* id = o->getComponent<NetworkIdentity>()) return id;
    return nullptr;
}

bool NetworkBehaviour::isServer() const {
    if (auto* id = identity()) return id->isServer();
    auto* w = worldOf(engine());
    return w && w->serverActive();
}

bool NetworkBehaviour::isClient() const {
    if (auto* id = identity()) return id->isClient();
    auto* w = worldOf(engine());
    return w && w->clientActive();
}

bool NetworkBehaviour::hasAuthority() const {
    if (auto* id = identity()) return id->hasAuthority();
    return isServer();
}

bool NetworkBehaviour::isLocalPlayer() const {
    auto* id = identity();
    return id && id->isLocalPlayer();
}

uint32_t NetworkBehaviour::netId() const {
    auto* id = identity();
    return id ? id->netId() : 0;
}

int NetworkBehaviour::playerControllerId() const {
    auto* id = identity();
    return id ? id->playerControllerId() : -1;
}

NetworkConnection* NetworkBehaviour::connectionToClient() const {
    auto* id = identity();
    return id ? id->connectionToClient() : nullptr;
}

NetworkManager* NetworkBehaviour::networkManager() const {
    auto* w = worldOf(engine());
    return w ? w->manager() : nullptr;
}

// SyncVar::set asks this to decide whether a variable's hook must run at once on a host.
bool NetworkBehaviour::localClientActive() const {
    auto* w = worldOf(engine());
    return w && w->isHost() && w->clientActive();
}

bool NetworkBehaviour::serverOnly(std::string_view operation) const {
    if (isServer()) return true;
    engine().log().warning("[Server] {}::{} called where no server is active", typeName(), operation);
    return false;
}

void NetworkBehaviour::writeFullState(NetWriter& w) const {
    for (auto* v : syncVars_) v->write(w);
}

bool NetworkBehaviour::readFullState(NetReader& r) {
    // Checked whole first, so a bad state leaves every value as it was.
    NetReader probe = r;
    for (auto* v : syncVars_)
        if (!v->skip(probe)) return r.fail(probe.error());
    // Passing false stores the values directly, so no hook runs for a full state. Bytes after the
    // last variable stay unread in the reader.
    for (auto* v : syncVars_) v->read(r, false);
    return r.ok();
}

void NetworkBehaviour::writeUpdate(NetWriter& w, uint32_t mask) const {
    w.writePacked(mask);
    for (auto* v : syncVars_)
        if (mask & v->bit_) v->write(w);
}

bool NetworkBehaviour::readUpdate(NetReader& r) {
    uint32_t mask = 0;
    if (!r.readPacked(mask)) return false;
    // With three variables this is (1 << 3) - 1 = 7, so a mask of 8 is refused. The case of 32 is
    // separate because shifting a 32-bit value by 32 is undefined.
    uint32_t known = syncVars_.size() >= 32 ? 0xFFFFFFFFu : ((1u << syncVars_.size()) - 1);
    if (mask & ~known) return r.fail("the mask names variables the behaviour does not have");
    NetReader probe = r;
    for (auto* v : syncVars_)
        if ((mask & v->bit_) && !v->skip(probe)) return r.fail(probe.error());
    // Leftover bytes refuse the update here, while no variable has changed and no hook has run.
    if (!probe.expectEnd()) return r.fail(probe.error());
    // Passing true gives a variable with a hook its value through the hook, which has to store it
    // itself.
    for (auto* v : syncVars_)
        if (mask & v->bit_) v->read(r, true);
    return r.ok();
}

}  // namespace ic
