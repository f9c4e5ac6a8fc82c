/*
 * Works out how many window pixels one reference unit takes, and keeps the canvas registered with
 * the UiService from awake to onDestroy.
 */
#include "platform/ui/Canvas.h"

#include "platform/core/Engine.h"
#include "platform/ui/UiService.h"

#include <cmath>

namespace ic::ui {

float Canvas::scaleFor(float screenWidth, float screenHeight) const {
    if (scaleMode == CanvasScale::ConstantPixels) return pixelScale > 0 ? pixelScale : 1;
    if (referenceSize.x <= 0 || referenceSize.y <= 0 || screenWidth <= 0 || screenHeight <= 0) return 1;
    float m = std::clamp(match, 0.0f, 1.0f);
    float lw = std::log2(screenWidth / referenceSize.x);
    float lh = std::log2(screenHeight / referenceSize.y);
    // Blending logarithms lets opposite ratios cancel: 2 and 0.5 at match 0.5 give exp2(1 - 2 *
    // 0.5) = 1, where a plain average would give 1.25.
    return std::exp2(lw + (lh - lw) * m);
}

// Canvases announce themselves, so the service never has to search the scene for them.
void Canvas::awake() {
    if (auto* ui = engine().service<UiService>()) ui->addCanvas(*this);
}

void Canvas::onDestroy() {
    if (auto* ui = engine().service<UiService>()) ui->removeCanvas(*this);
}

}  // namespace ic::ui
