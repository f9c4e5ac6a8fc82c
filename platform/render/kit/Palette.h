/*
 * Gathers the kit's shared colours as compile-time constants, so that mesh builders for roads and
 * props can name a colour instead of repeating its hex value. Single constants stand for one
 * material, while the arrays hold variants to pick by index. Being constexpr at namespace scope,
 * they have internal linkage: several source files can include the header without duplicate
 * definitions, and there is no start-up order to keep.
 */
#pragma once
// The kit's colours: saturated but soft, so that flat-shaded facets read well in sun and at night.

#include "platform/core/Color.h"

namespace ic::kit::palette {

// Ground and roads.
constexpr Color asphalt = Color::hex(0x4b4f57);
constexpr Color asphaltDark = Color::hex(0x3f434a);
// Shared by the road lines, the cone's pale band and the barrier's stripes, so a change here shows
// on all of them.
constexpr Color marking = Color::hex(0xeeeee6);
constexpr Color markingYellow = Color::hex(0xf2c33c);
constexpr Color sidewalk = Color::hex(0xaaa59b);
constexpr Color kerb = Color::hex(0x9d998f);
constexpr Color grass = Color::hex(0x73a653);
constexpr Color grassDark = Color::hex(0x5f9a48);
constexpr Color dirt = Color::hex(0xa58a62);
// The see-through look is added by spawnWater, which sets the alpha to 0.82 on its material.
constexpr Color water = Color::hex(0x3f8fc4);

// Vehicles.
constexpr Color glass = Color::hex(0x2b3a4e);
constexpr Color tyre = Color::hex(0x222428);
constexpr Color hub = Color::hex(0xb9bec6);
constexpr Color trim = Color::hex(0x34373d);
constexpr Color headlight = Color::hex(0xf6f3e4);
constexpr Color taillight = Color::hex(0xc8262e);
constexpr Color headlightGlow = Color::hex(0xfff0c8);
constexpr Color taillightGlow = Color::hex(0xff2a2a);
constexpr Color policeBlack = Color::hex(0x25272c);
constexpr Color policeWhite = Color::hex(0xf1f2f4);
constexpr Color policeNavy = Color::hex(0x22345e);
constexpr Color policeBlue = Color::hex(0x2f62c8);
constexpr Color lightRed = Color::hex(0xe8282e);
constexpr Color lightBlue = Color::hex(0x2d64ff);

// Buildings.
constexpr Color windowGlass = Color::hex(0x34465e);
constexpr Color windowLit = Color::hex(0xffd58a);
constexpr Color roof = Color::hex(0x6c6f75);
constexpr Color wallColors[] = {Color::hex(0xe7d3b0), Color::hex(0xd98e6c), Color::hex(0xa9c3d6), Color::hex(0xefe6d2),
                                Color::hex(0xb7b9bd), Color::hex(0x9fcfb8), Color::hex(0xe2b9a0), Color::hex(0xc9a7c7)};
constexpr Color awningColors[] = {Color::hex(0xd9534f), Color::hex(0x3c8dbc), Color::hex(0x5cb85c),
                                  Color::hex(0xf0ad4e)};

// Nature and props.
constexpr Color trunk = Color::hex(0x7a5a3c);
// The order matters to treeMesh: 0 is the round crown, 1 the tall one, and 2 the lighter green
// that the pine's upper tiers are blended toward. Keep at least these three entries.
constexpr Color leaves[] = {Color::hex(0x5fae4e), Color::hex(0x4e9a45), Color::hex(0x7cbc52)};
constexpr Color pine = Color::hex(0x3f8a4f);
constexpr Color metal = Color::hex(0x8d939b);
constexpr Color lamp = Color::hex(0xfff4d0);
constexpr Color coneOrange = Color::hex(0xf26a1b);
constexpr Color barrierRed = Color::hex(0xd8343a);
constexpr Color concrete = Color::hex(0xc4c0b8);
constexpr Color rampYellow = Color::hex(0xf2c230);

// Car paints for traffic and criminals.
constexpr Color trafficPaints[] = {Color::hex(0xd9dde2), Color::hex(0x4f86c6), Color::hex(0x7fb6a2),
                                   Color::hex(0xe8c26a), Color::hex(0xb45a5a), Color::hex(0x8a8fa0),
                                   Color::hex(0xf0efe8), Color::hex(0x6f9b5a)};
constexpr Color criminalPaints[] = {Color::hex(0xc8322c), Color::hex(0x2a2a30), Color::hex(0x8c3cc8),
                                    Color::hex(0xf0b020)};

}  // namespace ic::kit::palette
