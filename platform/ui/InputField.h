#pragma once
// A one-line text field. A tap focuses it; typed text goes in, Backspace takes out, Return
// (or a tap elsewhere, or Escape) ends the edit and fires onEndEdit with the text.

#include "platform/ui/Widget.h"

#include <functional>
#include <string>

namespace ic::ui {

class InputField : public Widget {
    IC_COMPONENT(InputField)
public:
    InputField() { raycastTarget = true; }

    std::string placeholder;
    bool interactable = true;
    size_t maxLength = 0;  // code points; 0: no limit
    float fontSize = 26;   // reference units
    Color textColor = Color::hex(0x10151C);
    Color placeholderColor = Color::hex(0x7A8493);
    Color background = Color::hex(0xF4F6F9);
    Color borderColor = Color::hex(0xC3CAD4);
    Color focusColor = Color::hex(0x2F80ED);
    float cornerRadius = 10;
    float padding = 14;

    std::function<void(const std::string&)> onEndEdit;
    std::function<void(const std::string&)> onValueChanged;

    const std::string& text() const { return text_; }
    // Sets the text (cut to maxLength) without firing any event.
    void setText(std::string text);
    bool focused() const;

    bool interactive() const override { return true; }
    bool acceptsTaps() const override { return interactable; }
    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;

protected:
    friend class UiService;
    void draw(Painter& p) const override;
    void pointerUp(const PointerInfo& e, bool over) override;
    void tick(float dt) override;
    // Ends the edit: fires onEndEdit with the text.
    void finishEdit();

private:
    std::string text_;
};

}  // namespace ic::ui
