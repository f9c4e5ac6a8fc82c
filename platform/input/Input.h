#pragma once
// Input: keys by name, the named axes "Horizontal", "Vertical" and "Jump" (keyboard, gamepad,
// on-screen controls and automation overrides), pointers (mouse and touch share one path),
// vibration, network reachability, opening a URL and quitting.

#include "platform/core/Math.h"
#include "platform/core/Service.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

union SDL_Event;
typedef struct _SDL_GameController SDL_GameController;

namespace ic {

class Engine;

struct Pointer {
    int64_t id = 0;   // 0 is the mouse, fingers and automation pointers get their own ids
    Vec2 position{};  // pixels from the top-left corner of the window
    bool down = false;
    bool pressedThisFrame = false;
    bool releasedThisFrame = false;
};

struct InputConfig {
    // Headless runs and tests must not open a browser, rumble a pad or quit on a whim.
    bool systemActions = true;
};

class Input : public Service {
public:
    Input(Engine& engine, InputConfig config = {});
    ~Input() override;
    int order() const override { return -90; }
    void frameBegin() override;

    // ---- keys (SDL key names: "R", "Escape", "Up", "Space", "Left Shift", ...) ----------
    bool getKey(std::string_view name) const;
    bool getKeyDown(std::string_view name) const;  // pressed this frame
    bool getKeyUp(std::string_view name) const;    // released this frame
    // Queues a key change; it shows in getKey* from the next frame on.
    void keyEvent(std::string_view name, bool down);
    // True for a name the keyboard can produce; a typo would otherwise wait forever unseen.
    static bool isKeyName(const std::string& name);

    // ---- typed text (UTF-8, for text fields) --------------------------------------------------
    // Queues typed text; it shows in typedText() on the next frame.
    void textEvent(std::string_view utf8);
    // The text typed this frame.
    const std::string& typedText() const { return typed_; }
    // Asks the system for text entry (the on-screen keyboard on a phone), or ends it.
    void setTextEntry(bool on);

    // ---- axes ------------------------------------------------------------------------------
    float getAxis(std::string_view name) const;
    // Automation: fixes an axis at a value until reset with nullopt.
    void setAxisOverride(std::string_view name, std::optional<float> value);
    // On-screen controls add their contribution here (kept until changed).
    void setVirtualAxis(std::string_view name, float value);

    // ---- pointers ----------------------------------------------------------------------------
    void pointerEvent(int64_t id, Vec2 position, bool down);
    void pointerMove(int64_t id, Vec2 position);
    const std::vector<Pointer>& pointers() const { return pointers_; }
    // Where the mouse was last seen over the window, pressed or not (for hover), if ever.
    std::optional<Vec2> mousePosition() const { return mouse_; }

    // ---- gamepads and device ---------------------------------------------------------------
    void handleSdlEvent(const SDL_Event& e);
    int gamepadCount() const { return static_cast<int>(pads_.size()); }
    // Vibrates every pad for `seconds`; a logged no-op when there is none.
    void vibrate(float strength = 1, float seconds = 0.3f);
    bool internetReachable() const;
    void setInternetReachableOverride(std::optional<bool> reachable) { reachableOverride_ = reachable; }
    // Opens an address in the system browser (only http, https and file addresses).
    bool openUrl(const std::string& url);
    const std::string& lastOpenedUrl() const { return lastUrl_; }
    void quit();

private:
    struct KeyChange {
        std::string name;
        bool down;
    };
    struct PointerChange {
        int64_t id;
        Vec2 position;
        int kind;  // 0 move, 1 down, 2 up
    };
    struct Axis {
        float keyboardValue = 0;  // smoothed, like a thumb easing a key in
        std::optional<float> override;
        float virtualValue = 0;
    };
    float rawKeyboard(std::string_view axis) const;
    float gamepadAxis(std::string_view axis) const;

    Engine& engine_;
    InputConfig config_;
    std::set<std::string, std::less<>> held_, pressed_, released_;
    std::vector<KeyChange> keyQueue_;
    std::vector<PointerChange> pointerQueue_;
    std::string textQueue_, typed_;
    std::vector<Pointer> pointers_;
    std::optional<Vec2> mouse_;
    std::map<std::string, Axis, std::less<>> axes_;
    std::vector<SDL_GameController*> pads_;
    std::optional<bool> reachableOverride_;
    std::string lastUrl_;
};

}  // namespace ic
