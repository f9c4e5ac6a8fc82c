/*
 * Turns the ad layer's screen state into UI widgets. One canvas holds an image for each of four
 * banner corners and a full-screen panel; build makes them and present then only switches them on
 * and off and updates the panel's text. State flows from the service into the widgets, and the
 * close button is the one path back, through closeFullScreen.
 */
#include "platform/ads/UiAdPresenter.h"

#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"

namespace ic::ads {

namespace {
constexpr int kAdCanvasOrder = 1000;  // above every game canvas, so a full-screen ad catches all taps

const char* bannerName(BannerPosition p) {
    switch (p) {
        case BannerPosition::TopLeft: return "banner_top_left";
        case BannerPosition::TopRight: return "banner_top_right";
        case BannerPosition::BottomLeft: return "banner_bottom_left";
        case BannerPosition::BottomRight: return "banner_bottom_right";
    }
    return "banner";
}

ui::Anchor anchorOf(BannerPosition p) {
    switch (p) {
        case BannerPosition::TopLeft: return ui::Anchor::TopLeft;
        case BannerPosition::TopRight: return ui::Anchor::TopRight;
        case BannerPosition::BottomLeft: return ui::Anchor::BottomLeft;
        case BannerPosition::BottomRight: return ui::Anchor::BottomRight;
    }
    return ui::Anchor::TopLeft;
}
}  // namespace

UiAdPresenter::UiAdPresenter(Engine& engine, AdService& service) : engine_(engine), service_(service) {}

// Leaves every banner and the full-screen panel inactive, so nothing shows until present has
// applied a state.
void UiAdPresenter::build() {
    GameObject& canvas = ui::addCanvas(engine_, "AdOverlay", {1280, 720}, kAdCanvasOrder);
    canvas.dontDestroyOnLoad();
    root_ = &canvas;
    const auto positions = {BannerPosition::TopLeft, BannerPosition::TopRight, BannerPosition::BottomLeft,
                            BannerPosition::BottomRight};
    for (BannerPosition p : positions) {
        // The size follows from the corner alone; the size carried in the state's Banner is not
        // read.
        AdSize size = (p == BannerPosition::TopLeft || p == BannerPosition::TopRight) ? AdSize::banner()
                                                                                      : AdSize::mediumRectangle();
        auto& img = ui::addImage(canvas, bannerName(p), ui::Color::hex(0xF2D95C),
                                 ui::Place::at(anchorOf(p), {0, 0}, {float(size.width), float(size.height)}));
        ui::addLabel(img.gameObject(), "Label", "AD  " + std::to_string(size.width) + "x" + std::to_string(size.height),
                     18, ui::Place::fillParent())
            .color = ui::Color::hex(0x3A3000);
        img.gameObject().setActive(false);
        // The enum's value is the slot, and present indexes its flags the same way, so a fifth
        // position needs both arrays enlarged.
        banners_[static_cast<size_t>(p)] = &img.gameObject();
    }
    auto& full = ui::addImage(canvas, "fullscreen_ad", ui::Color::hex(0x141820, 0.97f), ui::Place::fillParent());
    fullScreen_ = &full.gameObject();
    auto& label = ui::addLabel(*fullScreen_, "Label", "Advertisement", 40,
                               ui::Place::at(ui::Anchor::Center, {0, 0}, {900, 80}));
    fullScreenLabel_ = &label.gameObject();
    auto& close = ui::addButton(*fullScreen_, "close", "X", ui::Place::at(ui::Anchor::TopRight, {-20, 20}, {64, 64}));
    close.onClick = [this] { service_.closeFullScreen(); };
    fullScreen_->setActive(false);
}

void UiAdPresenter::present(const AdScreenState& state) {
    // The first call builds the overlay, and so does a call that finds the canvas destroyed; build
    // replaces all the widget pointers before they are used below.
    if (!root_ || root_->destroyed()) build();
    std::array<bool, 4> shown{};
    // A position missing from the state stays false and is hidden below.
    for (auto& b : state.banners) shown[static_cast<size_t>(b.position)] = b.visible && b.loaded && !b.destroyed;
    for (size_t i = 0; i < banners_.size(); ++i) banners_[i]->setActive(shown[i]);
    fullScreen_->setActive(state.fullScreen.has_value());
    if (state.fullScreen) {
        auto* label = fullScreenLabel_->getComponent<ui::Label>();
        std::string text = state.fullScreenLabel + "  (" + std::to_string(static_cast<int>(state.fullScreenElapsed)) +
                           " s)";
        // Elapsed time is cut to whole seconds, so 2.9 reads as 2, and the label is left alone in
        // frames where the text has not changed.
        if (label->text != text) label->text = text;
    }
}

}  // namespace ic::ads
