/*
 * Turns requests to show, hide or load advertisements into calls on two networks, both fetched
 * from the engine's AdService. Instance finds or makes an engine's manager, its identifiers are
 * filled in from outside, and InitializeAds then creates the banners, the interstitial and the
 * rewarded video. Until then the main network's show and hide calls find null pointers and do
 * nothing. Each full-screen show on the main network is followed by a request for the next ad, and
 * what the networks report back ends in the log.
 */
#include "ads/AdsManager.h"

#include "common/Names.h"
#include "platform/ads/AdService.h"
#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace ic {

bool AdsManager::isInitialized = false;

std::unordered_map<const Engine*, AdsManager*>& AdsManager::instances() {
    static std::unordered_map<const Engine*, AdsManager*> byEngine;
    return byEngine;
}

AdsManager& AdsManager::Instance(Engine& engine) {
    // A new engine gets a null entry here, and the reference lets the assignment below fill that
    // same entry; unordered_map keeps references valid when it rehashes.
    AdsManager*& instance = instances()[&engine];
    // An entry whose object is already marked destroyed counts as absent, and a new manager takes
    // its place.
    if (instance && !instance->gameObject().destroyed()) return *instance;
    GameObject& o = engine.createObject("AdsManager");
    instance = &o.addComponent<AdsManager>();
    o.dontDestroyOnLoad();
    return *instance;
}

// Only drops the pointers: the manager objects are not destroyed here, and an onDestroy that comes
// later finds no entry of its own and changes nothing.
void AdsManager::resetForTests() {
    instances().clear();
    isInitialized = false;
}

void AdsManager::onDestroy() {
    auto it = instances().find(&engine());
    // The pointer is compared because Instance may already have put a replacement under this
    // engine; erasing by engine alone would drop the new manager, and the next call would create
    // another.
    if (it != instances().end() && it->second == this) instances().erase(it);
}

// Without a store, or with the key unset, ads stay on; every non-zero value, such as 1, 2 or -1,
// turns them off.
bool AdsManager::adsOff() const {
    PrefStore* store = engine().prefs();
    return store && store->getInt(keys::RemoveAds, 0) != 0;
}

// Null when the engine has no AdService; otherwise the object belongs to the service, so callers
// must not delete it.
ads::MainAdNetwork* AdsManager::mainNetwork() const {
    auto* s = engine().service<ads::AdService>();
    return s ? &s->main() : nullptr;
}

ads::SecondAdNetwork* AdsManager::secondNetwork() const {
    auto* s = engine().service<ads::AdService>();
    return s ? &s->second() : nullptr;
}

// Uses the identifiers as they stand now, so they must be set first. Trouble with the second
// network does not stop the main one.
void AdsManager::InitializeAds() {
    if (isInitialized) return;
    // Set before the work, so an attempt that finds no ad service still counts and later calls
    // return at once.
    isInitialized = true;
    engine().log().info("Initializing ads");
    InitializeDrovikAds();
    ads::MainAdNetwork* net = mainNetwork();
    if (!net) {
        engine().log().error("No ad service: the main ad network cannot be initialised");
        return;
    }
    net->initialize(AdmobAppID);
    RequestBanner();
    RequestInterstitial();
    // Has to be set before the request below, which returns without loading while the pointer is
    // null.
    rewardBasedVideo = &net->rewardBasedVideo();
    RequestRewardBasedVideo();
    // The handlers only log, so subscribing after the first load request misses nothing that matters.
    rewardBasedVideo->onAdLoaded = [this] { HandleRewardBasedVideoLoaded(); };
    rewardBasedVideo->onAdFailedToLoad = [this](const std::string& m) { HandleRewardBasedVideoFailedToLoad(m); };
    rewardBasedVideo->onAdOpening = [this] { HandleRewardBasedVideoOpened(); };
    rewardBasedVideo->onAdStarted = [this] { HandleRewardBasedVideoStarted(); };
    rewardBasedVideo->onAdRewarded = [this](const ads::Reward& r) { HandleRewardBasedVideoRewarded(r); };
    rewardBasedVideo->onAdClosed = [this] { HandleRewardBasedVideoClosed(); };
    rewardBasedVideo->onAdLeavingApplication = [this] { HandleRewardBasedVideoLeftApplication(); };
}

// Asks the network itself whether it is running, not isInitialized, so a repeated call does not
// start it twice. The first check that fails decides the message: with an empty ID, support is not
// even looked at.
void AdsManager::InitializeDrovikAds() {
    ads::SecondAdNetwork* net = secondNetwork();
    if (DrovikID.empty()) {
        engine().log().error("The second ad network cannot be initialized: its game ID is null or empty");
        return;
    }
    if (!net || !net->isSupported()) {
        engine().log().warning("The second ad network cannot be initialized: the platform is not supported");
        return;
    }
    if (net->isInitialized()) {
        engine().log().info("The second ad network is already initialized");
        return;
    }
    engine().log().info("Initializing the second ad network with game ID {} and test mode disabled", DrovikID);
    net->initialize(DrovikID, false);
}

// Each call makes four new views and drops the manager's hold on the old ones. The show, hide and
// destroy methods rely on this numbering: 1 and 2 are the top pair, 3 and 4 the larger bottom
// pair.
void AdsManager::RequestBanner() {
    ads::MainAdNetwork* net = mainNetwork();
    if (!net) return;
    using ads::AdSize;
    using ads::BannerPosition;
    bannerView1 = net->createBanner(AdmobBannerID1, AdSize::banner(), BannerPosition::TopLeft);
    bannerView2 = net->createBanner(AdmobBannerID2, AdSize::banner(), BannerPosition::TopRight);
    bannerView3 = net->createBanner(AdmobBannerID3, AdSize::mediumRectangle(), BannerPosition::BottomLeft);
    bannerView4 = net->createBanner(AdmobBannerID4, AdSize::mediumRectangle(), BannerPosition::BottomRight);
    ads::AdRequest request;
    for (auto* view : {&bannerView1, &bannerView2, &bannerView3, &bannerView4}) (*view)->loadAd(request);
}

void AdsManager::RequestInterstitial() {
    ads::MainAdNetwork* net = mainNetwork();
    if (!net) return;
    interstitial = net->createInterstitial(AdmobIntersID);
    interstitial->loadAd(ads::AdRequest{});
}

void AdsManager::RequestRewardBasedVideo() {
    if (!rewardBasedVideo) return;
    rewardBasedVideo->loadAd(ads::AdRequest{}, myAdmobRewardedID);
}

// A null view means RequestBanner has not created it, and the call is ignored; the two helpers
// below do the same.
void AdsManager::showBanner(const std::shared_ptr<ads::BannerView>& view) {
    if (view) view->show();
}
void AdsManager::hideBanner(const std::shared_ptr<ads::BannerView>& view) {
    if (view) view->hide();
}
void AdsManager::destroyBanner(const std::shared_ptr<ads::BannerView>& view) {
    if (view) view->destroy();
}

// The ad switch is read only at the moment of showing: setting it later does not take down a
// visible banner, which needs a hide or destroy call.
void AdsManager::ShowBanner_TopLeft() {
    if (!adsOff()) showBanner(bannerView1);
}
void AdsManager::ShowBanner_TopRight() {
    if (!adsOff()) showBanner(bannerView2);
}
void AdsManager::ShowBanner_BottomLeft() {
    if (!adsOff()) showBanner(bannerView3);
}
void AdsManager::ShowBanner_BottomRight() {
    if (!adsOff()) showBanner(bannerView4);
}
// Hiding and destroying do not consult the ad switch, so banners can still be removed after ads
// are turned off.
void AdsManager::HideAdmobBanner_TopLeft() { hideBanner(bannerView1); }
void AdsManager::HideAdmobBanner_TopRight() { hideBanner(bannerView2); }
void AdsManager::HideAdmobBanner_BottomLeft() { hideBanner(bannerView3); }
void AdsManager::HideAdmobBanner_BottomRight() { hideBanner(bannerView4); }
void AdsManager::DestroydmobBanner_TopLeft() { destroyBanner(bannerView1); }
void AdsManager::DestroyAdmobBanner_TopRight() { destroyBanner(bannerView2); }
void AdsManager::DestroyAdmobBanner_BottomLeft() { destroyBanner(bannerView3); }
void AdsManager::DestroyAdmobBanner_BottomRight() { destroyBanner(bannerView4); }

void AdsManager::ShowAdmobInterstitial() {
    if (adsOff()) return;
    if (!interstitial) return;  // never initialised
    if (interstitial->isLoaded()) interstitial->show();
    RequestInterstitial();
}

// Does not read the ad switch, so a loaded rewarded video is shown even with RemoveAds set.
void AdsManager::ShowAdmobRewardVideo() {
    if (!rewardBasedVideo) return;
    if (rewardBasedVideo->isLoaded()) rewardBasedVideo->show();
    RequestRewardBasedVideo();
}

// Prefers the main network and falls back to the second. If the interstitial is still loading, a
// new one is requested for next time and the second network is tried now.
void AdsManager::Show_Admob_Drovik() {
    if (!interstitial) return;
    if (interstitial->isLoaded()) {
        interstitial->show();
        RequestInterstitial();
        return;
    }
    RequestInterstitial();
    ShowDrovikIntertital();
}

void AdsManager::ShowDrovikIntertital() {
    if (adsOff()) return;
    ads::SecondAdNetwork* net = secondNetwork();
    if (!net) return;
    auto content = net->getPlacementContent(placementId);
    if (content && content->isShowAd()) content->show();
}

// The mirror of Show_Admob_Drovik: the second network comes first, then the main interstitial.
void AdsManager::Show_Drovik_Admob() {
    ads::SecondAdNetwork* net = secondNetwork();
    // content can be non-null only if net is, which is why the condition below uses net without
    // testing it.
    auto content = net ? net->getPlacementContent(placementId) : nullptr;
    // The readiness test always asks for the plain video placement, whatever placementId says.
    if (content && content->isShowAd() && net->isReady("video")) {
        content->show();
        return;
    }
    ShowAdmobInterstitial();
}

// The branch decides where the outcome arrives: HandleShowResult for the second network, the
// HandleRewardBasedVideo handlers for the main one. Only the main branch requests another video
// afterwards.
void AdsManager::ShowRewarVideo_Drovik_Admob() {
    ads::SecondAdNetwork* net = secondNetwork();
    if (net && net->isReady("rewardedVideo")) {
        ShowDrovikRewardedVideo();
        return;
    }
    if (!rewardBasedVideo) return;
    if (rewardBasedVideo->isLoaded()) rewardBasedVideo->show();
    RequestRewardBasedVideo();
}

void AdsManager::ShowDrovikRewardedVideo() {
    ads::SecondAdNetwork* net = secondNetwork();
    if (!net) return;
    // The manager outlives every scene, so the callback may keep a plain pointer to it.
    auto onFinish = [this](ads::ShowResult r) { HandleShowResult(r); };
    auto content = net->getPlacementContent("rewardedVideo");
    if (content && content->isShowAd()) content->show(onFinish);
}

void AdsManager::HandleShowResult(ads::ShowResult result) {
    switch (result) {
        case ads::ShowResult::Failed: engine().log().error("Video failed to show"); break;
        case ads::ShowResult::Skipped: engine().log().warning("Video was skipped - Do NOT reward the player"); break;
        case ads::ShowResult::Finished: engine().log().info("Video completed - Offer a reward to the player"); break;
    }
}

void AdsManager::HandleRewardBasedVideoLoaded() { engine().log().info("HandleRewardBasedVideoLoaded event received"); }
void AdsManager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    engine().log().info("HandleRewardBasedVideoFailedToLoad event received with message: {}", message);
}
void AdsManager::HandleRewardBasedVideoOpened() { engine().log().info("HandleRewardBasedVideoOpened event received"); }
void AdsManager::HandleRewardBasedVideoStarted() {
    engine().log().info("HandleRewardBasedVideoStarted event received");
}
void AdsManager::HandleRewardBasedVideoRewarded(const ads::Reward& reward) {
    std::ostringstream amount;  // the default decimal form of a double: 10, 2.5
    // A stream keeps six significant digits by default, so 1234567 would be logged as 1.23457e+06.
    amount << reward.amount;
    engine().log().info("HandleRewardBasedVideoRewarded event received for {} {}", amount.str(), reward.type);
}
void AdsManager::HandleRewardBasedVideoClosed() { engine().log().info("HandleRewardBasedVideoClosed event received"); }
void AdsManager::HandleRewardBasedVideoLeftApplication() {
    engine().log().info("HandleRewardBasedVideoLeftApplication event received");
}

// Pairs names with the methods that take no arguments, leaving out the event handlers. Member
// pointers are not tied to one object, so a single static table serves every manager. A renamed
// method needs its string checked too, since the compiler does not compare them.
const Operations* AdsManager::operations() const {
    static const Operations ops = Operations::of<AdsManager>({
        {"InitializeAds", &AdsManager::InitializeAds},
        {"InitializeDrovikAds", &AdsManager::InitializeDrovikAds},
        {"RequestBanner", &AdsManager::RequestBanner},
        {"RequestInterstitial", &AdsManager::RequestInterstitial},
        {"RequestRewardBasedVideo", &AdsManager::RequestRewardBasedVideo},
        {"ShowBanner_TopLeft", &AdsManager::ShowBanner_TopLeft},
        {"ShowBanner_TopRight", &AdsManager::ShowBanner_TopRight},
        {"ShowBanner_BottomLeft", &AdsManager::ShowBanner_BottomLeft},
        {"ShowBanner_BottomRight", &AdsManager::ShowBanner_BottomRight},
        {"HideAdmobBanner_TopLeft", &AdsManager::HideAdmobBanner_TopLeft},
        {"HideAdmobBanner_TopRight", &AdsManager::HideAdmobBanner_TopRight},
        {"HideAdmobBanner_BottomLeft", &AdsManager::HideAdmobBanner_BottomLeft},
        {"HideAdmobBanner_BottomRight", &AdsManager::HideAdmobBanner_BottomRight},
        {"DestroydmobBanner_TopLeft", &AdsManager::DestroydmobBanner_TopLeft},
        {"DestroyAdmobBanner_TopRight", &AdsManager::DestroyAdmobBanner_TopRight},
        {"DestroyAdmobBanner_BottomLeft", &AdsManager::DestroyAdmobBanner_BottomLeft},
        {"DestroyAdmobBanner_BottomRight", &AdsManager::DestroyAdmobBanner_BottomRight},
        {"ShowAdmobInterstitial", &AdsManager::ShowAdmobInterstitial},
        {"ShowAdmobRewardVideo", &AdsManager::ShowAdmobRewardVideo},
        {"Show_Admob_Drovik", &AdsManager::Show_Admob_Drovik},
        {"ShowDrovikIntertital", &AdsManager::ShowDrovikIntertital},
        {"Show_Drovik_Admob", &AdsManager::Show_Drovik_Admob},
        {"ShowRewarVideo_Drovik_Admob", &AdsManager::ShowRewarVideo_Drovik_Admob},
        {"ShowDrovikRewardedVideo", &AdsManager::ShowDrovikRewardedVideo},
    });
    return &ops;
}

// Of these values isInitialized is shared by the whole process; the others belong to this manager.
void AdsManager::inspect(nlohmann::json& out) const {
    out["adsManager"] = {{"isInitialized", isInitialized},
                         {"placementId", placementId},
                         {"AdmobAppID", AdmobAppID},
                         {"DrovikID", DrovikID}};
}

}  // namespace ic
