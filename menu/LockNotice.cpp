/*
 * Answers a tap on a lock: say() plays the sound, writes the words into the card's label, shows
 * the card and starts a routine that hides it later.
 */
#include "menu/LockNotice.h"

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"

namespace ic {

std::string LockNotice::levelText(int level) { return "Win level " + std::to_string(level - 1) + " to open"; }

std::string LockNotice::carText() { return "Locked: buy this car to drive it"; }

void LockNotice::say(const std::string& why) {
    if (error_sound) error_sound->play();
    if (!lock_txt) return;
    if (GameObject* words = lock_txt->findChild("Label"))
        if (auto* label = words->getComponent<ui::Label>()) label->text = why;
    lock_txt->setActive(true);
    // Each call takes a new serial. After a second tap the first routine wakes holding 1, finds
    // serial_ at 2 and leaves the card up.
    startRoutine(hideLater(++serial_));
}

Routine LockNotice::hideLater(uint64_t serial) {
    co_await WaitSeconds{kShowSeconds};
    if (serial == serial_ && lock_txt) lock_txt->setActive(false);
}

}  // namespace ic
