#pragma once
// The renderer's public interface: include this one header.
//
//   engine.addService(std::make_unique<Renderer>(engine));
//   auto& cam = engine.createObject("camera"); cam.addComponent<Camera>();
//   auto& box = engine.createObject("box");
//   box.addComponent<MeshRenderer>(MeshBuilder("box").box({}, {1, 1, 1}).build(), Material::make("red", Color::hex(0xd04040)));
//   engine.service<Renderer>()->setSky(Sky::night());

#include "platform/render/Camera.h"
#include "platform/core/Color.h"
#include "platform/render/Light.h"
#include "platform/render/Mat4.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Resources.h"
#include "platform/render/Sky.h"
#include "platform/render/Texture.h"
#include "platform/render/TrailRenderer.h"
