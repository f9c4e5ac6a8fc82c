#pragma once
// What a lock says when it is tapped: the menu's error sound and a short line saying what
// opens it ("Win level 2 to open"), shown for a moment over whatever panel is up. The locks
// stay what they were, images that lie over their buttons and take the taps; this only
// answers the tap.

#include "platform/core/Component.h"

#include <cstdint>
#include <string>

namespace ic {

class AudioSource;

class LockNotice : public Component {
    IC_COMPONENT(LockNotice)
public:
    static constexpr float kShowSeconds = 1.5f;

    AudioSource* error_sound = nullptr;
    GameObject* lock_txt = nullptr;  // the message card; its Label child carries the words

    // Plays the error sound and shows `why`; a later tap replaces the words and restarts the wait.
    void say(const std::string& why);

    // The words of a closed level's lock: the level before it opens it.
    static std::string levelText(int level);
    // The price is on the car's tag; the words say what the lock wants.
    static std::string carText();

private:
    Routine hideLater(uint64_t serial);
    uint64_t serial_ = 0;
};

}  // namespace ic
