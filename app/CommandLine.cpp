/*
 * Turns the process arguments into a CommandLine, or into an empty result with a sentence in
 * `error` that says what was wrong. parseCommandLine() goes through the arguments once from left
 * to right, and options that take a value consume the argument after them. The first bad argument
 * ends the parse, and the values gathered until then are dropped. Rules that involve two options
 * are checked after the loop, so their order on the command line does not matter.
 */
#include "app/CommandLine.h"

#include "platform/net/LanDiscovery.h"

#include <charconv>
#include <string>

namespace ic {

// The ranges and defaults in this text are typed in by hand. A change to a limit below, such as
// kMinRenderScale, has to be repeated here and in that option's error message.
const char* usageText() {
    return "usage: interceptor [--headless] [--drive] [--data-dir DIR] [--scene NAME] [--seed N]\n"
           "                   [--frames N] [--size WIDTHxHEIGHT] [--port N] [--server]\n"
           "                   [--bot ADDRESS] [--stats-every S] [--net-sim loss=L,latency=S,jitter=S] [--net-timeout S]\n"
           "                   [--server-name NAME] [--night] [--mode freedrive|pursuit] [--round-seconds S]\n"
           "                   [--discovery-port N] [--discovery network|local]\n"
           "                   [--game-version MAJOR.MINOR.PATCH] [--version]\n"
           "                   [--render-scale auto|S] [--connections-per-address N] [--player-request-deadline S]\n"
           "  --headless   no visible window, silent audio, fixed frame time of 1/60 s\n"
           "  --drive      answer JSON requests on standard input, one per line\n"
           "  --data-dir   where the saved progress lives\n"
           "  --scene      start in this scene instead of the menu\n"
           "  --seed       seed of every random draw\n"
           "  --frames     quit after this many frames\n"
           "  --port       network port to use where the game asks for 7777\n"
           "  --net-sim    drop (loss, a fraction) and delay (latency, jitter, seconds) network packets\n"
           "  --net-timeout  seconds a silent peer is kept before it counts as gone (default 2)\n"
           "  --server     a dedicated multiplayer server: the town, headless, no local player\n"
           "  --bot        a computer player: joins ADDRESS from the lobby and drives the town, headless\n"
           "  --stats-every  seconds between the load lines of a server (frame cost, bytes) or a bot in the log\n"
           "  --render-scale  the 3D view's share of the window: auto (follows the frame time; the default\n"
           "               on a desktop) or a fixed share from 0.5 to 1 (headless runs draw at 1 unless given)\n"
           "  --server-name  the dedicated server's name in the lobby's list of games on the local network\n"
           "  --night      the dedicated server's town by night (a host chooses day or night in the lobby)\n"
           "  --mode       the dedicated server's game: the free drive (default) or an online pursuit\n"
           "               (a host chooses in the lobby)\n"
           "  --round-seconds  how long a pursuit round's clock runs on a server started here (default 180)\n"
           "  --discovery-port  UDP port of that list (default 7778)\n"
           "  --discovery  where the lobby looks for games: every network this machine is on, or only\n"
           "               this machine (the default of headless runs)\n"
           "  --game-version  announce and require this version instead of the build's own (for tests)\n"
           "  --connections-per-address  connections a server takes from one address (default 4)\n"
           "  --player-request-deadline  seconds a server keeps a connection that asks for no player (default 15)\n"
           "  --version    print the game's version\n";
}

// The smallest window the HUD can lay itself out in.
constexpr int kMinSide = 64;
// Below half the window's size the 3D view is too coarse to drive by.
constexpr float kMinRenderScale = 0.5f;

// Succeeds only if the whole string is one number that fits T: "12x", "", " 12" and "+12" all
// fail, and so does "-1" for an unsigned T. std::from_chars ignores the locale, so the decimal
// separator is a point everywhere. On failure `out` may already have changed: "12x" leaves 12 in
// it.
template <class T> static bool parseNumber(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::string& error) {
    CommandLine cl;
    for (size_t i = 0; i < args.size(); ++i) {
        // Refers to the option itself, so messages still name it after value() has moved i on to
        // the next argument.
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // Advancing i keeps the loop from reading the value as an option. The argument is
            // taken whatever it looks like, so a negative number reaches the check of its own
            // option.
            out = args[++i];
            return true;
        };
        std::string v;
        // A number of seconds within a range (NaN is in none).
        auto seconds = [&](double lo, double hi, const char* range, double& out) {
            if (!value(v)) return false;
            double t = 0;
            // Written as a negated "inside" test because std::from_chars accepts "nan": with t <
            // lo || t > hi a NaN would pass. `out` is assigned only after the test, so callers can
            // hand over a field that already holds a default.
            if (!parseNumber(v, t) || !(t >= lo && t <= hi)) {
                error = a + " needs seconds from " + range + ", not '" + v + "'";
                return false;
            }
            out = t;
            return true;
        };
        // A whole number within a range.
        auto whole = [&](int lo, int hi, int& out) {
            if (!value(v)) return false;
            // Unlike seconds(), this parses straight into `out`, which can then hold a refused
            // number; the caller must not use it after a false result.
            if (!parseNumber(v, out) || out < lo || out > hi) {
                error = a + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + v +
                        "'";
                return false;
            }
            return true;
        };
        if (a == "--headless") {
            cl.headless = true;
        } else if (a == "--drive") {
            cl.drive = true;
        } else if (a == "--help" || a == "-h") {
            // Only noted here. Parsing goes on, so a bad argument elsewhere on the line still
            // fails the whole parse.
            cl.help = true;
        } else if (a == "--data-dir") {
            if (!value(cl.dataDir)) return std::nullopt;
            // An empty value would fall back to the player's own save folder without a word.
            if (cl.dataDir.empty()) {
                error = "--data-dir needs a folder, not an empty string";
                return std::nullopt;
            }
        } else if (a == "--scene") {
            if (!value(cl.scene)) return std::nullopt;
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            // The type of the seed field sets which numbers are accepted; one that does not fit it
            // fails like a malformed one.
            if (!parseNumber(v, cl.seed)) {
                error = "--seed needs a whole number, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--frames") {
            if (!value(v)) return std::nullopt;
            long n = 0;
            // Zero passes; negative counts do not.
            if (!parseNumber(v, n) || n < 0) {
                error = "--frames needs a whole number, not '" + v + "'";
                return std::nullopt;
            }
            cl.frames = n;
        } else if (a == "--server") {
            cl.server = true;
            // A server implies headless, whether or not --headless is given too, and so does a bot
            // below.
            cl.headless = true;
        } else if (a == "--bot") {
            if (!value(v)) return std::nullopt;
            // An empty address is refused here, so a bot setting that is present always has some
            // text in it.
            if (v.empty()) {
                error = "--bot needs the server's address, not an empty string";
                return std::nullopt;
            }
            cl.bot = v;
            cl.headless = true;
        } else if (a == "--stats-every") {
            if (!seconds(0.1, 3600, "0.1 to 3600", cl.statsEvery)) return std::nullopt;
        } else if (a == "--size") {
            if (!value(v)) return std::nullopt;
            auto x = v.find('x');
            // Splits at the first 'x': "1280x720" gives 1280 and 720. "1280x720x2" fails because
            // the second part, "720x2", is not a number, and "x720" fails on its empty first part.
            if (x == std::string::npos || !parseNumber(v.substr(0, x), cl.width) ||
                !parseNumber(v.substr(x + 1), cl.height)) {
                error = "--size needs WIDTHxHEIGHT, not '" + v + "'";
                return std::nullopt;
            }
            if (cl.width < kMinSide || cl.height < kMinSide) {
                error = "--size " + v + " is too small: width and height must each be at least " +
                        std::to_string(kMinSide) + " pixels";
                return std::nullopt;
            }
        } else if (a == "--port") {
            if (!value(v)) return std::nullopt;
            unsigned n = 0;
            // Once this has passed, the value lies within 16 bits and the cast below cannot change
            // it.
            if (!parseNumber(v, n) || n < 1 || n > 65535) {
                error = "--port needs a port number from 1 to 65535, not '" + v + "'";
                return std::nullopt;
            }
            cl.port = static_cast<uint16_t>(n);
        } else if (a == "--render-scale") {
            if (!value(v)) return std::nullopt;
            // Built afresh for each occurrence, so a fixed share given after "auto" does not keep
            // the follow flag from the earlier one.
            CommandLine::RenderScale scale;
            if (v == "auto") {
                scale.follow = true;
            } else if (!parseNumber(v, scale.value) || !(scale.value >= kMinRenderScale && scale.value <= 1)) {
                error = "--render-scale needs auto or a share of the window from 0.5 to 1, not '" + v + "'";
                return std::nullopt;
            }
            cl.renderScale = scale;
        } else if (a == "--connections-per-address") {
            // A local takes the number first, and the setting is assigned only once whole() has
            // accepted it.
            int n = 0;
            if (!whole(1, 256, n)) return std::nullopt;
            cl.connectionsPerAddress = n;
        } else if (a == "--player-request-deadline") {
            double t = 0;
            if (!seconds(1, 3600, "1 to 3600", t)) return std::nullopt;
            cl.playerRequestDeadline = t;
        } else if (a == "--stage-slow-load") {
            // Test staging, left out of the usage: a player has no use for a slower load.
            if (!value(v)) return std::nullopt;
            auto eq = v.find('=');
            double t = 0;
            // "town=2.5" gives the pair "town" and 2.5. "=3" has its '=' at position 0, and so no
            // scene name, and is refused; a NaN fails the negated range test.
            if (eq == std::string::npos || eq == 0 || !parseNumber(v.substr(eq + 1), t) || !(t >= 0 && t <= 600)) {
                error = "--stage-slow-load needs SCENE=SECONDS (0 to 600), not '" + v + "'";
                return std::nullopt;
            }
            cl.slowLoad = std::make_pair(v.substr(0, eq), t);
        } else if (a == "--net-timeout") {
            if (!seconds(0.5, 600, "0.5 to 600", cl.netTimeout)) return std::nullopt;
        } else if (a == "--version") {
            cl.version = true;
        } else if (a == "--server-name") {
            if (!value(v)) return std::nullopt;
            // The limit counts bytes, not characters, so in UTF-8 a name with accented letters
            // reaches it sooner.
            if (v.empty() || v.size() > lan::kMaxNameBytes) {
                error = "--server-name needs a name of 1 to " + std::to_string(lan::kMaxNameBytes) + " bytes";
                return std::nullopt;
            }
            cl.serverName = v;
        } else if (a == "--night") {
            cl.night = true;
        } else if (a == "--mode") {
            if (!value(v)) return std::nullopt;
            // Only these two exact spellings get past this test, so the single comparison below is
            // enough to tell them apart.
            if (v != "freedrive" && v != "pursuit") {
                error = "--mode needs 'freedrive' or 'pursuit', not '" + v + "'";
                return std::nullopt;
            }
            cl.pursuit = v == "pursuit";
        } else if (a == "--round-seconds") {
            double s = 0;
            if (!seconds(10, 3600, "10 to 3600", s)) return std::nullopt;
            cl.roundSeconds = s;
        } else if (a == "--discovery-port") {
            if (!value(v)) return std::nullopt;
            unsigned n = 0;
            if (!parseNumber(v, n) || n < 1 || n > 65535) {
                error = "--discovery-port needs a port number from 1 to 65535, not '" + v + "'";
                return std::nullopt;
            }
            cl.discoveryPort = static_cast<uint16_t>(n);
        } else if (a == "--discovery") {
            if (!value(v)) return std::nullopt;
            if (v != "network" && v != "local") {
                error = "--discovery needs 'network' or 'local', not '" + v + "'";
                return std::nullopt;
            }
            cl.discoverOnNetwork = v == "network";
        } else if (a == "--game-version") {
            if (!value(v)) return std::nullopt;
            // The code is used only as a check that the text is well formed; the text itself is
            // what gets stored.
            if (!lan::versionCode(v)) {
                error = "--game-version needs MAJOR.MINOR.PATCH, each from 0 to 255, not '" + v + "'";
                return std::nullopt;
            }
            cl.gameVersion = v;
        } else if (a == "--net-sim") {
            if (!value(v)) return std::nullopt;
            std::string why;
            // The parser explains a failure in `why`, and the option's name is put in front of it
            // for the message.
            auto c = LinkConditions::parse(v, why);
            if (!c) {
                error = "--net-sim: " + why;
                return std::nullopt;
            }
            cl.netSim = *c;
        } else {
            // There are no positional arguments, so a stray word ends up here just like a
            // misspelled option.
            error = "unknown argument '" + a + "'";
            return std::nullopt;
        }
    }
    // Has to wait until the loop is done: "--night --server" is as valid as "--server --night",
    // and inside the loop the first form would look like a missing --server.
    if (cl.night && !cl.server) {
        error = "--night is for a dedicated server (--server); a host chooses day or night in the lobby";
        return std::nullopt;
    }
    if (cl.pursuit && !cl.server) {
        error = "--mode is for a dedicated server (--server); a host chooses the game in the lobby";
        return std::nullopt;
    }
    // Each of the two picks what the whole process does, so neither could simply take precedence
    // over the other.
    if (cl.bot && cl.server) {
        error = "--bot and --server cannot both be given: a process is a server or a player";
        return std::nullopt;
    }
    return cl;
}

}  // namespace ic
