#pragma once
// How a player is shown in the town's UI, alike on every process:
//   playerColour   one colour per player, picked by the owner's connection id, which the server
//                  hands out and every copy knows (the minimap's icon and the list's chip);
//   printableName  the name as a peer sent it, without control characters and cut to a length
//                  a label can hold: text from a peer is data.

#include "platform/core/Color.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace ic {

inline Color playerColour(int ownerConnectionId) {
    static const std::array<Color, 8> palette = {Color::hex(0x2F80ED), Color::hex(0xF2994A), Color::hex(0x27AE60),
                                                 Color::hex(0xBB6BD9), Color::hex(0xF2C94C), Color::hex(0xEB5757),
                                                 Color::hex(0x56CCF2), Color::hex(0xFF7EB6)};
    size_t i = static_cast<size_t>(ownerConnectionId < 0 ? 0 : ownerConnectionId) % palette.size();
    return palette[i];
}

inline constexpr size_t kLongestShownName = 24;  // characters

inline std::string printableName(std::string_view name) {
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < name.size();) {
        auto c = static_cast<unsigned char>(name[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        len = std::min(len, name.size() - i);
        // C0 and DEL, and the C1 controls (U+0080 to U+009F, two bytes from 0xC2).
        bool control = (len == 1 && (c < 0x20 || c == 0x7F)) ||
                       (len == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0);
        if (!control) {
            if (characters == kLongestShownName) break;
            out.append(name.substr(i, len));
            ++characters;
        }
        i += len;
    }
    return out;
}

}  // namespace ic
