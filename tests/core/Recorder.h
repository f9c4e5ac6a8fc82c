/*
 * Lets engine tests check callback order across several objects: recorders append "label:callback"
 * lines to one journal in the order they arrive, and quietConfig supplies a configuration for a
 * test engine.
 */
#pragma once
// A component that writes every callback it gets into a shared journal.

#include "platform/core/Engine.h"

#include <string>
#include <vector>

namespace ic::test {

struct Journal {
    std::vector<std::string> lines;
    // Compares whole lines, so a query needs the label as well as the callback, as in "a:start".
    int count(const std::string& line) const {
        int n = 0;
        for (auto& l : lines) n += l == line;
        return n;
    }
    bool has(const std::string& line) const { return count(line) > 0; }
};

class Recorder : public Component {
    IC_COMPONENT(Recorder)
public:
    Recorder(Journal& j, std::string label) : journal_(j), label_(std::move(label)) {}
    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void fixedUpdate() override { note("fixed"); }
    void lateUpdate() override { note("late"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }

private:
    void note(const char* what) { journal_.lines.push_back(label_ + ":" + what); }
    // Held by reference, so the journal must outlive the recorder, whose onDestroy still writes to
    // it.
    Journal& journal_;
    std::string label_;
};

inline EngineConfig quietConfig() { return EngineConfig{"test", false, 1}; }

}  // namespace ic::test
