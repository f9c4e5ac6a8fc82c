// Text fields: typed through the keyboard or set by automation, an edit ends in one
// end-of-edit event carrying the text.

#include "UiFixture.h"

#include <nlohmann/json.hpp>

#include <vector>

using namespace ic;
using namespace ic::test;
using ui::Anchor;
using ui::Place;

namespace {

// Checks that a finished edit reaches onEndEdit once with the final text, whether it comes from
// ui.type or from a tap followed by keyboard events. The fixture puts a field and a button on one
// canvas, and its callback appends each confirmed text to ended, so an empty ended means nothing
// was confirmed. Text events are followed by frame() before the tests look at their effect.
class Field : public UiTest {
protected:
    GameObject& canvas = ui::addCanvas(engine, "Menu");
    ui::InputField& name = ui::addInputField(canvas, "Name", "Your name",
                                             Place::at(Anchor::Center, {0, -60}, {420, 64}));
    ui::Button& ok = ui::addButton(canvas, "Ok", "OK", Place::at(Anchor::Center, {0, 60}, {200, 64}));
    std::vector<std::string> ended;

    Field() {
        name.onEndEdit = [this](const std::string& t) { ended.push_back(t); };
    }
};

TEST_F(Field, TypeReplacesTheTextAndFiresEndOfEditOnce) {
    name.setText("old");
    EXPECT_TRUE(ui.type(name.gameObject(), "Officer Dana"));
    EXPECT_EQ(name.text(), "Officer Dana");
    EXPECT_EQ(ended, std::vector<std::string>{"Officer Dana"});
    nlohmann::json state;
    name.inspect(state);
    EXPECT_EQ(state["text"], "Officer Dana");
    EXPECT_EQ(state["focused"], false);
}

TEST_F(Field, TypingIntoSomethingThatIsNoFieldOrAHiddenOneIsRefused) {
    EXPECT_FALSE(ui.type(ok.gameObject(), "x"));
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "'Menu/Ok' has no input field"));
    name.gameObject().setActive(false);
    EXPECT_FALSE(ui.type(name.gameObject(), "x"));
    name.gameObject().setActive(true);
    name.interactable = false;
    EXPECT_FALSE(ui.type(name.gameObject(), "x"));
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "hidden or not interactable"));
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(name.text(), "");
}

TEST_F(Field, KeyboardEditingEndsOnReturn) {
    EXPECT_EQ(ui.click(name.gameObject()), &name.gameObject());
    EXPECT_TRUE(name.focused());
    input.textEvent("Zoë");
    frame();
    // The extra x makes the text Zoëx, and one Backspace press takes off just that letter. Erasing
    // edits the text without confirming it, so ended stays empty until Return.
    input.textEvent("x");
    frame();
    input.keyEvent("Backspace", true);
    frame();
    input.keyEvent("Backspace", false);
    EXPECT_EQ(name.text(), "Zoë");
    EXPECT_TRUE(ended.empty());
    input.keyEvent("Return", true);
    frame();
    EXPECT_FALSE(name.focused());
    EXPECT_EQ(ended, std::vector<std::string>{"Zoë"});
    // Typing now goes nowhere.
    input.textEvent("more");
    frame();
    EXPECT_EQ(name.text(), "Zoë");
}

TEST_F(Field, ATapElsewhereEndsTheEditBeforeTheTapActs) {
    std::string seenByButton;
    // Reading ended inside the handler is what proves the order: it holds Sam only if the field
    // confirmed before onClick ran.
    ok.onClick = [&] { seenByButton = ended.empty() ? "" : ended.back(); };
    ui.click(name.gameObject());
    input.textEvent("Sam");
    frame();
    ui.click(ok.gameObject());
    EXPECT_EQ(seenByButton, "Sam");
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_FALSE(name.focused());
}

TEST_F(Field, MaxLengthCountsLettersNotBytes) {
    name.maxLength = 3;
    ui.click(name.gameObject());
    // Four letters of two UTF-8 bytes each: the limit of 3 keeps three letters, which are six
    // bytes. Text set through ui.type is cut by the same limit.
    input.textEvent("ÅÉÎÕ");
    frame();
    EXPECT_EQ(name.text(), "ÅÉÎ");
    EXPECT_TRUE(ui.type(name.gameObject(), "abcdef"));
    EXPECT_EQ(ended.back(), "abc");
}

TEST_F(Field, HidingAFieldMidEditDropsTheFocusWithoutConfirming) {
    ui.click(name.gameObject());
    input.textEvent("half");
    frame();
    // The field is hidden through its parent canvas, not directly.
    canvas.setActive(false);
    frame();
    EXPECT_EQ(ui.focusedField(), nullptr);
    EXPECT_TRUE(ended.empty());
}

}  // namespace
