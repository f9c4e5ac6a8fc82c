#include "multiplayer/PlayerName.h"

namespace ic {

namespace {

bool whiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::string> playerNameByTheRule(std::string_view name, std::string* problem) {
    auto refuse = [&](const char* why) -> std::optional<std::string> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    while (!name.empty() && whiteSpace(name.front())) name.remove_prefix(1);
    while (!name.empty() && whiteSpace(name.back())) name.remove_suffix(1);
    if (name.empty()) return refuse("is empty");
    size_t chars = 0;
    for (size_t i = 0; i < name.size(); ++chars) {
        const auto c = static_cast<unsigned char>(name[i]);
        const size_t n = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
        if (n == 0 || i + n > name.size()) return refuse("is not readable text");
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xc0) != 0x80) return refuse("is not readable text");
        // C0 controls and DEL, and the C1 controls (U+0080 to U+009F, written C2 80 to C2 9F).
        if (c < 0x20 || c == 0x7f || (c == 0xc2 && static_cast<unsigned char>(name[i + 1]) < 0xa0))
            return refuse("holds a control character");
        i += n;
    }
    if (chars > kMaxPlayerNameChars) return refuse("is longer than 16 characters");
    return std::string(name);
}

}  // namespace ic
