#pragma once
// A computer player for load runs: from the lobby it types its name, picks its vehicle and
// joins a server as a person would, then drives its car round one of the town's loops by the
// same input axes a player's keyboard moves, honks now and then, switches its lights, and now
// and then drives into whatever stands beside the road. After a wreck it drives the fresh car;
// thrown back to the lobby it joins again. It lives on an object of its own that outlasts
// scene loads.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "multiplayer/RoadGraphRouter.h"
#include "platform/vehicle/RoutePath.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ic {

class Client_Vehicle_Manager;
class Transform;

class BotDriver : public Component {
    IC_COMPONENT(BotDriver)
public:
    static constexpr const char* kObjectName = "BotDriver";

    // ---- settings, set before the first frame --------------------------------------------
    std::string ServerAddress = "127.0.0.1";
    std::string BotName = "Bot1";
    int ChosenVehicle = 0;
    std::vector<std::vector<Vec3>> Routes;  // closed loops; one is picked per car
    float CruiseSpeed = 14;                 // m/s on straights
    float CornerGrip = 5;                   // m/s² of sideways acceleration taken in curves
    float Wheelbase = 2.6f;                 // m, for the steering geometry
    float MaxSteerAngle = 30;               // degrees at full lock
    float HonkEvery = 25;                   // mean seconds between honks
    float HonkLength = 0.6f;                // s the horn is held
    float LightsEvery = 40;                 // mean seconds between light switches
    float CrashEvery = 120;                 // mean seconds between deliberate crashes
    float CrashLength = 4;                  // s of full lock and full throttle
    float RejoinDelay = 2;                  // s in the lobby before (re)joining
    float ReportEvery = 10;                 // s between progress lines in the log
    float GetawaySpeed = 20;                // m/s on straights when fleeing in a pursuit
    float ChaseSpeed = 24;                  // m/s on straights when chasing
    float ChaseDirectly = 35;               // m: closer than this a chasing bot drives straight at the getaway
    float ReplanEvery = 1.5f;               // s between the chase's searches of the lanes

    // ---- what it is doing, for automation and the soak tool ------------------------------
    std::string Phase = "starting";  // menu, lobby, joining, waiting, driving, crashing, stuck, held, chasing, fleeing
    int Joins = 0;
    int CarsDriven = 0;
    int Honks = 0;
    int LightToggles = 0;
    int Crashes = 0;
    int Respawns = 0;  // fresh cars asked for after getting stuck for good
    float DrivenMetres = 0;
    float SpeedKmh = 0;
    int RouteIndex = -1;
    std::string Role;  // in a pursuit: "getaway" or "police"
    int Rams = 0;      // times it closed in on the getaway to drive straight at it

    void update() override;
    void fixedUpdate() override;
    const Fields* fields() const override;

private:
    void inLobby();
    Client_Vehicle_Manager* localCar();
    void pickRoute(Vec3 at);
    void pickGetawayRoute(Vec3 at, Vec3 forward);
    void drive(Client_Vehicle_Manager& car, float dt);
    // Steers along `path` from `along` metres at up to `cruise` m/s; returns the throttle and
    // steering it set, through `steer` and the result.
    float follow(const RoutePath& path, float& along, Vec3 pos, Vec3 fwd, float speed, float forwardSpeed, float cruise,
                 float& steer);
    // The chase's steering and throttle toward the getaway's car; false when there is none.
    bool chase(const Transform& me, float speed, float forwardSpeed, float& steer, float& throttle, float dt);
    GameObject* getawayCar();
    void actions(Client_Vehicle_Manager& car, float dt);
    void setAxes(float horizontal, float vertical);
    float nextWait(float mean);

    uint64_t carId_ = 0;  // the object id of the car being driven, 0 for none
    RoutePath path_;
    float routeD_ = 0;
    Vec3 lastPos_{};
    float lobbyFor_ = 0, lookFor_ = 0;
    float honkIn_ = 0, honkHeld_ = 0, lightsIn_ = 0, crashIn_ = 0, crashFor_ = 0;
    float crashSteer_ = 1;
    float stuckFor_ = 0, reverseFor_ = 0;
    int stuckTries_ = 0;
    float reportIn_ = 0;
    bool timersSet_ = false;
    RoadGraphRouter roads_;
    bool roadsRead_ = false;
    RoutePath chasePath_;
    float chaseD_ = 0, replanIn_ = 0;
    bool closingIn_ = false;
    std::string routeRole_;  // the role the route was picked for
};

}  // namespace ic
