#pragma once
// The server's check of what a client reports of its own car: only motion the car can have is
// taken. A position stays inside the town and no farther from the last one taken than the car's
// speed covers in the time between, with a second's travel in hand for reports that a slow link
// bunches up; a velocity stays within that speed, an angular velocity within the car's spin cap;
// a rotation must be one. Past that a report is held to the limit (a rotation that is none is
// left out) and counted, and the sync components say so in the log within the owner's budget.
//
// On every player vehicle; only the server's copy of a car a remote client drives asks it. The
// host's own car is not checked: the host is the server.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <string>

namespace ic {

class CarController_Unet;
class NetworkBehaviour;
class Rigidbody;

class Server_MotionCheck : public Component {
    IC_COMPONENT(Server_MotionCheck)

public:
    CarController_Unet* CarController = nullptr;  // for the top speed
    Rigidbody* CarRigidbody = nullptr;            // for the spin cap
    // Times the top speed that a report may still show: downhill, or shoved by a crash.
    float SpeedMargin = 1.5f;
    // Seconds of travel at that speed that one report may bring at once.
    float LagSeconds = 1;
    // The box a car can be in at all; the town's fall-out watch gives it where there is one.
    Vec3 TownMin{-1e4f, -1e4f, -1e4f};
    Vec3 TownMax{1e4f, 1e4f, 1e4f};

    void start() override;

    // Why a report was held back (empty when it was taken as it came), and whether it was past
    // anything a slow link or a crash explains: outside the town, ten times the car's limits,
    // a rotation of no length. Those are counted like bad messages too, so a stream of them
    // ends the connection.
    struct Held {
        std::string why;
        bool absurd = false;
    };
    // What is taken of a reported position, given the one taken last.
    Vec3 takePosition(Vec3 reported, Vec3 last, Held& held);
    // False for a rotation that is none (zero length); otherwise normalises it.
    bool takeRotation(Quat& rotation, Held& held);
    // Holds the velocities to the car's envelope, in place.
    void takeVelocity(Vec3& velocity, Vec3& angularVelocity, Held& held);

    // The check that a command body of `reporter` asks: its car's, when a remote client drives
    // it; nullptr otherwise (the host's own car, a car with no check).
    static Server_MotionCheck* forRemoteOwner(const NetworkBehaviour& reporter);
    // Says in the log, within the owner's budget of lines, what of its report was held and why;
    // an absurd one also counts against the owner's bad messages.
    void logHeld(const NetworkBehaviour& reporter, const Held& held) const;

    // The fastest a report may say the car goes, m/s.
    float speedLimit() const;
    int reportsHeld() const { return reportsHeld_; }
    const Fields* fields() const override;

private:
    double lastAt_ = -1;  // game time of the last position taken
    float travel_ = 0;    // metres in hand
    int reportsHeld_ = 0;
};

}  // namespace ic
