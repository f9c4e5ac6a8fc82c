#pragma once
// The sky and everything that comes with it: the gradient behind the scene, the sun (or moon)
// that lights and shadows it, ambient light, fog, stars, and how strongly windows and lamps
// glow. Switch at run time with Renderer::setSky(Sky::night()).

#include "platform/core/Math.h"
#include "platform/core/Color.h"

namespace ic {

enum class FogMode { None, Linear, Exponential };

struct Sky {
    Color zenith = Color::hex(0x3f7fd0);
    Color horizon = Color::hex(0xbfd9ee);
    Color ground = Color::hex(0x6b7a80);  // below the horizon, seen from hills and bridges

    // Direction from the scene toward the sun; it lights along the opposite way.
    Vec3 sunDirection = Vec3{-0.45f, 0.75f, -0.35f}.normalized();
    Color sunColor = Color::hex(0xfff2dc);
    float sunIntensity = 1.1f;
    bool sunDisc = true;
    Color sunDiscColor = Color::hex(0xfffbe8);
    float shadowStrength = 0.75f;  // 0: shadows invisible, 1: only ambient light in shadow

    // Hemisphere ambient: light from above and from the ground.
    Color ambientSky = Color::hex(0x8aa6c8) * 0.68f;
    Color ambientGround = Color::hex(0x8c7f6e) * 0.35f;

    FogMode fog = FogMode::Linear;
    Color fogColor = Color::hex(0xc3d6e6);
    float fogStart = 120;
    float fogEnd = 450;
    float fogDensity = 0.004f;  // for exponential fog

    float stars = 0;  // 0..1 how many stars show
    bool moon = false;
    float glow = 0;  // 0..1 how much vertex glow (lit windows, lamps) shows

    static Sky day();
    static Sky night();
    static Sky dusk();
};

}  // namespace ic
