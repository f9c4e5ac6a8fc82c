/*
 * Puts players' cars back on the road once they have dropped out of the town, on an active server
 * only. Each physics step finds the network manager, tests each connection's player objects
 * against a lowest height and a set of box volumes, and notes those that fell. Once that walk is
 * over, each of their owners is told and given the same kind of car again.
 */
#include "multiplayer/Server_FallOutWatch.h"

#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/physics/BoxCollider.h"

#include <algorithm>
#include <cmath>

namespace ic {

namespace {

bool inside(const GameObject& volume, Vec3 p) {
    const auto* box = volume.getComponent<BoxCollider>();
    if (!box) return false;
    // Measured in the volume's own space, so a turned or scaled box is tested along its own sides.
    // A point exactly on a face counts as inside.
    Vec3 d = volume.transform().inverseTransformPoint(p) - box->center;
    return std::fabs(d.x) <= 0.5f * box->size.x && std::fabs(d.y) <= 0.5f * box->size.y &&
           std::fabs(d.z) <= 0.5f * box->size.z;
}

}  // namespace

ZRK_NetworkManager* Server_FallOutWatch::manager() {
    // Asked every step: a search by name walks the whole town, its id is one look-up.
    GameObject* holder = managerObject_ ? engine().findById(managerObject_) : nullptr;
    // The remembered id is trusted only while it still leads to a live object of the right name;
    // otherwise the search runs again, and on each step until a manager is found.
    if (!holder || holder->destroyed() || holder->name() != ZRK_NetworkManager::kObjectName) {
        holder = engine().find(ZRK_NetworkManager::kObjectName);
        managerObject_ = holder ? holder->id() : 0;
    }
    return holder ? holder->getComponent<ZRK_NetworkManager>() : nullptr;
}

bool Server_FallOutWatch::hasFallen(Vec3 p) const {
    // Height alone decides first; the volumes catch places at or above that level. Empty slots in
    // the list are skipped.
    if (p.y < StreetLevel) return true;
    return std::any_of(FallOutVolumes.begin(), FallOutVolumes.end(),
                       [&](const GameObject* v) { return v && inside(*v, p); });
}

void Server_FallOutWatch::fixedUpdate() {
    ZRK_NetworkManager* m = manager();
    if (!m || !m->serverActive()) return;
    struct Fallen {
        NetworkConnection* conn;
        int slot;
        int32_t vehicle;
    };
    std::vector<Fallen> fallen;
    for (NetworkConnection* conn : m->connections())
        for (const NetworkConnection::PlayerObject& p : conn->playerObjects()) {
            // A car already waiting for its place is passed over, or it would be respawned again
            // on every step until it is moved.
            if (!p.object || !hasFallen(p.object->transform().position()) || m->waitingToPlace(*conn, p.slot)) continue;
            // The same car again: the one the player drove, as the owner asks after a wreck.
            const auto* id = p.object->getComponent<NetworkIdentity>();
            auto made = std::find(m->PlayerPrefabs.begin(), m->PlayerPrefabs.end(),
                                  id ? id->templateName() : std::string());
            // The position in PlayerPrefabs is the vehicle's number: a match on the third entry
            // gives 2. A car without an identity, or with a template not in the list, comes back
            // as number 0.
            int32_t vehicle = made == m->PlayerPrefabs.end() ? 0
                                                             : static_cast<int32_t>(made - m->PlayerPrefabs.begin());
            fallen.push_back({conn, p.slot, vehicle});
            Vec3 at = p.object->transform().position();
            engine()
                .log()
                .info("Server_FallOutWatch: {} of connection {} fell out of the town at ({:.1f}, {:.1f}, {:.1f})",
                      p.object->name(), conn->connectionId(), at.x, at.y, at.z);
        }
    // After the walk: a respawn changes the connection's player objects.
    for (const Fallen& f : fallen) {
        ++carsPutBack_;
        m->tellPlayer(*f.conn, kFellOut);
        m->respawnPlayer(*f.conn, f.slot, f.vehicle);
    }
}

const Fields* Server_FallOutWatch::fields() const {
    static const Fields f = Fields::of<Server_FallOutWatch>()
                                .field("StreetLevel", &Server_FallOutWatch::StreetLevel)
                                .computed("carsPutBack", [](const Server_FallOutWatch& w) { return w.carsPutBack(); });
    return &f;
}

}  // namespace ic
