#pragma once
// The rule a player's name keeps wherever it is taken: trimmed of white space at either end,
// then 1 to 16 characters, none of them a control character. One function, so the lobby that
// stores a name and the server that shows it to everyone hold the same rule.

#include <optional>
#include <string>
#include <string_view>

namespace ic {

inline constexpr size_t kMaxPlayerNameChars = 16;

// The name as it is kept (trimmed), or nothing when it breaks the rule; then `problem` says
// how, in words a player reads ("is empty", "is longer than 16 characters", ...).
std::optional<std::string> playerNameByTheRule(std::string_view name, std::string* problem = nullptr);

}  // namespace ic
