#pragma once
// The rule for a player's name, wherever one is typed or arrives: the spaces around it do not
// count, and what is left is 1 to 16 characters, readable text with no control characters.
// A name that breaks it is turned down with the reason, in words a player can act on.
//
//   const PlayerNameCheck c = checkPlayerName(field.text());
//   if (!c.problem.empty()) showWhy(c.problem); else use(c.name);

#include <cstddef>
#include <string>
#include <string_view>

namespace ic {

inline constexpr size_t kPlayerNameMaxCharacters = 16;

struct PlayerNameCheck {
    std::string name;     // without the spaces around it
    std::string problem;  // why it cannot be a name; empty when it can
};

PlayerNameCheck checkPlayerName(std::string_view typed);

}  // namespace ic
