/*
 * Gives a camera's view and projection matrices, and attaches the camera to the renderer while it
 * is enabled, if the engine has one.
 */
#include "platform/render/Camera.h"

#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"

#include <nlohmann/json.hpp>

namespace ic {

Mat4 Camera::viewMatrix() const { return Mat4::view(transform().position(), transform().rotation()); }

Mat4 Camera::projectionMatrix(float aspect) const {
    // The size is half the view's height, so the half width follows from the aspect: 50 at aspect
    // 2 gives 100.
    if (orthographic) return Mat4::orthographic(orthographicSize * aspect, orthographicSize, nearClip, farClip);
    return Mat4::perspective(fieldOfView, aspect, nearClip, farClip);
}

void Camera::onEnable() {
    if (auto* r = engine().service<Renderer>()) r->attach(this);
}

void Camera::onDisable() {
    if (auto* r = engine().service<Renderer>()) r->detach(this);
}

void Camera::inspect(nlohmann::json& out) const {
    out["fieldOfView"] = fieldOfView;
    out["depth"] = depth;
    out["viewport"] = {viewport.x, viewport.y, viewport.width, viewport.height};
    out["orthographic"] = orthographic;
}

}  // namespace ic
