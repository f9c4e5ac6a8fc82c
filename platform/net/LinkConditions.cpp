/*
 * Turns text such as "loss=0.05,latency=0.1" into a LinkConditions, item by item from the left,
 * over the struct's defaults. The first bad item ends the parse with its reason in `error` and
 * nullopt, so no half-read conditions come back; a name given twice keeps its last value.
 */
#include "platform/net/Transport.h"

#include <charconv>
#include <cmath>

namespace ic {

std::optional<LinkConditions> LinkConditions::parse(std::string_view text, std::string& error) {
    LinkConditions c;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string_view item = text.substr(start, comma - start);
        start = comma + 1;
        // Empty items are skipped, so a trailing or doubled comma is harmless.
        if (item.empty()) continue;
        size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = "'" + std::string(item) + "' needs the form name=value";
            return std::nullopt;
        }
        std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        double v = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        // The number must fill the whole value: "0.5x" stops early and fails. from_chars also
        // accepts "inf" and "nan", hence isfinite.
        if (ec != std::errc() || p != value.data() + value.size() || !std::isfinite(v) || v < 0) {
            error = "'" + std::string(value) + "' is not a number of zero or more";
            return std::nullopt;
        }
        if (key == "loss") {
            if (v > 1) {
                error = "loss is a fraction between 0 and 1";
                return std::nullopt;
            }
            c.loss = v;
        } else if (key == "latency") {
            c.latency = v;
        } else if (key == "jitter") {
            c.jitter = v;
        } else if (key == "seed") {
            // Up to 2^53 a double holds every whole number exactly, and the cast below stays in
            // range.
            if (v > 9007199254740992.0 || v != std::floor(v)) {
                error = "seed must be a whole number up to 2^53";
                return std::nullopt;
            }
            c.seed = static_cast<uint64_t>(v);
        } else {
            error = "unknown condition '" + std::string(key) + "' (loss, latency, jitter, seed)";
            return std::nullopt;
        }
    }
    return c;
}

}  // namespace ic
