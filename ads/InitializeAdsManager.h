#pragma once
// Ad start-up: carries the ad identifiers as scene settings, makes sure the ad switch exists,
// hands the identifiers to the ad manager, initialises it once per process and leaves every
// banner hidden.

#include "platform/core/Component.h"

#include <string>

namespace ic {

class InitializeAdsManager : public Component {
    IC_COMPONENT(InitializeAdsManager)
public:
    // Placeholders that the in-process ad networks accept; a release build's scene sets real ones.
    std::string AdmobAppID = "placeholder-app";
    std::string TopBannerLeftID = "placeholder-banner-top-left";
    std::string TopBannerRightID = "placeholder-banner-top-right";
    std::string BottomBannerLeftID = "placeholder-banner-bottom-left";
    std::string BottomBannerRightID = "placeholder-banner-bottom-right";
    std::string AdmobIntersID = "placeholder-interstitial";
    std::string AdmobRewardedID = "placeholder-rewarded";
    std::string DrovikID = "placeholder-game";

    void start() override;
};

}  // namespace ic
