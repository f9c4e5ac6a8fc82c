#pragma once
// The two ad networks as the game sees them. Each is an interface, so that a real SDK can
// replace the in-process stand-ins (StandInNetworks.h) without touching the game's ad code.

#include <functional>
#include <memory>
#include <string>

namespace ic::ads {

enum class BannerPosition { TopLeft, TopRight, BottomLeft, BottomRight };

struct AdSize {
    int width, height;  // device-independent pixels
    static constexpr AdSize banner() { return {320, 50}; }
    static constexpr AdSize mediumRectangle() { return {300, 250}; }
};

// A request for an ad; the game sends requests without options.
struct AdRequest {};

// ---- main network ----------------------------------------------------------------------

class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void loadAd(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;
};

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void loadAd(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
};

struct Reward {
    std::string type;
    double amount = 0;
};

// The network's one shared rewarded-video object and its events.
class RewardBasedVideoAd {
public:
    virtual ~RewardBasedVideoAd() = default;
    virtual void loadAd(const AdRequest& request, const std::string& adUnitId) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;

    std::function<void()> onAdLoaded;
    std::function<void(const std::string& message)> onAdFailedToLoad;
    std::function<void()> onAdOpening;
    std::function<void()> onAdStarted;
    std::function<void(const Reward& reward)> onAdRewarded;
    std::function<void()> onAdClosed;
    std::function<void()> onAdLeavingApplication;
};

class MainAdNetwork {
public:
    virtual ~MainAdNetwork() = default;
    virtual void initialize(const std::string& appId) = 0;
    virtual std::shared_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size,
                                                     BannerPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) = 0;
    virtual RewardBasedVideoAd& rewardBasedVideo() = 0;
};

// ---- second network --------------------------------------------------------------------

enum class ShowResult { Failed, Skipped, Finished };

class PlacementContent {
public:
    virtual ~PlacementContent() = default;
    virtual bool isShowAd() const = 0;  // content that can be shown as an ad
    // Shows the ad; `onFinish` (optional) reports how the viewing ended.
    virtual void show(std::function<void(ShowResult)> onFinish = {}) = 0;
};

class SecondAdNetwork {
public:
    virtual ~SecondAdNetwork() = default;
    virtual bool isSupported() const = 0;
    virtual bool isInitialized() const = 0;
    virtual void initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool isReady(const std::string& placementId) const = 0;
    // Content of a placement, or nullptr when there is none.
    virtual std::shared_ptr<PlacementContent> getPlacementContent(const std::string& placementId) = 0;
};

}  // namespace ic::ads
