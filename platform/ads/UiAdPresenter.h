#pragma once
// Draws the stand-in ads with UI widgets on a canvas above everything else: clearly marked
// placeholder banners at their corners, and a full-screen placeholder that takes every tap
// while it shows, with a close button.

#include "platform/ads/AdService.h"

#include <array>

namespace ic {
class Engine;
class GameObject;
}  // namespace ic

namespace ic::ads {

class UiAdPresenter : public AdPresenter {
public:
    UiAdPresenter(Engine& engine, AdService& service);
    void present(const AdScreenState& state) override;

private:
    void build();

    Engine& engine_;
    AdService& service_;
    GameObject* root_ = nullptr;
    std::array<GameObject*, 4> banners_{};
    GameObject* fullScreen_ = nullptr;
    GameObject* fullScreenLabel_ = nullptr;
};

}  // namespace ic::ads
