#pragma once
// Meshes, materials and textures shared by name within one engine: asking twice for the same
// key gives the same object, which is what lets repeated props batch into one draw call.
// Meshes can also be made ahead of their first use on a worker thread of their own.

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace ic {

class Resources {
public:
    Resources() = default;
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    std::shared_ptr<Mesh> mesh(std::string_view key, const std::function<std::shared_ptr<Mesh>()>& make);
    // Starts making the mesh for `key` on the worker, unless it is made or on its way already,
    // so that a later mesh(key, ...) finds it made, waits for the worker to finish it, or (if the
    // worker has not got to it) makes it there and then. `make` must read nothing but what it
    // captured by value: it runs beside the game.
    void prepareMesh(std::string key, std::function<std::shared_ptr<Mesh>()> make);
    std::shared_ptr<Material> material(std::string_view key, const std::function<std::shared_ptr<Material>()>& make);
    std::shared_ptr<Texture> texture(std::string_view key, const std::function<std::shared_ptr<Texture>()>& make);
    size_t size() const { return meshes_.size() + materials_.size() + textures_.size(); }
    // Meshes prepared and not yet asked for: waiting for the worker, being made or made.
    size_t meshesInPreparation() const;
    void clear();

private:
    struct Prepared {
        std::function<std::shared_ptr<Mesh>()> make;
        std::shared_ptr<Mesh> made;
        bool started = false, done = false;
    };
    void work();
    // The prepared mesh for `key`, waited for where the worker is making it; nullptr if none.
    std::shared_ptr<Mesh> collect(std::string_view key);
    void stopWorker();

    std::map<std::string, std::shared_ptr<Mesh>, std::less<>> meshes_;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;

    // Shared with the worker, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Prepared, std::less<>> prepared_;
    std::deque<std::string> queue_;  // keys the worker has yet to start, oldest first
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace ic
