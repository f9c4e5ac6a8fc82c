#pragma once
// The game screen's read-outs: what the player needs at a glance while driving. It reads the
// game's own state every frame and only writes labels, so it can never change how a level
// plays: the car's speed in km/h, the mode beside the level number, the suspects still at
// large in pursuit, the countdown in minutes and seconds beside its bar, the checkpoints taken
// in checkpoint mode, a "CRASHED" display with a flash the moment the crash lights come on,
// and the frame and caption of the finish cameras while they show.

#include "game/Session.h"
#include "platform/core/Component.h"

#include <array>
#include <string>

namespace ic {

class CarController;
namespace ui {
class Bar;
class Image;
class Label;
}  // namespace ui

class HudReadout : public Component {
    IC_COMPONENT(HudReadout)
public:
    static constexpr float kFlashSeconds = 0.6f;  // unscaled, so a frozen clock cannot hold it
    static constexpr float kFlashAlpha = 0.55f;

    std::array<GameObject*, 3> car{};                   // the player cars; the active one is read
    std::array<CarController*, kCriminalCars> speed{};  // the criminal cars (index 0 is car 1)
    ui::Label* speedo = nullptr;                        // km/h
    ui::Label* level_mode = nullptr;                    // "PURSUIT", left of the level number
    ui::Label* suspects_txt = nullptr;                  // "2 / 4": still at large / in the level
    ui::Label* time_txt = nullptr;                      // "2:05", beside the countdown bar
    ui::Label* checkpoints_txt = nullptr;               // "3 / 8": taken / in the level
    ui::Bar* slider = nullptr;                          // the countdown bar
    GameObject* crash_light = nullptr;                  // light1: lit only by a crash
    GameObject* crashed_txt = nullptr;
    ui::Image* flash = nullptr;          // full-screen, faded out after a crash
    GameObject* finish_cam = nullptr;    // the first finish camera
    GameObject* finish_frame = nullptr;  // frames and caption over the finish cameras

    void start() override;
    void update() override;

    // "m:ss" of whole seconds left, rounded up so the clock shows 0:00 only when time is up.
    static std::string clockText(float seconds);
    // The mode's name as the HUD shows it beside the level number; empty for no level.
    static const char* modeName(Mode mode);
    // Criminal cars of the session's pursuit level that are not stopped yet.
    int suspectsLeft() const;
    int suspectsInLevel() const;

    const Fields* fields() const override;

private:
    GameObject* chosenCar() const;
    bool crashed_ = false;
    float flashLeft_ = 0;
};

}  // namespace ic
