#pragma once
// Builds the city from its layout: static, solid geometry under one root object.
//
//   GameObject& city = ic::city::buildCity(engine, ic::city::defaultCityLayout());
//   ic::city::setStreetLights(city, true);   // night
//
// Objects later code looks up by name:
//   "city"                    the root
//   "city/ground"             grass (a triangle mesh collider) a little below the asphalt
//   "city/roads"              every road's asphalt as one triangle mesh collider, road pieces below it
//   "city/buildings"          buildings, each with a solid box collider
//   "city/car_park"           the marked bays and their asphalt (collider)
//   "city/street_lights"      every lamp; switch their lights with setStreetLights
//   "city/trees", "city/harbour" (water and quay wall)
//   "city/routes/<name>"      a looping Route per layout route
//   "undercube_harbour", "undercube_world"   trigger volumes tagged "undercube" where a car
//                             that falls out of the city ends up

#include "scenes/city/CityLayout.h"

namespace ic {
class Engine;
class GameObject;
}  // namespace ic

namespace ic::city {

constexpr const char* kFallTag = "undercube";

GameObject& buildCity(Engine& engine, const CityLayout& layout);
// Starts making the city's largest meshes (its buildings, the harbour's water) on the renderer's
// worker, so that a later buildCity finds them made instead of making them while the player waits.
void prepareCity(Engine& engine, const CityLayout& layout);

// Turns every street lamp's light on or off. Returns how many lamps it switched.
int setStreetLights(GameObject& city, bool on);

}  // namespace ic::city
