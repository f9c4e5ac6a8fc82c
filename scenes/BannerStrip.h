#pragma once
// The strip along the top of the screen where the two top banners show. The ad overlay lays
// them out in the same reference units as the game's canvases (1280 x 720, kept to the
// screen's height), so a control placed below this line is clear of them at any screen shape.

#include "platform/ads/AdNetworks.h"

namespace ic {

inline constexpr float kBelowBanners = static_cast<float>(ads::AdSize::banner().height) + 12;

}  // namespace ic
