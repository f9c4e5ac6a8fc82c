#pragma once
// Text that came from outside (a peer's name, a player-action text) as it may appear in a log
// line: quoted, every control character, quote and backslash escaped, so that it can neither
// forge a line of its own nor drive the terminal, and cut to a length that fits on one line.
//
// And a budget for the lines an outsider can cause: a few at once, then one every so often,
// with a count of those that were left out.

#include <cstdint>
#include <string>
#include <string_view>

namespace ic {

// "text" with \n, \t, \x1b and the like written out; past `maxBytes` of the original it is cut
// at a character boundary and says how much more there was.
std::string logText(std::string_view text, size_t maxBytes = 64);

class LineBudget {
public:
    explicit LineBudget(double burst = 5, double perSecond = 0.1) : burst_(burst), perSecond_(perSecond) {}
    // True when a line may be written at `now` (seconds); otherwise the line is counted as left out.
    bool take(double now);
    // Lines left out since the last call, which starts the count again.
    uint64_t takeLeftOut();
    uint64_t leftOut() const { return leftOut_; }

private:
    double burst_, perSecond_;
    double tokens_ = -1, at_ = 0;
    uint64_t leftOut_ = 0;
};

// `line`, and when `leftOut` is not 0 how many lines like it were not written before it.
std::string withLeftOut(std::string line, uint64_t leftOut);

}  // namespace ic
