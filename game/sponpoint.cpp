/*
 * Sets up the player's car when the gameplay scene starts: start() lets time run again, turns the
 * arrows on for a checkpoint level and calls position(), which activates one of three cars and
 * copies a spawn object's position and rotation onto it. What is chosen comes from the shared
 * Session numbers, so these must be set before the scene starts. position() can also be called by
 * name as an operation.
 */
#include "game/sponpoint.h"

#include "game/check_point.h"
#include "platform/core/Engine.h"

namespace ic {

const Operations* sponpoint::operations() const {
    static const Operations ops = Operations::of<sponpoint>({{"position", &sponpoint::position}});
    return &ops;
}

void sponpoint::start() {
    engine().time().setTimeScale(1);
    if (Session::c_levelno >= 1 && Session::c_levelno <= kCheckpointLevels)
        for (GameObject* a : arrow) a->setActive(true);
    position();
}

void sponpoint::position() {
    // Session numbers count from 1 and the arrays from 0: forcars 2 picks car[1] and, in pursuit,
    // can[1].
    if (Session::forcars < 1 || Session::forcars > 3) return;
    size_t chosen = static_cast<size_t>(Session::forcars - 1);
    GameObject* theCar = car[chosen];
    theCar->setActive(true);

    GameObject* spawn = nullptr;
    auto disableChecks = [&] {
        for (check_point* c : check) c->setEnabled(false);
    };
    switch (modeFromLevelNumbers()) {
        case Mode::Pursuit:
            can[chosen]->setActive(true);
            disableChecks();
            spawn = p_sp[static_cast<size_t>(Session::p_levelno - 1)];
            break;
        case Mode::Checkpoint: spawn = c_sp[static_cast<size_t>(Session::c_levelno - 1)]; break;
        case Mode::Parking:
            disableChecks();
            spawn = pr_sp[static_cast<size_t>(Session::pr_levelno - 1)];
            break;
        // The car is already active here and keeps the pose it had.
        case Mode::None: return;
    }
    // A teleport, not a drive: the body follows its moved transform at the next step.
    theCar->transform().setPosition(spawn->transform().position());
    theCar->transform().setRotation(spawn->transform().rotation());
}

}  // namespace ic
