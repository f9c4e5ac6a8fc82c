#pragma once
// The ad layer of one engine: in-process stand-ins for both ad networks that behave like real
// ones (loads finish after a delay in game time, fill can fail, full-screen ads take every tap
// and close on their close button or after a few seconds of unscaled time), and the state the
// automation interface reports.

#include "platform/ads/AdNetworks.h"
#include "platform/core/Service.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ic {
class Engine;
}

namespace ic::ads {

struct StandInSettings {
    double loadDelay = 0.5;  // game seconds until a load completes
    float fillRate = 1;      // chance that a load fills
    double videoLength = 3;  // unscaled seconds a video must run to count as watched
    double autoClose = 5;    // unscaled seconds after which a full-screen ad closes itself
    // An interstitial closes sooner: the game shows it at a break (a level's loading screen is
    // 3 s), and it must be gone before play resumes behind it.
    double interstitialAutoClose = 2.5;
    bool secondNetworkSupported = true;
};

enum class FullScreenKind { Interstitial, RewardedVideo, PlacementVideo };

// What is on screen, for whoever draws the placeholders.
struct AdScreenState {
    struct Banner {
        BannerPosition position;
        AdSize size;
        bool loaded = false, visible = false, destroyed = false;
        std::string adUnit;
    };
    std::vector<Banner> banners;  // the newest banner of each position
    std::optional<FullScreenKind> fullScreen;
    std::string fullScreenLabel;
    double fullScreenElapsed = 0;  // unscaled seconds
};

// Draws the placeholders; the UI layer provides one.
class AdPresenter {
public:
    virtual ~AdPresenter() = default;
    virtual void present(const AdScreenState& state) = 0;
};

class AdService : public Service {
public:
    AdService(Engine& engine, StandInSettings settings = {});
    ~AdService() override;

    MainAdNetwork& main();
    SecondAdNetwork& second();

    void frameBegin() override;       // completes loads and times full-screen ads
    void afterLateUpdate() override;  // hands the screen state to the presenter
    int order() const override { return 50; }

    StandInSettings& settings() { return settings_; }
    void setPresenter(std::unique_ptr<AdPresenter> presenter) { presenter_ = std::move(presenter); }

    bool fullScreenShowing() const;
    // Closes the full-screen ad, as its close button does.
    void closeFullScreen();
    AdScreenState screenState() const;
    // The automation interface's view of the ad layer.
    nlohmann::json stateJson() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    StandInSettings settings_;
    std::unique_ptr<AdPresenter> presenter_;
};

}  // namespace ic::ads
