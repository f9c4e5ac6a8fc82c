/*
 * Floats a vehicle's name over it as a label on a screen canvas shared by the plates. awake makes
 * the label and offers it to the manager on the root object, whose name hook writes the text.
 * lateUpdate projects this object's position through the main camera and decides on each frame
 * whether the label shows. The label hangs under the canvas and not under the vehicle, so
 * onDisable and onDestroy have to hide and remove it.
 */
#include "multiplayer/PlayerNamePlate.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Mat4.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"
#include "platform/window/Window.h"

namespace ic {

void PlayerNamePlate::awake() {
    // The first plate makes the canvas, and later ones find it by name.
    GameObject* canvas = engine().find(kCanvasName);
    // Under the in-game UI, so the pause panel and the messages lie on top of the names.
    if (!canvas) canvas = &ui::addCanvas(engine(), kCanvasName, {1280, 720}, -1);
    label_ = &ui::addLabel(*canvas, "NamePlateLabel", "", 24, ui::Place::at(ui::Anchor::Center, {}, {320, 36}));
    label_->shadowColor = Color(0, 0, 0, 0.8f);
    label_->gameObject().setActive(false);
    GameObject* root = &gameObject();
    while (root->parent()) root = root->parent();
    manager_ = root->getComponent<Client_Vehicle_Manager>();
    if (manager_ && !manager_->PlayerNamePlate) manager_->PlayerNamePlate = label_;
}

bool PlayerNamePlate::showing() const { return label_ && label_->gameObject().activeSelf(); }

void PlayerNamePlate::lateUpdate() {
    if (!label_) return;
    auto* renderer = engine().service<Renderer>();
    Camera* camera = renderer ? renderer->mainCamera() : nullptr;
    Vec3 at = transform().position();
    // Other players' names: one's own car needs none over it.
    bool own = manager_ && manager_->isLocalPlayer();
    bool visible = camera && !own && !label_->text.empty() && distance(camera->transform().position(), at) < readableDistance;
    if (visible) {
        float aspect = 16.0f / 9.0f;
        if (auto* window = engine().service<Window>()) aspect = static_cast<float>(window->width()) / static_cast<float>(window->height());
        Vec4 clip = camera->projectionMatrix(aspect) * (camera->viewMatrix() * Vec4{at.x, at.y, at.z, 1});
        // A point behind the camera or almost level with it is dropped before the division by w,
        // which would mirror it or throw it far off.
        visible = clip.w > 0.1f;
        if (visible) {
            // Maps clip space to screen fractions with v running downwards: x = 1, y = 1 and w = 2
            // give u = 0.75 and v = 0.25.
            float u = 0.5f + 0.5f * clip.x / clip.w, v = 0.5f - 0.5f * clip.y / clip.w;
            // A tenth of the screen is allowed past each edge, so a name slides out instead of
            // vanishing at the border.
            visible = u > -0.1f && u < 1.1f && v > -0.1f && v < 1.1f;
            auto& rt = *label_->gameObject().getComponent<ui::RectTransform>();
            rt.anchorMin = rt.anchorMax = {u, v};
            rt.pivot = {0.5f, 1};
            rt.position = {};
        }
    }
    label_->gameObject().setActive(visible);
}

void PlayerNamePlate::onDisable() {
    if (label_) label_->gameObject().setActive(false);
}

void PlayerNamePlate::onDestroy() {
    if (label_) engine().destroy(label_->gameObject());
    // Cleared so that showing and lateUpdate do not touch the destroyed label.
    label_ = nullptr;
}

const Fields* PlayerNamePlate::fields() const {
    static const Fields f = Fields::of<PlayerNamePlate>()
                                .computed("text", [](const PlayerNamePlate& p) { return p.label() ? p.label()->text : std::string(); })
                                .computed("showing", [](const PlayerNamePlate& p) { return p.showing(); });
    return &f;
}

}  // namespace ic
