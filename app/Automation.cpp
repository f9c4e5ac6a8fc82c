/*
 * Answers JSON requests: each one names a command, a handler looked up by that name does the work,
 * and its result or its failure becomes one JSON answer. In drive use, serve() reads a line,
 * handleLine() parses it, handle() dispatches it, and the answer is written out before the next
 * line is read. The handlers set up by addBuiltins() work on the engine, its services, the
 * preference store and the static Session fields, and refuse a request by throwing
 * AutomationError. The game stands still between requests; "step" and "load" are the commands that
 * run frames.
 */
#include "app/Automation.h"

#include "platform/core/Fields.h"

#include "game/Session.h"
#include "platform/ads/AdService.h"
#include "platform/audio/Audio.h"
#include "platform/ui/UiService.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkWorld.h"
#include "platform/physics/Physics.h"
#include "platform/render/Renderer.h"
#include "platform/store/PrefStore.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>

namespace ic {

using nlohmann::json;

namespace {

json toJson(Vec3 v) { return json::array({v.x, v.y, v.z}); }
// The order x, y, z, w is the one quatFrom() reads, so a rotation taken from an answer can be sent
// back unchanged in a "set" request.
json toJson(Quat q) { return json::array({q.x, q.y, q.z, q.w}); }

// Returns the number as a double, so that callers can test its range before they narrow it. The
// type is tested first to name the field in the error; get<double>() on a string would throw the
// library's own message instead.
double wideNumber(const json& j, const char* what) {
    if (!j.is_number()) throw AutomationError(std::string(what) + " must be a number");
    double d = j.get<double>();
    // JSON text cannot spell NaN or infinity, but a request built in code and passed to handle()
    // can hold them. A NaN must stop here, because the range test in number() is a "greater than",
    // which is false for NaN.
    if (!std::isfinite(d)) throw AutomationError(std::string(what) + " must be finite");
    return d;
}

// Narrows a request's number to a float once its magnitude is known to be within the limit, which
// itself is allowed. With the default limit 1e39 is refused: it is a finite double, but a float
// ends near 3.4e38.
float number(const json& j, const char* what, double limit = std::numeric_limits<float>::max()) {
    double d = wideNumber(j, what);
    // Past a float's range the cast itself would make an infinity out of a finite request.
    if (std::fabs(d) > limit) throw AutomationError(std::string(what) + " must lie within ±" + json(limit).dump());
    return static_cast<float>(d);
}

// Bounds of a staged body: far beyond anything the game does, well inside what the physics and
// the wheels can integrate without losing every digit.
constexpr double kMaxCoordinate = 1e6;    // m
// number() applies this to each component and not to the vector's length, so [1000, 1000, 1000]
// passes although it is about 1732 m/s long.
constexpr double kMaxSpeed = 1e3;         // m/s
constexpr double kMaxAngularSpeed = 1e3;  // rad/s

// Vectors come as [x, y, z] or {"x":..,"y":..,"z":..}.
Vec3 vec3From(const json& j, const char* what, double limit = std::numeric_limits<float>::max()) {
    // Exactly three elements are required. A value of any other shape falls through both tests to
    // the single error at the end.
    if (j.is_array() && j.size() == 3)
        return {number(j[0], what, limit), number(j[1], what, limit), number(j[2], what, limit)};
    // The members are tested before they are read, because operator[] on a const JSON object needs
    // the key to exist. Further members are ignored.
    if (j.is_object() && j.contains("x") && j.contains("y") && j.contains("z"))
        return {number(j["x"], what, limit), number(j["y"], what, limit), number(j["z"], what, limit)};
    throw AutomationError(std::string(what) + " must be [x, y, z]");
}

// Rotations come as a quaternion [x, y, z, w] or as Euler degrees [x, y, z].
Quat quatFrom(const json& j, const char* what) {
    // The element count alone chooses the reading: four numbers are a quaternion, three are Euler
    // degrees.
    if (j.is_array() && j.size() == 4) {
        Quat q{number(j[0], what), number(j[1], what), number(j[2], what), number(j[3], what)};
        // A quaternion this close to zero has no direction, and normalizing it would divide by a
        // length of almost nothing.
        if (std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) + std::fabs(q.w) < 1e-6f)
            throw AutomationError(std::string(what) + " must not be all zeros");
        // Callers need not send unit length: [0, 0, 0, 2] becomes [0, 0, 0, 1], the identity.
        return q.normalized();
    }
    // The array test keeps out the {"x", "y", "z"} form, which vec3From() would accept: a rotation
    // has to be an array.
    if (j.is_array() && j.size() == 3) return Quat::euler(vec3From(j, what));
    throw AutomationError(std::string(what) + " must be [x, y, z, w] or Euler degrees [x, y, z]");
}

// Returns a reference into the request instead of a copy, so the result is valid only as long as
// the request is. Handlers use it within their own call, while the request is still held by the
// caller.
const std::string& stringField(const json& r, const char* field) {
    auto it = r.find(field);
    if (it == r.end() || !it->is_string()) throw AutomationError(std::string("'") + field + "' (a string) is required");
    return it->get_ref<const std::string&>();
}

// Takes only a JSON true or false; 0, 1 and "true" are refused, as is a missing field. There is no
// default, unlike the optional flags that handlers read with value().
bool boolField(const json& r, const char* field) {
    auto it = r.find(field);
    if (it == r.end() || !it->is_boolean())
        throw AutomationError(std::string("'") + field + "' (true or false) is required");
    return it->get<bool>();
}

// Shared by "state" and "session", so both report the session in the same form.
json sessionJson() {
    return {{"forsound", Session::forsound},   {"forcars", Session::forcars},     {"formode", Session::formode},
            {"p_levelno", Session::p_levelno}, {"c_levelno", Session::c_levelno}, {"pr_levelno", Session::pr_levelno}};
}

}  // namespace

// The built-in handlers capture this, so the object has to stay where it was constructed for as
// long as its commands are in use. frameTime is the length in seconds of each frame that "step"
// and "load" run.
Automation::Automation(Engine& engine, double frameTime) : engine_(engine), frameTime_(frameTime) { addBuiltins(); }

// Registering a name again replaces the earlier handler.
void Automation::addCommand(std::string name, Handler handler) { commands_[std::move(name)] = std::move(handler); }

// Turns a parse failure into an answer instead of an exception. That answer carries no "id", since
// there is no parsed request to take one from.
json Automation::handleLine(const std::string& line) {
    json request;
    try {
        request = json::parse(line);
    } catch (const json::exception& e) {
        // Also a number beyond a double's range: the parser refuses it rather than rounding.
        return {{"ok", false}, {"error", std::string("bad JSON: ") + e.what()}};
    }
    return handle(request);
}

// Finds the handler by "cmd", runs it and wraps the outcome. Whatever standard exception a handler
// throws becomes an answer with "ok" false, so one failed request does not end the session.
json Automation::handle(const json& request) {
    json answer;
    if (!request.is_object()) return {{"ok", false}, {"error", "a request must be a JSON object"}};
    try {
        auto cmd = request.find("cmd");
        if (cmd == request.end() || !cmd->is_string()) throw AutomationError("'cmd' (a string) is required");
        auto it = commands_.find(cmd->get<std::string>());
        if (it == commands_.end()) throw AutomationError("unknown command '" + cmd->get<std::string>() + "'");
        answer = it->second(request);
        // Set after the handler returns, so a handler leaves "ok" to this line. The handler has to
        // return an object (or null, which becomes one here): a string key on an array throws and
        // would be reported as a bad request.
        answer["ok"] = true;
    } catch (const AutomationError& e) {
        // The specific types are caught before std::exception, which both of them derive from; in
        // the other order their own wording would never be used. The assignment replaces the whole
        // answer, so nothing half built is left beside the error.
        answer = {{"ok", false}, {"error", e.what()}};
    } catch (const json::exception& e) {
        answer = {{"ok", false}, {"error", std::string("bad request: ") + e.what()}};
    } catch (const std::exception& e) {
        answer = {{"ok", false}, {"error", std::string("request failed: ") + e.what()}};
    }
    // Done outside the try block, so failures echo the caller's "id" as well and can be matched to
    // their request.
    if (request.contains("id")) answer["id"] = request["id"];
    return answer;
}

int Automation::serve(std::istream& in, std::ostream& out) {
    std::string line;
    // Between requests nobody steps the game, but its peers still expect answers: a test that
    // steps several games in turn must not lose one to the others' slow frames.
    for (;;) {
        // Tested before the read: after a "quit" the answer has already been written, and the loop
        // ends without blocking for another line.
        if (quit_ || engine_.quitRequested()) break;
        engine_.waitBegins();
        bool more = static_cast<bool>(std::getline(in, line));
        // Called before the result of the read is tested, so that the end of the input also closes
        // the wait opened above.
        engine_.waitEnds();
        if (!more) break;
        // Blank lines get no answer. Counting "\r" as blank covers lines that end in CR LF.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        json answer = handleLine(line);
        // Invalid UTF-8 from a request must not stop the answer from being written.
        out << answer.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
        // The caller usually waits for this answer before it sends more. Left in the buffer, it
        // would keep both sides waiting for each other.
        out.flush();
    }
    return 0;
}

// Resolves the object a request names, or throws, so handlers get a reference and need no null
// test of their own.
GameObject& Automation::requireObject(const json& request, const char* field) {
    const std::string& name = stringField(request, field);
    GameObject* o = engine_.find(name);
    if (!o) throw AutomationError("no object named '" + name + "'");
    return *o;
}

// Collects an object's pose, children and components. Each component adds to the answer through
// inspect() and, if it has a field table, through the values read from that table.
json Automation::describe(GameObject& o) {
    Transform& t = o.transform();
    json components = json::object();
    json out = {{"exists", true},
                {"name", o.name()},
                {"path", o.path()},
                {"tag", o.tag()},
                {"activeSelf", o.activeSelf()},
                {"active", o.activeInHierarchy()},
                {"position", toJson(t.position())},
                {"rotation", toJson(t.rotation())},
                {"euler", toJson(t.eulerAngles())},
                {"localPosition", toJson(t.localPosition())},
                {"children", json::array()}};
    for (auto* c : o.children()) out["children"].push_back(c->name());
    json fields = json::object();
    for (auto& c : o.components()) {
        // Keyed by class name, so two components of one class share an entry and the later one's
        // enabled flag is what shows.
        components[std::string(c->typeName())] = c->enabled();
        // The component gets the whole answer built so far, not a part of its own. "components" is
        // assigned after the loop and replaces anything stored under that key here.
        c->inspect(out);
        // Fields of all the object's components by name; a name two classes share is also
        // found under its class in "componentFields".
        if (const Fields* table = c->fields()) {
            json values = table->read(*c);
            // A later component overwrites a value of the same name. The values are copied here
            // because the line after the loop moves them away.
            for (auto& [name, value] : values.items()) fields[name] = value;
            out["componentFields"][std::string(c->typeName())] = std::move(values);
        }
    }
    out["components"] = components;
    // Left out altogether when no component supplied a value, so readers must allow for the key
    // being absent.
    if (!fields.empty()) out["fields"] = std::move(fields);
    return out;
}

// Runs a number of fixed-length frames, given as "frames", or as "seconds" rounded up to whole
// frames, or one frame if neither is present. "frames" wins when both are given. The answer gives
// the clock and the scene as they are afterwards.
json Automation::step(const json& r) {
    // A day of game time is the most one request may ask for. Checked on the double: a count
    // beyond a long's range would wrap in the conversion and quietly run nothing.
    const double maxFrames = 24.0 * 3600 * 60;
    long frames = 0;
    if (r.contains("frames")) {
        double f = wideNumber(r["frames"], "frames");
        // Zero is allowed and runs nothing, which just reads the clock; 1.5 is refused rather than
        // rounded.
        if (f < 0 || f != std::floor(f)) throw AutomationError("frames must be a whole number >= 0");
        if (f > maxFrames) throw AutomationError("too many frames in one step");
        frames = static_cast<long>(f);
    } else if (r.contains("seconds")) {
        double s = wideNumber(r["seconds"], "seconds");
        if (s < 0) throw AutomationError("seconds must be >= 0");
        // Rounds up so that at least the requested time passes: at 1/60 s a frame, 0.51 s is 30.6
        // frames and runs 31. The small subtraction absorbs division error, so a quotient of
        // 30.0000000001 for half a second stays 30 instead of becoming 31.
        double f = std::ceil(s / frameTime_ - 1e-6);
        if (f > maxFrames) throw AutomationError("too many frames in one step");
        frames = static_cast<long>(f);
    } else {
        frames = 1;
    }
    // Only the last frame of a step is drawn unless asked: nobody sees the ones in between, and
    // software GL would make long runs of game time crawl.
    // A controller that steps a few frames at a time and only reads positions can skip drawing
    // altogether with "draw": false.
    // A process without a window (a dedicated server) has nothing to draw on.
    const bool canDraw = engine_.service<Window>() != nullptr;
    // Both flags are optional, but one of the wrong type makes value() throw and is answered as a
    // bad request. "drawEvery" set to true outweighs "draw" set to false.
    bool drawEvery = canDraw && r.value("drawEvery", false);
    bool drawLast = canDraw && r.value("draw", true);
    // A quit during the step ends it early, so fewer frames may run than were asked for. By
    // default a step of 60 draws only the frame with i = 59.
    for (long i = 0; i < frames && !engine_.quitRequested(); ++i)
        engine_.frame(frameTime_, drawEvery || (drawLast && i == frames - 1));
    // Copies the engine's quit into quit_, the flag that this class's quitRequested() reports.
    if (engine_.quitRequested()) quit_ = true;
    return {{"frame", engine_.time().frameCount()},
            {"time", engine_.time().time()},
            {"scene", engine_.activeScene().name()}};
}

void Automation::addBuiltins() {
    addCommand("step", [this](const json& r) { return step(r); });

    addCommand("net", [this](const json&) {
        // A process without a network service still gets an answer, one that shows nothing
        // connected, instead of an error.
        if (auto* net = engine_.service<NetworkService>()) return net->describe();
        return json{{"server", false},         {"client", false}, {"host", false},
                    {"connected", false},      {"port", nullptr}, {"connections", json::array()},
                    {"objects", json::array()}};
    });

    // The server's way to remove a player, with the reason that player's lobby shows.
    addCommand("kick", [this](const json& r) {
        auto* net = engine_.service<NetworkService>();
        if (!net || !net->world().serverActive()) throw AutomationError("no server runs here");
        auto id = r.find("connection");
        if (id == r.end() || !id->is_number_integer())
            throw AutomationError("'connection' (a connection id) is required");
        NetworkConnection* conn = net->world().connection(id->get<int>());
        if (!conn) throw AutomationError("no connection " + id->dump());
        // The reason is read while the call's arguments are evaluated, so a request without one
        // throws before the connection is touched.
        if (!net->world().removeConnection(*conn, stringField(r, "reason")))
            throw AutomationError("connection " + id->dump() +
                                  " cannot be removed (the host's own client, or closing already)");
        return json::object();
    });

    // What the process holds, for tests that look for leaks over a long run.
    addCommand("census", [this](const json&) {
        size_t objects = 0, components = 0;
        std::map<std::string, uint32_t> routinesByClass;
        engine_.forEachObject([&](GameObject& o) {
            ++objects;
            components += o.components().size();
            // Only classes with live routines get an entry; a class missing from the map has none
            // running.
            for (auto& c : o.components())
                if (c->liveRoutines()) routinesByClass[std::string(c->typeName())] += c->liveRoutines();
        });
        json out{{"objects", objects},
                 {"components", components},
                 {"routines", engine_.routineCount()},
                 {"routinesByClass", routinesByClass}};
        auto* audio = engine_.service<AudioService>();
        // Here and below null means that the service is not running in this process, which a count
        // of 0 would hide.
        out["audioSources"] = audio ? json(audio->sourceCount()) : json(nullptr);
        auto* physics = engine_.service<PhysicsWorld>();
        out["physicsBodies"] = physics ? json(physics->bodyCount()) : json(nullptr);
        out["colliders"] = physics ? json(physics->colliderCount()) : json(nullptr);
        auto* renderer = engine_.service<Renderer>();
        out["renderResources"] = renderer ? json(renderer->resources().size()) : json(nullptr);
        auto* net = engine_.service<NetworkService>();
        out["netObjects"] = net ? json(net->world().objects().size()) : json(nullptr);
        return out;
    });

    addCommand("state", [this](const json&) {
        // Stays null in a process without a renderer; the key is present either way.
        json sky = nullptr;
        auto* renderer = engine_.service<Renderer>();
        if (renderer) sky = {{"stars", renderer->sky().stars}, {"sunIntensity", renderer->sky().sunIntensity}};
        json answer{{"scene", engine_.activeScene().name()},
                    {"sky", sky},
                    {"buildIndex", engine_.activeScene().buildIndex()},
                    {"timeScale", engine_.time().timeScale()},
                    {"volume", engine_.globalVolume()},
                    {"frame", engine_.time().frameCount()},
                    {"time", engine_.time().time()},
                    {"unscaledTime", engine_.time().unscaledTime()},
                    {"session", sessionJson()}};
        // Present only while render scaling is on. The rounding keeps three decimals: 0.66667
        // becomes 667 / 1000 = 0.667.
        if (renderer && renderer->renderScaleOn())
            answer["renderScale"] = std::round(renderer->renderScale() * 1000.0) / 1000.0;
        return answer;
    });

    addCommand("object", [this](const json& r) {
        const std::string& name = stringField(r, "name");
        GameObject* o = engine_.find(name);
        // A missing object is a valid answer here, not an error, so a caller can ask whether
        // something exists. Commands that act on an object go through requireObject() and fail
        // instead.
        if (!o) return json{{"exists", false}, {"name", name}};
        return describe(*o);
    });

    addCommand("find", [this](const json& r) {
        std::vector<GameObject*> found;
        // "tag" takes precedence if both are given. No match is a success with an empty list.
        if (r.contains("tag"))
            found = engine_.findAllWithTag(stringField(r, "tag"));
        else if (r.contains("component"))
            found = engine_.findAllWithComponent(stringField(r, "component"));
        else
            throw AutomationError("find needs 'tag' or 'component'");
        json paths = json::array();
        for (auto* o : found) paths.push_back(o->path());
        return json{{"objects", paths}};
    });

    addCommand("call", [this](const json& r) {
        GameObject& o = requireObject(r);
        const std::string& type = stringField(r, "component");
        const std::string& method = stringField(r, "method");
        Component* c = o.getComponentByName(type);
        if (!c) throw AutomationError("'" + o.name() + "' has no component " + type);
        // invoke() returns false for a name the component does not offer, which separates a
        // mistyped operation from one that ran.
        if (!c->invoke(method)) throw AutomationError(type + " has no operation '" + method + "'");
        return json::object();
    });

    addCommand("key", [this](const json& r) {
        Input* input = engine_.service<Input>();
        if (!input) throw AutomationError("no input service");
        const std::string& key = stringField(r, "key");
        if (key.empty()) throw AutomationError("'key' must not be empty");
        // Refused here so that a misspelled key is reported instead of being sent on as an event.
        if (!Input::isKeyName(key))
            throw AutomationError("unknown key '" + key +
                                  "' (key names as the keyboard gives them: \"R\", \"Up\", \"Space\")");
        input->keyEvent(key, boolField(r, "down"));
        return json::object();
    });

    addCommand("axis", [this](const json& r) {
        Input* input = engine_.service<Input>();
        if (!input) throw AutomationError("no input service");
        const std::string& name = stringField(r, "name");
        if (name != "Horizontal" && name != "Vertical" && name != "Jump")
            throw AutomationError("unknown axis '" + name + "' (Horizontal, Vertical or Jump)");
        auto v = r.find("value");
        // The field has to be present even when it is null, so leaving it out by mistake is not
        // taken for releasing the axis.
        if (v == r.end()) throw AutomationError("'value' (a number or null) is required");
        if (v->is_null())
            input->setAxisOverride(name, std::nullopt);
        else
            input->setAxisOverride(name, number(*v, "value"));
        // Reads the axis back from the input service, so the answer gives what it now reports and
        // not an echo of the request.
        return json{{"value", input->getAxis(name)}};
    });

    addCommand("set", [this](const json& r) {
        GameObject& o = requireObject(r);
        // Validate everything before changing anything, so a bad field leaves the object as it was.
        std::optional<Vec3> pos;
        // Position and rotation wait in these optionals until every field has been checked; an
        // empty one means that the request leaves that part alone.
        std::optional<Quat> rot;
        if (r.contains("position")) pos = vec3From(r["position"], "position", kMaxCoordinate);
        if (r.contains("rotation")) rot = quatFrom(r["rotation"], "rotation");
        // Checked only, with the result dropped: the components receive the raw request in stage()
        // below.
        if (r.contains("velocity")) vec3From(r["velocity"], "velocity", kMaxSpeed);
        if (r.contains("angularVelocity")) vec3From(r["angularVelocity"], "angularVelocity", kMaxAngularSpeed);
        if (r.contains("active") && !r["active"].is_boolean()) throw AutomationError("active must be true or false");
        if (pos) o.transform().setPosition(*pos);
        if (rot) o.transform().setRotation(*rot);
        if (r.contains("active")) o.setActive(r["active"].get<bool>());
        // Comes after the new pose and active state are set, so a component that looks at its
        // object while staging sees the requested state.
        for (auto& c : o.components()) c->stage(r);
        return describe(o);
    });

    addCommand("pref", [this](const json& r) {
        PrefStore* store = engine_.prefs();
        if (!store) throw AutomationError("no store");
        const std::string& key = stringField(r, "key");
        auto type = store->typeOf(key);
        // An unknown key is answered with "has" false and nulls, not as an error. The stored type
        // then decides which getter is used.
        if (!type) return json{{"has", false}, {"type", nullptr}, {"value", nullptr}};
        if (*type == PrefStore::Type::Int) return json{{"has", true}, {"type", "int"}, {"value", store->getInt(key)}};
        return json{{"has", true}, {"type", "string"}, {"value", store->getString(key)}};
    });

    addCommand("pref_set", [this](const json& r) {
        PrefStore* store = engine_.prefs();
        if (!store) throw AutomationError("no store");
        const std::string& key = stringField(r, "key");
        if (key.empty()) throw AutomationError("'key' must not be empty");
        // Taking one of the two silently would hide a mistake in the request.
        if (r.contains("int") && r.contains("string"))
            throw AutomationError("pref_set takes 'int' or 'string', not both");
        if (r.contains("int")) {
            const json& v = r["int"];
            if (!v.is_number_integer()) throw AutomationError("'int' must be a whole number");
            // Read as 64 bits so that 2147483648, one past the largest 32-bit value, is seen whole
            // and refused instead of being cut off by the cast.
            auto i = v.get<int64_t>();
            if (i < INT32_MIN || i > INT32_MAX) throw AutomationError("'int' must fit in 32 bits");
            store->setInt(key, static_cast<int32_t>(i));
        } else if (r.contains("string")) {
            store->setString(key, stringField(r, "string"));
        } else {
            throw AutomationError("pref_set needs 'int' or 'string'");
        }
        return json::object();
    });

    addCommand("log", [this](const json& r) {
        json lines = json::array();
        // The lines are copied into the answer before the optional clear, so the request that
        // empties the log still returns what it held.
        for (auto& l : engine_.log().lines()) lines.push_back({{"level", logLevelName(l.level)}, {"text", l.text}});
        if (r.value("clear", false)) engine_.log().clear();
        return json{{"lines", lines}};
    });

    addCommand("screenshot", [this](const json& r) {
        Window* window = engine_.service<Window>();
        if (!window || !window->hasGl()) throw AutomationError("no GL window to take a screenshot from");
        const std::string& path = stringField(r, "path");
        if (path.empty()) throw AutomationError("'path' must not be empty");
        if (!window->screenshot(path)) throw AutomationError("screenshot could not be written to '" + path + "'");
        return json{{"path", path}, {"width", window->width()}, {"height", window->height()}};
    });

    // Test staging of the session state, the way the menu would leave it.
    addCommand("session", [](const json& r) {
        // Every field is checked before any is set. The ranges are the ones the menu can leave:
        // 0 for a level number means that mode is not being played.
        struct Range {
            // Ties a request field to the static session variable it sets and to its allowed
            // range, both ends included.
            const char* name;
            int32_t* field;
            int64_t lo, hi;
        };
        const Range ranges[] = {{"forcars", &Session::forcars, 1, 3},
                                {"formode", &Session::formode, 0, 3},
                                {"p_levelno", &Session::p_levelno, 0, 5},
                                {"c_levelno", &Session::c_levelno, 0, 10},
                                {"pr_levelno", &Session::pr_levelno, 0, 15}};
        // A misspelled field would otherwise be ignored while the request reported success.
        // "forsound" is skipped because it is a boolean and is checked on its own below.
        for (auto& [name, value] : r.items()) {
            if (name == "cmd" || name == "id" || name == "forsound") continue;
            if (std::none_of(std::begin(ranges), std::end(ranges), [&](const Range& g) { return name == g.name; }))
                throw AutomationError("session has no field '" + name + "'");
        }
        // Run only after the checking loop below has passed every field, so the value is known to
        // fit and the narrowing cast loses nothing.
        auto intField = [&](const Range& g) {
            if (r.contains(g.name)) *g.field = static_cast<int32_t>(r[g.name].get<int64_t>());
        };
        if (r.contains("forsound") && !r["forsound"].is_boolean())
            throw AutomationError("forsound must be true or false");
        for (const Range& g : ranges) {
            if (!r.contains(g.name)) continue;
            const json& v = r[g.name];
            if (!v.is_number_integer()) throw AutomationError(std::string(g.name) + " must be a whole number");
            // An unsigned beyond int64 must not wrap into the range.
            const bool inRange = v.is_number_unsigned() ? v.get<uint64_t>() >= static_cast<uint64_t>(g.lo) &&
                                                              v.get<uint64_t>() <= static_cast<uint64_t>(g.hi)
                                                        : v.get<int64_t>() >= g.lo && v.get<int64_t>() <= g.hi;
            if (!inRange)
                throw AutomationError(std::string(g.name) + " must be " + std::to_string(g.lo) + " to " +
                                      std::to_string(g.hi));
        }
        // Nothing from here on refuses the request, so the session is either changed as asked or
        // left as it was.
        if (r.contains("forsound")) Session::forsound = r["forsound"].get<bool>();
        for (const Range& g : ranges) intField(g);
        return json{{"session", sessionJson()}};
    });

    addCommand("load", [this](const json& r) {
        const std::string& name = stringField(r, "scene");
        if (!engine_.loadScene(name)) throw AutomationError("no scene named '" + name + "'");
        // A load therefore costs one frame of game time, and only after it does the active scene
        // in the answer show the new one.
        engine_.frame(frameTime_);  // the load takes effect at the end of this frame
        return json{{"scene", engine_.activeScene().name()}, {"buildIndex", engine_.activeScene().buildIndex()}};
    });

    addCommand("quit", [this](const json&) {
        // Sets the flag only; serve() still writes this answer and then leaves its loop.
        quit_ = true;
        return json::object();
    });

    addCommand("ads", [this](const json& r) {
        auto* service = engine_.service<ads::AdService>();
        if (!service) throw AutomationError("no ad service");
        // Closes first, so the state returned below is the one after the close.
        if (r.value("close", false)) service->closeFullScreen();
        return service->stateJson();
    });

    addCommand("audio", [this](const json&) {
        auto* audio = engine_.service<AudioService>();
        if (!audio) throw AutomationError("no audio service");
        return audio->describe();
    });

    addCommand("click", [this](const json& r) {
        auto* ui = engine_.service<ui::UiService>();
        if (!ui) throw AutomationError("no UI service");
        GameObject& element = requireObject(r);
        // The result is the object that took the tap, which the caller can compare with the one it
        // named.
        GameObject* hit = ui->click(element);
        if (hit) return json{{"hit", hit->path()}};
        // The taker may have destroyed itself (a button that closes its own panel for good).
        return json{{"hit", ui->lastTapPath().empty() ? json(nullptr) : json(ui->lastTapPath())}};
    });

    addCommand("pointer", [this](const json& r) {
        auto* ui = engine_.service<ui::UiService>();
        if (!ui) throw AutomationError("no UI service");
        GameObject& element = requireObject(r);
        bool down = boolField(r, "down");
        // Positions are fractions of the element, so this default is its centre.
        Vec2 at{0.5f, 0.5f};
        if (r.contains("at")) {
            const json& a = r["at"];
            if (!a.is_array() || a.size() != 2) throw AutomationError("'at' must be [x, y] in 0..1 of the element");
            // Values outside the element are pulled to its edge: [1.2, -0.1] becomes [1, 0].
            at = {std::clamp(number(a[0], "at"), 0.0f, 1.0f), std::clamp(number(a[1], "at"), 0.0f, 1.0f)};
        }
        return json{{"taken", ui->pointer(element, down, at)}};
    });

    addCommand("type", [this](const json& r) {
        auto* ui = engine_.service<ui::UiService>();
        if (!ui) throw AutomationError("no UI service");
        GameObject& field = requireObject(r);
        // The text is taken from the request before the call, so a missing "text" is reported as
        // such and not as a field that cannot be edited.
        if (!ui->type(field, stringField(r, "text")))
            throw AutomationError("'" + field.name() + "' is not an editable input field");
        return json::object();
    });
}

}  // namespace ic
