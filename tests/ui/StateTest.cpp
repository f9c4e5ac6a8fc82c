// What the automation reads from widgets (inspect) and stages on them (stage), and the
// button's own operation for the automation's `call`.

#include "UiFixture.h"

#include <nlohmann/json.hpp>

#include <cmath>

using namespace ic;
using namespace ic::test;
using ui::Anchor;
using ui::Place;

namespace {

class WidgetState : public UiTest {
protected:
    GameObject& canvas = ui::addCanvas(engine, "HUD");
};

TEST_F(WidgetState, LabelsAndBarsReportAndTakeTheirState) {
    auto& timer = ui::addLabel(canvas, "Timer", "0:50", 44, Place::at(Anchor::Top, {0, 10}, {200, 50}));
    auto& countdown = ui::addBar(canvas, "Countdown", Place::at(Anchor::Top, {0, 70}, {400, 16}), 1);
    countdown.setValue(0.25f);
    nlohmann::json a, b;
    timer.inspect(a);
    countdown.inspect(b);
    EXPECT_EQ(a["text"], "0:50");
    EXPECT_EQ(a["fontSize"], 44);
    EXPECT_FLOAT_EQ(b["value"].get<float>(), 0.25f);

    timer.stage({{"text", "0:10"}, {"fontSize", 60}});
    countdown.stage({{"value", 7}});  // out of range: held to 0..1
    EXPECT_EQ(timer.text, "0:10");
    EXPECT_EQ(timer.fontSize, 60);
    EXPECT_FLOAT_EQ(countdown.value(), 1);
    countdown.setValue(std::nanf(""));
    EXPECT_FLOAT_EQ(countdown.value(), 0);
}

TEST_F(WidgetState, AButtonCanBePressedThroughItsOperationsTable) {
    auto& b = ui::addButton(canvas, "Retry", "Retry", Place::at(Anchor::Center, {0, 0}, {200, 60}));
    int clicks = 0;
    b.onClick = [&] { ++clicks; };
    EXPECT_TRUE(b.invoke("click"));
    EXPECT_EQ(clicks, 1);
    b.interactable = false;
    EXPECT_TRUE(b.invoke("click"));  // the operation exists, but a locked button does nothing
    EXPECT_EQ(clicks, 1);
    nlohmann::json s;
    b.inspect(s);
    EXPECT_EQ(s["interactable"], false);
}

TEST_F(WidgetState, ASliderBarFollowsTheFinger) {
    auto& volume = ui::addBar(canvas, "Volume", Place::at(Anchor::Center, {0, 0}, {400, 40}), 0.5f);
    volume.interactable = true;
    float reported = -1;
    volume.onValueChanged = [&](float v) { reported = v; };
    EXPECT_TRUE(ui.pointer(volume.gameObject(), true, {0.25f, 0.5f}));
    EXPECT_NEAR(volume.value(), 0.25f, 1e-4);
    ui.pointer(volume.gameObject(), true, {0.9f, 0.5f});
    ui.pointer(volume.gameObject(), false);
    EXPECT_NEAR(reported, 0.9f, 1e-4);
    // A plain bar is no control: taps go through it.
    volume.interactable = false;
    EXPECT_EQ(ui.click(volume.gameObject()), nullptr);
}

}  // namespace
