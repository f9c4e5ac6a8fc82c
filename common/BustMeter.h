#pragma once
// The bust meter both pursuits show, the single-player one and the online one.

namespace ic {

// A getaway car is busted when its marker reaches the last of these stops.
inline constexpr int kBustStops = 7;

}  // namespace ic
