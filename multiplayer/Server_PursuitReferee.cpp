/*
 * Runs the pursuit on the server as a state machine over the round's phase: waiting, head start,
 * running, ended, then another round or waiting again. setUp creates the round object once and
 * installs this object as the manager's placement rule, through which vehicleFor and startsFor
 * decide what a player drives and where it starts. fixedUpdate moves the phases on, while rams
 * arrive on their own through carContact; both feed one bust meter, and either can end the round.
 * Player records are kept by connection id and outlast the round.
 */
#include "multiplayer/Server_PursuitReferee.h"

#include "multiplayer/Client_Rigidbody_Sync.h"
#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/GroundDistance.h"
#include "multiplayer/PursuitRound.h"
#include "multiplayer/Server_PursuitContact.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

#include <algorithm>
#include <cmath>

namespace ic {

namespace {

constexpr float kKmhPerMs = 3.6f;

// "Ann", "Ann and Bob", "Ann, Bob and Cy".
std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // The separator goes in front of each name but the first: of three names the second gets
        // the comma, and the third, where i + 1 is 3, gets the "and".
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

}  // namespace

// ---- set-up ------------------------------------------------------------------------------------

ZRK_NetworkManager* Server_PursuitReferee::manager() const {
    GameObject* holder = engine().find(ZRK_NetworkManager::kObjectName);
    return holder ? holder->getComponent<ZRK_NetworkManager>() : nullptr;
}

// Only a first try: fixedUpdate asks again on each step, so a server that becomes active later is
// still picked up.
void Server_PursuitReferee::start() { setUp(); }

bool Server_PursuitReferee::setUp() {
    if (setUp_) return round_ != nullptr;
    ZRK_NetworkManager* m = manager();
    if (!m || !m->serverActive()) return false;
    // Marked before the mode and the template are looked at, so a town that fails either is not
    // tried again. While the manager is absent or inactive nothing is marked, and the next step
    // tries afresh.
    setUp_ = true;
    if (m->Mode != TownMode::Pursuit) return false;
    GameObject* o = m->instantiate(PursuitRound::kTemplate, {}, {});
    if (!o) {
        engine().log().error("Server_PursuitReferee: no {} template; the town stays a free drive",
                             PursuitRound::kTemplate);
        return false;
    }
    round_ = o->getComponent<PursuitRound>();
    roundObject_ = o->id();
    round_->roundSeconds = m->RoundSeconds;
    m->spawn(*o);
    m->PlacementRule = this;
    meter_ = PursuitBustMeter(Meter);
    engine().log().info("Server_PursuitReferee: an online pursuit, rounds of {:.0f} s",
                        static_cast<double>(m->RoundSeconds));
    return true;
}

void Server_PursuitReferee::onDestroy() {
    // Cleared only while it still points here, so a rule that someone else has installed since
    // stays in place.
    if (ZRK_NetworkManager* m = manager(); m && m->PlacementRule == this) m->PlacementRule = nullptr;
}

// ---- who plays ---------------------------------------------------------------------------------

Server_PursuitReferee::Player& Server_PursuitReferee::player(int connectionId) {
    // An existing record is left alone, so a player keeps its place in the rotation, its scores
    // and its police vehicle. Whichever of the manager's questions or the step's roll call meets a
    // connection first gives it its order.
    auto [it, made] = players_.try_emplace(connectionId);
    if (made) it->second.order = nextOrder_++;
    return it->second;
}

std::vector<Server_PursuitReferee::Present> Server_PursuitReferee::presentPlayers() {
    std::vector<Present> out;
    ZRK_NetworkManager* m = manager();
    for (NetworkConnection* conn : m->connections()) {
        GameObject* car = conn->playerObject(0);
        // A player whose car is still waiting to be placed counts as present. Without this a
        // respawn in a game of two would drop the count to one and end the round for lack of
        // police.
        if (!car && !m->waitingToPlace(*conn, 0)) continue;
        Player& p = player(conn->connectionId());
        // A fresh car has no name until its owner sends it: the player keeps the last one.
        if (Client_Vehicle_Manager* named = managerOf(car); named && !named->syncPlayerName.get().empty())
            p.name = named->syncPlayerName.get();
        out.push_back({conn, car});
    }
    // In the order they came: the rotation's.
    std::sort(out.begin(), out.end(), [&](const Present& a, const Present& b) {
        // The loop above has made a record for each entry, so these lookups insert nothing while
        // the sort runs.
        return players_[a.conn->connectionId()].order < players_[b.conn->connectionId()].order;
    });
    return out;
}

GameObject* Server_PursuitReferee::carOf(int connectionId) const {
    NetworkConnection* conn = manager()->connection(connectionId);
    return conn ? conn->playerObject(0) : nullptr;
}

Client_Vehicle_Manager* Server_PursuitReferee::managerOf(GameObject* car) const {
    return car ? car->getComponent<Client_Vehicle_Manager>() : nullptr;
}

std::string Server_PursuitReferee::nameOf(int connectionId) const {
    // The kept name comes first because it needs neither car nor connection: the text for a
    // getaway that has just left is built from it. After it come the name on the car and then a
    // label such as "Player 3".
    if (auto it = players_.find(connectionId); it != players_.end() && !it->second.name.empty()) return it->second.name;
    Client_Vehicle_Manager* car = managerOf(carOf(connectionId));
    if (car && !car->syncPlayerName.get().empty()) return car->syncPlayerName.get();
    return "Player " + std::to_string(connectionId);
}

// ---- the manager's questions -----------------------------------------------------------------

int32_t Server_PursuitReferee::vehicleFor(const NetworkConnection& conn, int32_t asked) {
    Player& p = player(conn.connectionId());
    // Only a police model is remembered. A player that asks for some other car keeps its earlier
    // police choice for the rounds in which it chases.
    if (std::find(PoliceVehicles.begin(), PoliceVehicles.end(), asked) != PoliceVehicles.end()) p.policeVehicle = asked;
    // Between rounds a player drives what it chose.
    if (!round_ || round_->between()) return asked;
    // During a round the wish no longer decides: the role does, so a car placed again after a fall
    // is still the right kind.
    return conn.connectionId() == getaway_ ? GetawayVehicle : p.policeVehicle;
}

std::vector<GameObject*> Server_PursuitReferee::startsFor(const NetworkConnection& conn,
                                                          const std::vector<GameObject*>& starts) {
    if (!round_ || round_->between()) return starts;
    auto farthestFrom = [&](const std::vector<Vec3>& cars) {
        std::vector<std::pair<float, GameObject*>> scored;
        for (GameObject* s : starts) {
            float nearest = 1e9f;
            // A start scores the distance to the car nearest to it: with cars 20 and 90 away it
            // scores 20, so one car close by is enough to spoil it. With no cars all starts score
            // 1e9, and the stable sort leaves them in the order given.
            for (Vec3 c : cars) nearest = std::min(nearest, groundDistance(c, s->transform().position()));
            scored.push_back({nearest, s});
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<GameObject*> out;
        for (const auto& [d, s] : scored) out.push_back(s);
        return out;
    };
    if (conn.connectionId() == getaway_) {
        // A round's first car goes to the front of the row; a later one (after a fall) as far
        // from the police as the starts allow.
        if (placingRound_) return starts;
        std::vector<Vec3> police;
        for (NetworkConnection* c : manager()->connections())
            if (GameObject* car = c->playerObject(0); car && c->connectionId() != getaway_)
                police.push_back(car->transform().position());
        return farthestFrom(police);
    }
    GameObject* getawayCar = carOf(getaway_);
    if (!getawayCar) return starts;
    // In turn among those well away from the getaway; then the rest, the farthest first.
    const Vec3 g = getawayCar->transform().position();
    // With a clearance of 50 and starts 30, 80, 60 and 40 from the getaway, the first loop takes
    // 80 and 60 in the row's order and the second adds 40, then 30. No start is dropped, so a
    // crowded town still has places to offer.
    std::vector<GameObject*> out;
    for (GameObject* s : starts)
        if (groundDistance(s->transform().position(), g) >= PoliceStartClearance) out.push_back(s);
    for (GameObject* s : farthestFrom({g}))
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

// ---- the round ---------------------------------------------------------------------------------

void Server_PursuitReferee::fixedUpdate() {
    if (!setUp()) return;
    // The id is looked up before round_ is used, since the pointer would dangle once the round's
    // object is destroyed. setUp makes no second round, so from then on the pursuit stands still
    // and players get the cars and starts they ask for.
    if (!round_ || !engine().findById(roundObject_)) {
        round_ = nullptr;
        return;
    }
    const float dt = static_cast<float>(engine().time().fixedDeltaTime());
    std::vector<Present> present = presentPlayers();
    // A copy, so one step serves one phase: when the head start runs out here, the running clock
    // first moves on the next step.
    const std::string phase = round_->phase.get();
    if (phase == PursuitRound::kWaiting) {
        if (present.size() >= 2) beginRound(present);
    } else if (phase == PursuitRound::kHeadStart) {
        headStart(dt);
        if (round_->phase.get() == PursuitRound::kHeadStart) running(0, present);  // the ends of a round apply already
    } else if (phase == PursuitRound::kRunning) {
        running(dt, present);
    } else {
        ended(dt, present);
    }
    watchGetawayContacts();
    writeScores(present);
}

void Server_PursuitReferee::beginRound(const std::vector<Present>& present) {
    // The next in the order after the last getaway, round again after the last.
    const Present* next = nullptr;
    // The rotation goes by order and not by index, so it survives players leaving. With orders 0,
    // 2 and 5 present and 2 the last getaway, 5 is next; after 5 none is higher, and it falls back
    // to the front, 0.
    for (const Present& p : present)
        if (players_[p.conn->connectionId()].order > lastGetawayOrder_) {
            next = &p;
            break;
        }
    if (!next) next = &present.front();
    // Must name the new getaway before the cars are placed below, because vehicleFor and startsFor
    // tell it from the police by this id.
    getaway_ = next->conn->connectionId();
    lastGetawayOrder_ = players_[getaway_].order;
    meter_.reset();
    heldAt_.clear();
    // Ram times go with the round, or a ram late in one round could earn credit for a bust early
    // in the next.
    rammedAt_.clear();
    roundClock_ = 0;
    round_->round = round_->round.get() + 1;
    round_->phase = PursuitRound::kHeadStart;
    round_->timeLeft = HeadStartSeconds;
    round_->roundSeconds = manager()->RoundSeconds;
    round_->bustMeter = 0;
    round_->winner = PursuitRound::kNobody;
    round_->how = "";
    round_->endText = "";
    // The fresh car is not there yet; running fills this in once it is.
    round_->getawayNetId = 0;

    // Fresh cars for everyone: the getaway's first, at the front, so the police can be put well
    // behind it.
    ZRK_NetworkManager* m = manager();
    // Up only during these respawns: it makes startsFor give the getaway the row as it stands
    // instead of sorting it by distance from the police.
    placingRound_ = true;
    m->respawnPlayer(*next->conn, 0, GetawayVehicle);
    for (const Present& p : present)
        if (p.conn != next->conn) m->respawnPlayer(*p.conn, 0, players_[p.conn->connectionId()].policeVehicle);
    placingRound_ = false;
    engine().log().info("Pursuit round {}: {} is the getaway, {} police", round_->round.get(), nameOf(getaway_),
                        present.size() - 1);
}

void Server_PursuitReferee::headStart(float dt) {
    // Where each police car stands once its fresh car is there: it is held on its brakes there.
    for (NetworkConnection* conn : manager()->connections()) {
        if (conn->connectionId() == getaway_) continue;
        // The first place seen for a net id stays, so a car that creeps forward is still measured
        // from where it first stood. A replacement car with another net id gets an entry of its
        // own.
        if (auto* car = managerOf(conn->playerObject(0)))
            heldAt_.try_emplace(car->netId(), car->gameObject().transform().position());
    }
    round_->timeLeft = std::max(0.0f, round_->timeLeft.get() - dt);
    if (round_->timeLeft.get() > 0) return;
    // Comes after the loop above, which has recorded a place for each police car that is there,
    // and before the clock of the round proper is set.
    putBackJumpedStarts();
    round_->phase = PursuitRound::kRunning;
    round_->timeLeft = manager()->RoundSeconds;
    engine().log().info("Pursuit round {}: the police are off", round_->round.get());
}

void Server_PursuitReferee::putBackJumpedStarts() {
    ZRK_NetworkManager* m = manager();
    // Gathered first and respawned afterwards, so that no car is swapped while the connections are
    // being walked.
    std::vector<NetworkConnection*> jumped;
    for (NetworkConnection* conn : m->connections()) {
        auto* car = managerOf(conn->playerObject(0));
        if (!car || conn->connectionId() == getaway_) continue;
        auto held = heldAt_.find(car->netId());
        if (held != heldAt_.end() &&
            groundDistance(car->gameObject().transform().position(), held->second) > JumpedStartSlack)
            jumped.push_back(conn);
    }
    for (NetworkConnection* conn : jumped) {
        engine().log().warning("Pursuit round {}: connection {} drove off before the head start was over; put back",
                               round_->round.get(), conn->connectionId());
        m->tellPlayer(*conn, kJumpedStart);
        m->respawnPlayer(*conn, 0, players_[conn->connectionId()].policeVehicle);
    }
}

void Server_PursuitReferee::running(float dt, const std::vector<Present>& present) {
    ZRK_NetworkManager* m = manager();
    // Tested before the number of players: when the getaway of a game of two leaves, one player
    // remains, and the other order would blame it on missing police.
    if (!m->connection(getaway_)) {
        endRound(PursuitRound::kNobody, "left", nameOf(getaway_) + " left the game: no contest.");
        return;
    }
    GameObject* getawayCar = carOf(getaway_);
    Client_Vehicle_Manager* getaway = managerOf(getawayCar);
    round_->getawayNetId = getaway ? getaway->netId() : 0;
    // A damage state of 0 means wrecked. A getaway that has no car at the moment is not taken for
    // wrecked; the round goes on while it waits for one.
    if (getaway && getaway->syncPlayerDmgState.get() == 0) {
        endRound(PursuitRound::kPolice, "wrecked", nameOf(getaway_) + "'s getaway car was wrecked.");
        return;
    }
    if (present.size() < 2) {
        endRound(PursuitRound::kNobody, "no police", "No police are left: no contest.");
        return;
    }
    // The head start calls with a step of 0 and stops here: the endings above hold for it, but the
    // meter, the clock and the getaway's seconds do not move.
    if (dt <= 0) return;
    int close = 0, near = 0;
    if (getawayCar)
        for (const Present& p : present) {
            if (p.conn->connectionId() == getaway_ || !p.car) continue;
            const float d = groundDistance(p.car->transform().position(), getawayCar->transform().position());
            // The two counts are independent, so with limits of 10 and 30 a car 8 away adds to
            // both. Only the close ones drive the meter; the near ones are just published.
            close += d <= CloseDistance ? 1 : 0;
            near += d <= NearDistance ? 1 : 0;
        }
    round_->policeNear = near;
    meter_.advance(dt, close);
    round_->bustMeter = meter_.value();
    // The bust comes before the clock, so a meter that fills on the very last step gives the round
    // to the police.
    if (meter_.busted()) {
        creditBust();
        return;
    }
    // Counts neither the head start nor the step in which the bust falls.
    players_[getaway_].getawaySeconds += dt;
    roundClock_ += dt;
    round_->timeLeft = std::max(0.0f, round_->timeLeft.get() - dt);
    if (round_->timeLeft.get() <= 0) {
        ++players_[getaway_].escapes;
        endRound(PursuitRound::kGetaway, "escaped", nameOf(getaway_) + " got away: the clock ran out.");
    }
}

void Server_PursuitReferee::carContact(GameObject& car, GameObject& other) {
    // Contacts come in outside fixedUpdate, so the phase has to be tested here as well. Comparing
    // with the getaway's present car drops contacts of a car that still carries the component but
    // is no longer the one chased.
    if (!round_ || round_->phase.get() != PursuitRound::kRunning || &car != carOf(getaway_)) return;
    auto* rammer = managerOf(&other);
    NetworkConnection* conn = rammer ? rammer->connectionToClient() : nullptr;
    // A ram needs a vehicle that is the present car of a player other than the getaway; scenery
    // and cars without an owner fall out here.
    if (!conn || conn->connectionId() == getaway_ || conn->playerObject(0) != &other) return;
    Player& p = player(conn->connectionId());
    const double now = engine().time().time();
    // A car pressed against another touches it again and again: that is one ram.
    if (now - p.lastRamAt < RamEvery) return;
    // A contact turned away above does not move this time. With a RamEvery of 2 and a ram at 10 s,
    // a touch at 11 s is ignored and one at 12 s counts, so steady pushing scores once per
    // interval.
    p.lastRamAt = now;
    // Noted before the meter is asked, so that the driver whose ram completes the bust is found by
    // creditBust even if its car has bounced clear.
    rammedAt_[conn->connectionId()] = now;
    const float kmh = getawayKmh();
    const bool busted = meter_.ram(kmh);
    round_->bustMeter = meter_.value();
    engine().log().info("Pursuit round {}: {} rammed the getaway at {:.0f} km/h; the meter at stop {}",
                        round_->round.get(), nameOf(conn->connectionId()), static_cast<double>(kmh), meter_.stop());
    // Ending the round changes the phase, so further contacts in the same step are dropped by the
    // test at the top and the bust is credited once.
    if (busted) creditBust();
}

float Server_PursuitReferee::getawayKmh() const {
    // As its driver reported it last: the copy here is already pushed by the ram.
    GameObject* car = carOf(getaway_);
    auto* sync = car ? car->getComponent<Client_Rigidbody_Sync>() : nullptr;
    // 20 m/s gives 72 km/h. Without a car or its sync component the ram still counts, at speed 0.
    return sync ? sync->syncVelocity.get().length() * kKmhPerMs : 0.0f;
}

void Server_PursuitReferee::creditBust() {
    // Everyone close at the bust, and whoever rammed it a moment before.
    GameObject* getawayCar = carOf(getaway_);
    const double now = engine().time().time();
    std::vector<std::string> names;
    for (NetworkConnection* conn : manager()->connections()) {
        const int id = conn->connectionId();
        GameObject* car = conn->playerObject(0);
        if (id == getaway_ || !car || !getawayCar) continue;
        auto rammed = rammedAt_.find(id);
        const bool close = groundDistance(car->transform().position(), getawayCar->transform().position()) <=
                           CloseDistance;
        // Either ground is enough: with a RamCredit of 3, a car thrown out of reach by its ram 2 s
        // ago is still credited. A player without a car was passed over above, whatever it rammed.
        if (!close && (rammed == rammedAt_.end() || now - rammed->second > RamCredit)) continue;
        ++player(id).busts;
        names.push_back(nameOf(id));
    }
    endRound(PursuitRound::kPolice, "busted",
             names.empty() ? nameOf(getaway_) + " was busted."
                           : nameOf(getaway_) + " was busted by " + listed(names) + ".");
}

void Server_PursuitReferee::endRound(const char* winner, const char* how, const std::string& text) {
    // Made a string so that the comparisons go by the text and not by the pointer. A winner that
    // is neither side counts as no contest.
    const std::string w = winner;
    if (w == PursuitRound::kPolice)
        ++policeWins_;
    else if (w == PursuitRound::kGetaway)
        ++getawayWins_;
    else
        ++noContests_;
    // The getaway's net id, the meter and the count of near police keep their last values through
    // the result; beginRound or backToWaiting resets what it needs to.
    round_->phase = PursuitRound::kEnded;
    round_->winner = winner;
    round_->how = how;
    round_->endText = text;
    // The same clock now counts down the showing of the result, and ended starts the next round
    // when it reaches zero.
    round_->timeLeft = ResultSeconds;
    engine().log().info("Pursuit round {} ended: {} win ({}) after {:.0f} s: {} [police {}, getaway {}, no contest {}]",
                        round_->round.get(), winner, how, roundClock_, text, policeWins_, getawayWins_, noContests_);
}

void Server_PursuitReferee::ended(float dt, const std::vector<Present>& present) {
    round_->timeLeft = std::max(0.0f, round_->timeLeft.get() - dt);
    if (round_->timeLeft.get() > 0) return;
    // With two or more players the next round starts at once, without passing through waiting.
    if (present.size() >= 2)
        beginRound(present);
    else
        backToWaiting();
}

void Server_PursuitReferee::backToWaiting() {
    round_->phase = PursuitRound::kWaiting;
    round_->timeLeft = 0;
    round_->getawayNetId = 0;
    round_->bustMeter = 0;
    round_->policeNear = 0;
    // Only the current getaway is forgotten. The order of the last one stays, so the rotation goes
    // on from there when a second player comes.
    getaway_ = -1;
    engine().log().info("Pursuit: waiting for a second player");
}

// ---- what every car carries --------------------------------------------------------------------

void Server_PursuitReferee::watchGetawayContacts() {
    // Looked at on each step because a respawn gives the getaway a new car, which comes without
    // the component. The test below keeps it to one per car, so a collision is not reported twice.
    GameObject* car = round_->between() ? nullptr : carOf(getaway_);
    if (car && !car->getComponent<Server_PursuitContact>())
        car->addComponent<Server_PursuitContact>().Referee = gameObject().id();
}

void Server_PursuitReferee::writeScores(const std::vector<Present>& present) {
    for (const Present& p : present) {
        Client_Vehicle_Manager* car = managerOf(p.car);
        // A player without a car loses nothing: the record keeps the scores, and its next car gets
        // them here.
        if (!car) continue;
        const Player& s = players_[p.conn->connectionId()];
        car->busts = s.busts;
        car->escapes = s.escapes;
        car->score = s.busts + s.escapes;
        // Whole seconds only, cut and not rounded: 59.9 shows as 59, while the record keeps the
        // fraction and goes on adding to it.
        car->getawaySeconds = static_cast<int32_t>(s.getawaySeconds);
    }
}

const Fields* Server_PursuitReferee::fields() const {
    using Self = Server_PursuitReferee;
    // Built on the first call and shared by all instances, so the computed entries take the object
    // as an argument instead of capturing one.
    static const Fields f = Fields::of<Self>()
                                .field("HeadStartSeconds", &Self::HeadStartSeconds)
                                .field("ResultSeconds", &Self::ResultSeconds)
                                .field("CloseDistance", &Self::CloseDistance)
                                .field("NearDistance", &Self::NearDistance)
                                .field("PoliceStartClearance", &Self::PoliceStartClearance)
                                .computed("getawayConnection", [](const Self& r) { return r.getaway_; })
                                .computed("policeWins", [](const Self& r) { return r.policeWins(); })
                                .computed("getawayWins", [](const Self& r) { return r.getawayWins(); })
                                .computed("noContests", [](const Self& r) { return r.noContests(); });
    return &f;
}

}  // namespace ic
