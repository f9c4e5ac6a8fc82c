#pragma once
// The one object through which the game shows advertisements. It lives on its own scene object
// "AdsManager" that survives every scene load, and wraps the two ad networks.

#include "platform/ads/AdNetworks.h"
#include "platform/core/Component.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace ic {

class AdsManager : public Component {
    IC_COMPONENT(AdsManager)
public:
    // Settings, copied in by InitializeAdsManager before initialisation.
    std::string AdmobAppID;
    std::string AdmobBannerID1;  // top left
    std::string AdmobBannerID2;  // top right
    std::string AdmobBannerID3;  // bottom left
    std::string AdmobBannerID4;  // bottom right
    std::string AdmobIntersID;
    std::string myAdmobRewardedID;
    std::string DrovikID;
    std::string placementId = "video";

    // Ad objects of the main network.
    std::shared_ptr<ads::BannerView> bannerView1, bannerView2, bannerView3, bannerView4;
    std::shared_ptr<ads::InterstitialAd> interstitial;
    ads::RewardBasedVideoAd* rewardBasedVideo = nullptr;

    // The manager of `engine`, created on first use on a new object "AdsManager" of it. Each
    // engine (a server and its clients' worlds in one process) has its own.
    static AdsManager& Instance(Engine& engine);
    static bool isInitialized;
    // Forgets the process's manager and initialisation (tests run several games in one process).
    static void resetForTests();

    void onDestroy() override;
    const Operations* operations() const override;
    void inspect(nlohmann::json& out) const override;

    void InitializeAds();
    void InitializeDrovikAds();
    void RequestBanner();
    void RequestInterstitial();
    void RequestRewardBasedVideo();

    void ShowBanner_TopLeft();
    void ShowBanner_TopRight();
    void ShowBanner_BottomLeft();
    void ShowBanner_BottomRight();
    void HideAdmobBanner_TopLeft();
    void HideAdmobBanner_TopRight();
    void HideAdmobBanner_BottomLeft();
    void HideAdmobBanner_BottomRight();
    void DestroydmobBanner_TopLeft();
    void DestroyAdmobBanner_TopRight();
    void DestroyAdmobBanner_BottomLeft();
    void DestroyAdmobBanner_BottomRight();

    void ShowAdmobInterstitial();
    void ShowAdmobRewardVideo();
    void Show_Admob_Drovik();
    void ShowDrovikIntertital();
    void Show_Drovik_Admob();
    void ShowRewarVideo_Drovik_Admob();
    void ShowDrovikRewardedVideo();
    void HandleShowResult(ads::ShowResult result);

    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const ads::Reward& reward);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();

private:
    static std::unordered_map<const Engine*, AdsManager*>& instances();
    bool adsOff() const;  // the ad switch, read at every call
    ads::MainAdNetwork* mainNetwork() const;
    ads::SecondAdNetwork* secondNetwork() const;
    static void showBanner(const std::shared_ptr<ads::BannerView>& view);
    static void hideBanner(const std::shared_ptr<ads::BannerView>& view);
    static void destroyBanner(const std::shared_ptr<ads::BannerView>& view);
};

}  // namespace ic
