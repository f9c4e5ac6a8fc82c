#pragma once
// A loaded scene: its name, build index and the objects it owns, in scene order.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ic {

class Engine;
class GameObject;

class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    ~Scene();

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t objectCount() const { return objects_.size(); }

    // Visits every object depth-first in scene order (roots in order, children in order).
    void forEach(const std::function<void(GameObject&)>& fn) const;

private:
    friend class Engine;
    friend class GameObject;
    void addRoot(GameObject* o);
    void removeRoot(GameObject* o);

    std::string name_;
    int buildIndex_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
};

// Builds a scene's content by creating objects through the engine.
using SceneBuilder = std::function<void(Engine&)>;
// Builds a template's content under its freshly created root object.
using TemplateBuilder = std::function<void(GameObject& root)>;

}  // namespace ic
