/*
 * Edits one line of UTF-8 text while the field holds the UI's focus. Releasing a tap over an
 * interactable field asks UiService for focus; from then on tick moves typed characters from Input
 * into text_, and draw shows them with a caret. Focus is not stored here: focused() compares this
 * field with the service's focused one, so a field without a UiService never has it.
 */
#include "platform/ui/InputField.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "platform/ui/UiService.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ic::ui {

void InputField::setText(std::string text) {
    if (maxLength > 0 && utf8Length(text) > maxLength) {
        std::string cut;
        size_t n = 0;
        // n counts code points while i walks bytes, so the cut never splits a multi-byte
        // character: with maxLength 3, "añbc" keeps "añb", which is 4 bytes.
        for (size_t i = 0; i < text.size() && n < maxLength; ++n) {
            size_t from = i;
            nextCodepoint(text, i);
            cut.append(text, from, i - from);
        }
        text = std::move(cut);
    }
    text_ = std::move(text);
}

bool InputField::focused() const {
    UiService* ui = this->ui();
    return ui && ui->focusedField() == this;
}

void InputField::pointerUp(const PointerInfo&, bool over) {
    if (!over || !interactable) return;
    if (UiService* ui = this->ui()) ui->focus(this);
}

void InputField::tick(float) {
    if (!focused()) return;
    Input* input = engine().service<Input>();
    if (!input) return;
    // Compared after both typing and Backspace, so a character typed and deleted in the same tick
    // fires no event.
    std::string before = text_;
    const std::string& typed = input->typedText();
    for (size_t i = 0; i < typed.size();) {
        size_t from = i;
        uint32_t cp = nextCodepoint(typed, i);
        if (cp < 32 || cp == 127) continue;  // control characters are keys, not text
        if (maxLength > 0 && utf8Length(text_) >= maxLength) break;
        text_.append(typed, from, i - from);
    }
    if (input->getKeyDown("Backspace")) popUtf8(text_);
    if (text_ != before && onValueChanged) onValueChanged(text_);
    if (input->getKeyDown("Return") || input->getKeyDown("Keypad Enter") || input->getKeyDown("Escape")) {
        if (UiService* ui = this->ui()) ui->focus(nullptr);
    }
}

void InputField::finishEdit() {
    // Handler and text are copied first, so a handler may replace onEndEdit or call setText
    // without disturbing the running function or the string it was given.
    auto handler = onEndEdit;
    std::string text = text_;
    if (handler) handler(text);
}

void InputField::draw(Painter& p) const {
    Rect r = screenRect();
    float s = p.scale;
    bool hasFocus = focused();
    Color bg = interactable ? background : background.lighter(-0.15f);
    p.framed(r, bg, bg, hasFocus ? focusColor : borderColor, (hasFocus ? 2.5f : 1.5f) * s, cornerRadius * s);

    Rect inner{r.x + padding * s, r.y, r.w - 2 * padding * s, r.h};
    TextStyle style;
    style.pixelSize = fontSize * s;
    style.hAlign = HAlign::Left;
    style.vAlign = VAlign::Middle;
    bool showPlaceholder = text_.empty() && !hasFocus;
    style.color = showPlaceholder ? placeholderColor : textColor;
    const std::string& shown = showPlaceholder ? placeholder : text_;

    // A long text shows its end, where the typing happens.
    TextLayout layout = p.fonts().layout(shown, FontStyle::Regular, style.pixelSize, 0);
    std::string tail = shown;
    // Each round drops one whole code point from the front and measures again. With an inner width
    // of zero or less the loop still ends, once tail is empty.
    while (!tail.empty() && layout.width > inner.w) {
        size_t i = 0;
        nextCodepoint(tail, i);
        tail.erase(0, i);
        layout = p.fonts().layout(tail, FontStyle::Regular, style.pixelSize, 0);
    }
    p.text(inner, layout, style);

    // The caret shows for the first 0.6 of each second, just after the trimmed tail, whose width
    // layout holds by now.
    if (hasFocus && std::fmod(p.time, 1.0) < 0.6) {
        float caretH = style.pixelSize * 1.15f;
        float x = inner.x + (text_.empty() ? 0 : layout.width) + 1.5f * s;
        p.rect({std::round(x), r.y + (r.h - caretH) * 0.5f, std::max(1.0f, std::round(2 * s)), caretH}, focusColor);
    }
}

void InputField::inspect(nlohmann::json& out) const {
    out["text"] = text_;
    out["placeholder"] = placeholder;
    out["focused"] = focused();
    out["interactable"] = interactable;
}

void InputField::stage(const nlohmann::json& request) {
    if (auto it = request.find("text"); it != request.end() && it->is_string()) setText(it->get<std::string>());
}

}  // namespace ic::ui
