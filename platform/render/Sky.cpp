/*
 * Builds three ready-made skies as plain values. Each starts from the struct's member defaults,
 * which are the daylight look: day() returns them untouched, while night() and dusk() overwrite
 * what differs and keep the rest. A changed default therefore also reaches every preset that
 * leaves that field alone.
 */
#include "platform/render/Sky.h"

namespace ic {

Sky Sky::day() { return Sky{}; }

Sky Sky::night() {
    Sky s;
    s.zenith = Color::hex(0x050a1c);
    s.horizon = Color::hex(0x1c2a48);
    s.ground = Color::hex(0x0c1018);
    s.sunDirection = Vec3{0.35f, 0.8f, 0.45f}.normalized();  // the moon
    s.sunColor = Color::hex(0x9fb4e8);
    s.sunIntensity = 0.28f;
    s.sunDisc = false;
    s.moon = true;
    s.sunDiscColor = Color::hex(0xe8ecff);
    // Moonlight shadows are faint and would cost as much as the sun's: none by default.
    s.shadowStrength = 0;
    s.ambientSky = Color::hex(0x3a4c80) * 0.35f;
    s.ambientGround = Color::hex(0x2a2630) * 0.25f;
    s.fog = FogMode::Linear;
    s.fogColor = Color::hex(0x141d33);
    s.fogStart = 60;
    s.fogEnd = 320;
    s.stars = 1;
    s.glow = 1;
    return s;
}

Sky Sky::dusk() {
    Sky s;
    s.zenith = Color::hex(0x2b3f7a);
    s.horizon = Color::hex(0xf0a070);
    s.ground = Color::hex(0x3a3440);
    // The low y puts the sun about 10.5 degrees above the horizon: atan(0.18 / 0.97), where 0.97
    // is the horizontal length.
    s.sunDirection = Vec3{-0.8f, 0.18f, 0.55f}.normalized();
    s.sunColor = Color::hex(0xffb070);
    s.sunIntensity = 0.8f;
    s.sunDiscColor = Color::hex(0xffd0a0);
    s.ambientSky = Color::hex(0x7a80b0) * 0.45f;
    s.ambientGround = Color::hex(0x806050) * 0.3f;
    s.fogColor = Color::hex(0xc89a88);
    s.fogStart = 80;
    s.fogEnd = 380;
    s.stars = 0.25f;
    s.glow = 0.6f;
    return s;
}

}  // namespace ic
