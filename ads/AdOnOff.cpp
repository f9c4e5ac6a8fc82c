#include "ads/AdOnOff.h"

#include "ads/AdsManager.h"
#include "platform/core/Engine.h"

namespace ic {

void AdOnOff::start() { engine().time().setTimeScale(1); }

void AdOnOff::onEnable() {
    AdsManager& ads = AdsManager::Instance(engine());
    ads.ShowBanner_TopLeft();
    ads.ShowBanner_TopRight();
}

void AdOnOff::onDisable() {
    // A scene unload also disables it; the manager survives loads, so it is still there.
    AdsManager& ads = AdsManager::Instance(engine());
    ads.HideAdmobBanner_TopLeft();
    ads.HideAdmobBanner_TopRight();
}

}  // namespace ic
