/*
 * Splits typed text into a host and an optional port, stopping at the first rule it breaks with a
 * reason the player can read, and writes the pair back in the same form. The host is not looked up
 * or checked for its form.
 */
#include "multiplayer/ServerAddress.h"

#include <charconv>

namespace ic {

std::optional<ServerAddress> parseServerAddress(std::string_view typed, std::string& why) {
    constexpr std::string_view kBlank = " \t";
    const size_t first = typed.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        why = "Type the host's address to join a game.";
        return std::nullopt;
    }
    const std::string_view text = typed.substr(first, typed.find_last_not_of(kBlank) - first + 1);
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
            why = "An address has no spaces or control characters inside it.";
            return std::nullopt;
        }
    ServerAddress out;
    // The first colon splits the text, so in "a:1:2" the port part is "1:2", which is refused
    // below.
    const size_t colon = text.find(':');
    out.host = std::string(text.substr(0, colon));
    if (colon == std::string_view::npos) return out;
    const std::string_view port = text.substr(colon + 1);
    if (out.host.empty()) {
        why = "Type the host's address before the ':'.";
        return std::nullopt;
    }
    int n = 0;
    // Stops at the first character that is no digit, so "77x" leaves end short of the text's end.
    // A number too large for an int comes back as an error in ec.
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || n < 1 || n > 65535) {
        why = "The port after ':' must be a number from 1 to 65535.";
        return std::nullopt;
    }
    out.port = n;
    return out;
}

std::string formatServerAddress(const std::string& host, int port, int gamePort) {
    return port == gamePort ? host : host + ":" + std::to_string(port);
}

}  // namespace ic
