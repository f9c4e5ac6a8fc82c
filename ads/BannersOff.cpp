/*
 * Hides the banners once, through the engine's manager, which Instance creates if there is none
 * yet.
 */
#include "ads/BannersOff.h"

#include "ads/AdsManager.h"
#include "platform/core/Engine.h"

namespace ic {

void BannersOff::start() {
    AdsManager& ads = AdsManager::Instance(engine());
    ads.HideAdmobBanner_TopLeft();
    ads.HideAdmobBanner_TopRight();
    ads.HideAdmobBanner_BottomLeft();
    ads.HideAdmobBanner_BottomRight();
}

}  // namespace ic
