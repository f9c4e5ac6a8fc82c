/*
 * Turns device events and automation calls into a per-frame picture of keys, typed text, pointers
 * and axes. Key, text and pointer events are only queued on arrival; frameBegin applies them in
 * order, so their state holds steady until the next frame. The keyboard part of an axis is eased
 * there too, while getAxis reads the pads live and sees virtual values and overrides at once.
 * Rumble, URL opening and system text entry also depend on the systemActions setting.
 */
#include "platform/input/Input.h"

#include "platform/core/Engine.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cmath>

namespace ic {

namespace {
// Keyboard axes ease in and out, so a tap on an arrow key steers gently.
constexpr float kAxisSensitivity = 3.0f;  // units per second towards the pressed value
constexpr float kAxisGravity = 3.0f;      // units per second back to 0
constexpr float kStickDeadZone = 0.15f;

// Rescales what lies beyond the dead zone so the output starts from 0 at its edge instead of
// jumping to 0.15. A reading of 0.575 gives (0.575 - 0.15) / 0.85 = 0.5, and full deflection still
// gives 1.
float deadZone(float v) {
    if (std::fabs(v) < kStickDeadZone) return 0;
    return (v - std::copysign(kStickDeadZone, v)) / (1 - kStickDeadZone);
}
}  // namespace

Input::Input(Engine& engine, InputConfig config) : engine_(engine), config_(config) {
    // The entries must exist up front: frameBegin eases only axes in the map, and getAxis returns
    // 0 for a missing name without asking the pads.
    for (auto name : {"Horizontal", "Vertical", "Jump"}) axes_[name];
}

Input::~Input() {
    for (auto* p : pads_) SDL_GameControllerClose(p);
}

void Input::frameBegin() {
    pressed_.clear();
    released_.clear();
    for (auto& k : keyQueue_) {
        // Checking against held_ makes a repeated down or a stray up count for nothing. A tap that
        // begins and ends within one queue lands in both pressed_ and released_, so getKeyDown
        // still reports it although getKey is already false.
        bool isHeld = held_.count(k.name) > 0;
        if (k.down && !isHeld) {
            held_.insert(k.name);
            pressed_.insert(k.name);
        } else if (!k.down && isHeld) {
            held_.erase(held_.find(k.name));
            released_.insert(k.name);
        }
    }
    keyQueue_.clear();
    typed_ = std::move(textQueue_);
    // A moved-from string has an unspecified value, so it is emptied explicitly before new text is
    // appended.
    textQueue_.clear();

    // Pointers released last frame go away; this frame's changes apply in order.
    std::erase_if(pointers_, [](const Pointer& p) { return !p.down; });
    // A released pointer stays listed for one frame with down false, so readers can see the
    // release before the entry is erased.
    for (auto& p : pointers_) p.pressedThisFrame = false;
    for (auto& c : pointerQueue_) {
        // The mouse position is kept apart from pointers_, because a move without a press creates
        // no entry there.
        if (c.id == 0) mouse_ = c.position;
        auto it = std::find_if(pointers_.begin(), pointers_.end(), [&](auto& p) { return p.id == c.id; });
        if (c.kind == 1) {
            if (it == pointers_.end()) {
                pointers_.push_back({c.id, c.position, true, true, false});
            } else {
                it->position = c.position;
                it->down = true;
                it->pressedThisFrame = true;
            }
        } else if (it != pointers_.end()) {
            it->position = c.position;
            if (c.kind == 2) {
                it->down = false;
                it->releasedThisFrame = true;
            }
        }
    }
    pointerQueue_.clear();

    // Unscaled time keeps the axes easing when the time scale is 0. At 3 units per second, a 0.02
    // s frame moves an axis by 0.06, and full deflection takes about a third of a second.
    float dt = engine_.time().unscaledDeltaTime();
    for (auto& [name, axis] : axes_) {
        float target = rawKeyboard(name);
        float& v = axis.keyboardValue;
        if (target == 0) {
            v = moveTowards(v, 0, kAxisGravity * dt);
        } else {
            if (v * target < 0) v = 0;  // snap through zero when reversing
            v = moveTowards(v, target, kAxisSensitivity * dt);
        }
    }
}

bool Input::getKey(std::string_view name) const { return held_.count(name) > 0; }
bool Input::getKeyDown(std::string_view name) const { return pressed_.count(name) > 0; }
bool Input::getKeyUp(std::string_view name) const { return released_.count(name) > 0; }

void Input::keyEvent(std::string_view name, bool down) { keyQueue_.push_back({std::string(name), down}); }

// Converts the name to a key code and back, then compares: "space" finds the key but comes back as
// "Space", so it is rejected.
bool Input::isKeyName(const std::string& name) {
    const SDL_Keycode code = SDL_GetKeyFromName(name.c_str());
    // Names are matched without regard to case by SDL; the game compares them exactly.
    return code != SDLK_UNKNOWN && name == SDL_GetKeyName(code);
}

void Input::textEvent(std::string_view utf8) { textQueue_ += utf8; }

void Input::setTextEntry(bool on) {
    if (!config_.systemActions || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

// Two keys for the same direction count once, and opposite directions cancel to 0, which lets the
// axis ease back to the centre.
float Input::rawKeyboard(std::string_view axis) const {
    auto any = [&](std::initializer_list<const char*> keys) {
        for (auto* k : keys)
            if (getKey(k)) return true;
        return false;
    };
    if (axis == "Horizontal") return (any({"Right", "D"}) ? 1.0f : 0.0f) - (any({"Left", "A"}) ? 1.0f : 0.0f);
    if (axis == "Vertical") return (any({"Up", "W"}) ? 1.0f : 0.0f) - (any({"Down", "S"}) ? 1.0f : 0.0f);
    if (axis == "Jump") return any({"Space"}) ? 1.0f : 0.0f;
    return 0;
}

float Input::gamepadAxis(std::string_view axis) const {
    float best = 0;
    for (auto* pad : pads_) {
        float v = 0;
        if (axis == "Horizontal") {
            v = deadZone(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0f);
        } else if (axis == "Vertical") {
            // SDL reports stick down as positive, so the sign is flipped to make up positive like
            // the Up key.
            float stick = -deadZone(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0f);
            // The right trigger pushes forward and the left one back: fully pressed right and half
            // pressed left give about 0.5. On a tie with the stick, the stick wins.
            float triggers = (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) -
                              SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) /
                             32767.0f;
            v = std::fabs(triggers) > std::fabs(stick) ? triggers : stick;
        } else if (axis == "Jump") {
            v = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) ? 1.0f : 0.0f;
        }
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return std::clamp(best, -1.0f, 1.0f);
}

float Input::getAxis(std::string_view name) const {
    auto it = axes_.find(name);
    if (it == axes_.end()) return 0;
    const Axis& a = it->second;
    // An override hides every other source, even when it is 0.
    if (a.override) return *a.override;
    // The strongest source wins, so a pad and the on-screen wheel never add up past full lock.
    float v = a.keyboardValue;
    // Strength is compared without sign: keyboard 0.4, pad -0.7 and virtual 0.5 give -0.7.
    for (float s : {gamepadAxis(name), a.virtualValue})
        if (std::fabs(s) > std::fabs(v)) v = s;
    return std::clamp(v, -1.0f, 1.0f);
}

void Input::setAxisOverride(std::string_view name, std::optional<float> value) {
    axes_[std::string(name)].override = value ? std::optional<float>(std::clamp(*value, -1.0f, 1.0f)) : std::nullopt;
}

void Input::setVirtualAxis(std::string_view name, float value) {
    axes_[std::string(name)].virtualValue = std::clamp(value, -1.0f, 1.0f);
}

void Input::pointerEvent(int64_t id, Vec2 position, bool down) {
    pointerQueue_.push_back({id, position, down ? 1 : 2});
}
void Input::pointerMove(int64_t id, Vec2 position) { pointerQueue_.push_back({id, position, 0}); }

void Input::handleSdlEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            if (!e.key.repeat) keyEvent(SDL_GetKeyName(e.key.keysym.sym), true);
            break;
        case SDL_KEYUP: keyEvent(SDL_GetKeyName(e.key.keysym.sym), false); break;
        case SDL_TEXTINPUT: textEvent(e.text.text); break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report a touch as a mouse event; skipping those keeps one finger from
            // appearing as two pointers.
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                pointerEvent(0, {float(e.button.x), float(e.button.y)}, true);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                pointerEvent(0, {float(e.button.x), float(e.button.y)}, false);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) pointerMove(0, {float(e.motion.x), float(e.motion.y)});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // Finger coordinates are 0..1 of the window.
            int w = 1, h = 1;
            if (SDL_Window* win = SDL_GetWindowFromID(e.tfinger.windowID)) SDL_GetWindowSize(win, &w, &h);
            Vec2 pos{e.tfinger.x * w, e.tfinger.y * h};
            // The offset keeps finger 0 from sharing id 0 with the mouse.
            int64_t id = 1000 + static_cast<int64_t>(e.tfinger.fingerId);
            if (e.type == SDL_FINGERMOTION)
                pointerMove(id, pos);
            else
                pointerEvent(id, pos, e.type == SDL_FINGERDOWN);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_.push_back(pad);
                engine_.log().info("Gamepad connected: {}",
                                   SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?");
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            std::erase_if(pads_, [&](SDL_GameController* p) {
                // On removal, which holds a joystick instance id, whereas on arrival it is a
                // device index, so the pad is found by comparing instance ids.
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) != e.cdevice.which) return false;
                SDL_GameControllerClose(p);
                return true;
            });
            break;
        default: break;
    }
}

void Input::vibrate(float strength, float seconds) {
    if (pads_.empty() || !config_.systemActions) {
        engine_.log().info("Vibrate: no device to vibrate");
        return;
    }
    // Strength maps onto SDL's 16-bit range, so 0.5 becomes 32767, and the duration is passed in
    // milliseconds.
    auto amount = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 0xFFFF);
    for (auto* p : pads_) SDL_GameControllerRumble(p, amount, amount, static_cast<Uint32>(seconds * 1000));
}

bool Input::internetReachable() const {
    if (reachableOverride_) return *reachableOverride_;
    // Any interface that is up and not loopback counts as a way out.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    // No traffic is sent: an interface that is up counts even if nothing beyond it answers. The
    // address can be null for some interfaces, hence the check.
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK)) found = true;
    freeifaddrs(list);
    return found;
}

bool Input::openUrl(const std::string& url) {
    bool allowed = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("file://", 0) == 0;
    if (!allowed) {
        engine_.log().error("Refusing to open '{}': only http, https and file addresses are opened", url);
        return false;
    }
    // Recorded before the systemActions check, so lastOpenedUrl also works in runs that open
    // nothing. A refused address leaves the previous one in place.
    lastUrl_ = url;
    engine_.log().info("Open URL: {}", url);
    if (!config_.systemActions) return true;
    if (SDL_OpenURL(url.c_str()) != 0) {
        engine_.log().warning("Could not open URL: {}", SDL_GetError());
        return false;
    }
    return true;
}

void Input::quit() {
    engine_.log().info("Quit requested");
    engine_.requestQuit();
}

}  // namespace ic
