#include "multiplayer/PlayerName.h"

#include "platform/ui/Font.h"

namespace ic {

namespace {

// C0, DEL and C1: tabs, line breaks, escapes, none of which a name plate or a list can show.
bool isControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

PlayerNameCheck checkPlayerName(std::string_view typed) {
    const size_t first = typed.find_first_not_of(' ');
    PlayerNameCheck check;
    if (first == std::string_view::npos) {
        check.problem = "Type a name of 1 to " + std::to_string(kPlayerNameMaxCharacters) + " characters.";
        return check;
    }
    check.name = std::string(typed.substr(first, typed.find_last_not_of(' ') - first + 1));
    size_t characters = 0;
    for (size_t i = 0; i < check.name.size(); ++characters) {
        const size_t at = i;
        const uint32_t cp = ui::nextCodepoint(check.name, i);
        // The decoder reads a broken byte as '?': a '?' that was not typed as one.
        if (cp == '?' && check.name[at] != '?') {
            check.problem = "A name must be readable text.";
            return check;
        }
        if (isControl(cp)) {
            check.problem = "A name cannot hold control characters such as tabs or line breaks.";
            return check;
        }
    }
    if (characters > kPlayerNameMaxCharacters)
        check.problem = "A name has at most " + std::to_string(kPlayerNameMaxCharacters) +
                        " characters; this one has " + std::to_string(characters) + ".";
    return check;
}

}  // namespace ic
