/*
 * Tests the ad switch before touching the manager, so a RemoveAds of 1 means none is created here.
 * Without a store the start-up goes ahead.
 */
#include "ads/InitializeAdsManager.h"

#include "ads/AdsManager.h"
#include "common/Names.h"
#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"

namespace ic {

void InitializeAdsManager::start() {
    PrefStore* store = engine().prefs();
    if (store) {
        // Only a missing key is written; a stored choice is kept.
        if (!store->hasKey(keys::RemoveAds)) store->setInt(keys::RemoveAds, 0);
        // Exactly 1 skips the ads altogether; other non-zero values only silence the shows.
        if (store->getInt(keys::RemoveAds, 0) == 1) return;
    }
    AdsManager& ads = AdsManager::Instance(engine());
    ads.AdmobAppID = AdmobAppID;
    ads.AdmobBannerID1 = TopBannerLeftID;
    ads.AdmobBannerID2 = TopBannerRightID;
    ads.AdmobBannerID3 = BottomBannerLeftID;
    ads.AdmobBannerID4 = BottomBannerRightID;
    ads.AdmobIntersID = AdmobIntersID;
    ads.myAdmobRewardedID = AdmobRewardedID;
    ads.DrovikID = DrovikID;
    // Must follow the copies above, because the ad objects are created from those identifiers
    // inside this call.
    ads.InitializeAds();
    ads.ShowBanner_TopLeft();
    ads.HideAdmobBanner_TopLeft();
    ads.HideAdmobBanner_TopRight();
    ads.HideAdmobBanner_BottomLeft();
    ads.HideAdmobBanner_BottomRight();
}

}  // namespace ic
