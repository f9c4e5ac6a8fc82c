#pragma once
// The UI service: lays out every canvas, runs pointers (mouse, touch and automation share one
// path) through a front-to-back hit test, feeds the on-screen controls into the input axes and
// draws the UI over the 3D view.
//
// A tap goes to the topmost widget under the point that is a raycast target. The object that
// takes it is the nearest interactive widget on that object or above it (a button takes taps
// on its own label); with none, the raycast target itself takes it (an image or panel
// swallows it). A widget whose interactive control is not interactable swallows the tap and
// nothing takes it. Inactive objects and disabled components are not there at all.

#include "platform/core/Math.h"
#include "platform/core/Service.h"
#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Texture.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/UiTypes.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ic {
class Engine;
class GameObject;
}  // namespace ic

namespace ic::ui {

class Canvas;
class InputField;
class Widget;

struct UiConfig {
    // Folders searched for the fonts before the system's.
    std::vector<std::filesystem::path> fontDirs;
    bool systemFonts = true;
    // The screen when there is no window (tools, logic-only tests).
    Vec2 screenSize{1280, 720};
};

class UiService : public Service {
public:
    explicit UiService(Engine& engine, UiConfig config = {});
    ~UiService() override;
    UiService(const UiService&) = delete;
    UiService& operator=(const UiService&) = delete;

    int order() const override { return 200; }  // after input; draws after the 3D renderer
    void frameBegin() override;
    void render() override;

    // ---- automation -------------------------------------------------------------------------
    // Taps the centre of the element's rect through the same hit test as a finger: pressed
    // and released within this call, so a button's operation has run when it returns. Returns
    // the object that took the tap, or nullptr (nothing there, a switched-off control, or the
    // taker destroyed itself in its action; lastTapPath() still names it then).
    GameObject* click(GameObject& element);
    // Holds (down) or releases a synthetic pointer on the element, at `at` (0..1 of its rect;
    // the centre by default). It stays down across frames until released; holding it again at
    // another point drags it there (turning the steering wheel). True when the element, or the
    // control it belongs to, took the press (on release: when a pointer was held there).
    bool pointer(GameObject& element, bool down, Vec2 at = {0.5f, 0.5f});
    // Replaces an input field's text and fires its end-of-edit event, as if typed and confirmed.
    // False (with an error in the log) for an object with no field, or a hidden or locked one.
    bool type(GameObject& field, const std::string& text);
    const std::string& lastTapPath() const { return lastTapPath_; }

    // Runs before every button's action (the click sound lives here).
    std::function<void(GameObject& button)> onButtonClicked;

    // A tap at a window point, pressed and released at once.
    GameObject* tapAt(Vec2 windowPoint);
    // The raycast target a tap here would land on, pressing nothing.
    GameObject* raycast(Vec2 windowPoint);
    // The element's rect in window pixels, laid out now even when it is hidden; none when it
    // is not under a canvas.
    std::optional<Rect> elementRect(const GameObject& element);

    // ---- layout and screen ------------------------------------------------------------------
    // Lays every canvas out now (the service does it before each hit test and each draw).
    void layout();
    Vec2 screenSize() const;
    // Fixes the screen size (tests, tools); nullopt follows the window again.
    void setScreenSize(std::optional<Vec2> size) { screenOverride_ = size; }

    // ---- resources --------------------------------------------------------------------------
    TextureStore& textures() { return textures_; }
    FontLibrary& fonts() { return fonts_; }
    int lastDrawCalls() const { return renderer_.drawCalls(); }
    size_t lastQuadCount() const { return painter_.quadCount(); }

    // ---- focus ------------------------------------------------------------------------------
    InputField* focusedField() const { return focused_; }
    // Focuses a field (ending the edit of another), or none with nullptr.
    void focus(InputField* field);

    // ---- for the toolkit's own components ------------------------------------------------------
    void addCanvas(Canvas& canvas);
    void removeCanvas(Canvas& canvas);
    void widgetGone(Widget& widget);

private:
    struct Press {
        uint64_t takerId = 0;  // by id: the taker's own action may destroy it
        bool held = false;     // a control captured the pointer
    };
    Press press(int64_t id, Vec2 p);
    void move(int64_t id, Vec2 p);
    void release(int64_t id, Vec2 p);
    Widget* topTarget(Vec2 p);
    Widget* controlFor(Widget& target);
    void visit(GameObject& o, const Rect& parent, float opacity, float scale);
    void readPointers();
    void feedAxes();
    bool hasCanvasAbove(const GameObject& o) const;
    std::optional<Rect> rectInCanvas(const GameObject& o, float& scale) const;

    Engine& engine_;
    UiConfig config_;
    std::optional<Vec2> screenOverride_;
    TextureStore textures_;
    FontLibrary fonts_;
    Painter painter_;
    UiRenderer renderer_;

    std::vector<Canvas*> canvases_;
    uint64_t canvasSerial_ = 0;
    std::vector<Widget*> drawList_;  // draw order of the last layout

    std::map<int64_t, Widget*> captures_;  // pointer id → control holding it
    std::map<int64_t, Vec2> tracked_;      // real pointers seen down, window pixels
    std::map<int64_t, Vec2> synthetic_;    // automation pointers held down
    std::set<std::string, std::less<>> fedAxes_;
    InputField* focused_ = nullptr;
    std::string lastTapPath_;
    bool glUsed_ = false;
};

}  // namespace ic::ui

namespace ic {
using ui::UiService;
}
