#pragma once
// The automation interface: JSON requests in, one JSON answer per request out. Tests and
// tools drive the game through it the way a player would (taps, axes, keys, game time).
// The commands are documented in docs/automation.md.

#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>

namespace ic {

class Engine;
class GameObject;

// Thrown by a command handler for a request that cannot be carried out.
struct AutomationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Automation {
public:
    using Handler = std::function<nlohmann::json(const nlohmann::json& request)>;

    Automation(Engine& engine, double frameTime);

    // Answers one request line. Never throws.
    nlohmann::json handleLine(const std::string& line);
    nlohmann::json handle(const nlohmann::json& request);
    // Reads requests until the input ends or a quit; returns the process exit code.
    int serve(std::istream& in, std::ostream& out);

    bool quitRequested() const { return quit_; }

private:
    void addBuiltins();
    void addCommand(std::string name, Handler handler);
    GameObject& requireObject(const nlohmann::json& request, const char* field = "name");
    nlohmann::json describe(GameObject& o);
    nlohmann::json step(const nlohmann::json& request);

    Engine& engine_;
    double frameTime_;
    bool quit_ = false;
    std::map<std::string, Handler, std::less<>> commands_;
};

}  // namespace ic
