/*
 * Makes outside text fit for a log line and limits how many such lines are written. logText walks
 * the input one UTF-8 sequence at a time, while LineBudget is a token bucket whose count of
 * refusals takeLeftOut hands over for withLeftOut to append.
 */
#include "platform/core/LogText.h"

#include <fmt/format.h>

#include <algorithm>

namespace ic {

namespace {

// The length of the UTF-8 sequence that starts with `lead`, or 0 for a byte that starts none.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xc0 and 0xc1 could only start overlong forms, and bytes above 0xf4 would pass U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

}  // namespace

std::string logText(std::string_view text, size_t maxBytes) {
    std::string out = "\"";
    size_t i = 0;
    // The limit is tested where a sequence starts, so with 64 a four-byte character at offset 63
    // is still kept whole.
    while (i < text.size() && i < maxBytes) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = sequenceLength(c);
        bool whole = n > 0 && i + n <= text.size();
        for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (!whole) {
            // Only this byte is escaped; reading resumes at the next, which may start a good
            // sequence.
            out += fmt::format("\\x{:02x}", c);
            ++i;
            continue;
        }
        if (n == 1) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                default:
                    if (c < 0x20 || c == 0x7f)
                        out += fmt::format("\\x{:02x}", c);
                    else
                        out += static_cast<char>(c);
            }
        } else if (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            // The C1 controls (U+0080 to U+009F) drive terminals as the escape character does.
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    out += '"';
    if (i < text.size()) out += fmt::format(" (cut; {} bytes in all)", text.size());
    return out;
}

bool LineBudget::take(double now) {
    // Negative marks the first call, which starts with a full bucket.
    if (tokens_ < 0) {
        tokens_ = burst_;
    } else {
        // At 0.1 per second an empty bucket needs 10 seconds for one line; a clock that steps back
        // adds nothing.
        tokens_ = std::min(burst_, tokens_ + std::max(0.0, now - at_) * perSecond_);
    }
    // Moved on even when refused, or the same time would be credited twice.
    at_ = now;
    if (tokens_ >= 1) {
        tokens_ -= 1;
        return true;
    }
    ++leftOut_;
    return false;
}

uint64_t LineBudget::takeLeftOut() {
    const uint64_t n = leftOut_;
    leftOut_ = 0;
    return n;
}

std::string withLeftOut(std::string line, uint64_t leftOut) {
    if (leftOut)
        line += fmt::format(" ({} similar line{} before this one not logged)", leftOut, leftOut == 1 ? "" : "s");
    return line;
}

}  // namespace ic
