#pragma once
// The minimap package: include this one header.
//
//   MinimapItem   marks an object (a car) with an icon; offScreenSize when pinned to the edge
//   MinimapView   the corner map widget with its top-down camera
//   MinimapMath   where a world point lands on the map
//
//   car.addComponent<MinimapItem>().color = ui::Color::hex(0xFF3B30);
//   auto& map = ui::addElement(hud, "Minimap", ui::Place::at(ui::Anchor::TopRight, {-20, 20}, {220, 220}))
//                   .addComponent<MinimapView>();
//   map.setFollow(&playerCar);

#include "platform/minimap/MinimapItem.h"
#include "platform/minimap/MinimapMath.h"
#include "platform/minimap/MinimapView.h"
