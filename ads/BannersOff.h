#pragma once
// Keeps the banners off a scene whose screen has no room for them: the lobby's card and
// message, the town's controls. When the scene starts it hides all four, whatever an earlier
// scene left showing (the menu's top banners survive the load, as the ad overlay does). A
// panel with AdOnOff may still bring the top two up while it shows.

#include "platform/core/Component.h"

namespace ic {

class BannersOff : public Component {
    IC_COMPONENT(BannersOff)
public:
    void start() override;
};

}  // namespace ic
