/*
 * Keeps one shared object per key in three maps, making it on first request. Meshes can also be
 * queued for a worker thread, which is started by the first prepared mesh. A result waits in
 * prepared_ until mesh() collects it into meshes_, so the worker touches only the state under
 * mutex_ and the three maps stay with the calling thread.
 */
#include "platform/render/Resources.h"

#include <algorithm>

namespace ic {

namespace {
// A null result is handed back but not stored, so the next request for that key runs make again.
template <class T, class Map, class Make> std::shared_ptr<T> lookup(Map& map, std::string_view key, const Make& make) {
    if (auto it = map.find(key); it != map.end()) return it->second;
    std::shared_ptr<T> made = make ? make() : nullptr;
    if (made) map.emplace(std::string(key), made);
    return made;
}
}  // namespace

Resources::~Resources() { stopWorker(); }

std::shared_ptr<Mesh> Resources::mesh(std::string_view key, const std::function<std::shared_ptr<Mesh>()>& make) {
    if (auto it = meshes_.find(key); it != meshes_.end()) return it->second;
    // If nothing was prepared, or the prepared make returned null, the caller's own make gets its
    // turn below.
    if (std::shared_ptr<Mesh> made = collect(key)) {
        meshes_.emplace(std::string(key), made);
        return made;
    }
    return lookup<Mesh>(meshes_, key, make);
}

void Resources::prepareMesh(std::string key, std::function<std::shared_ptr<Mesh>()> make) {
    if (!make || meshes_.contains(key)) return;
    std::lock_guard lock(mutex_);
    // The first make queued for a key wins; a repeat is dropped.
    if (prepared_.contains(key)) return;
    prepared_.emplace(key, Prepared{std::move(make), nullptr, false, false});
    queue_.push_back(std::move(key));
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    changed_.notify_all();
}

size_t Resources::meshesInPreparation() const {
    std::lock_guard lock(mutex_);
    return prepared_.size();
}

std::shared_ptr<Mesh> Resources::collect(std::string_view key) {
    std::unique_lock lock(mutex_);
    auto it = prepared_.find(key);
    if (it == prepared_.end()) return nullptr;
    if (!it->second.started) {
        // Not begun yet: quicker made here than waited for behind the rest of the queue.
        std::function<std::shared_ptr<Mesh>()> make = std::move(it->second.make);
        prepared_.erase(it);
        // The key must leave the queue along with its entry, or prepared_.at() in work() would
        // throw on it.
        std::erase(queue_, key);
        lock.unlock();
        return make();
    }
    changed_.wait(lock, [&] { return it->second.done; });
    std::shared_ptr<Mesh> made = std::move(it->second.made);
    prepared_.erase(it);
    return made;
}

void Resources::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Prepared& job = prepared_.at(queue_.front());
        queue_.pop_front();
        job.started = true;
        std::function<std::shared_ptr<Mesh>()> make = job.make;
        // Making runs unlocked, so other keys can be queued or collected meanwhile.
        lock.unlock();
        std::shared_ptr<Mesh> made = make();
        lock.lock();
        // Map nodes stay put while others come and go, and a started job is only ever
        // collected once it is done.
        job.made = std::move(made);
        job.done = true;
        changed_.notify_all();
    }
}

void Resources::stopWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // Joined without holding mutex_, which the worker needs to store its current mesh and see
    // stopping_. Queued jobs are dropped, but one under way is waited for.
    if (worker_.joinable()) worker_.join();
    std::lock_guard lock(mutex_);
    // With the flag reset and the thread joined, a later prepareMesh() can start a new worker.
    stopping_ = false;
    prepared_.clear();
    queue_.clear();
}

std::shared_ptr<Material> Resources::material(std::string_view key,
                                              const std::function<std::shared_ptr<Material>()>& make) {
    return lookup<Material>(materials_, key, make);
}

std::shared_ptr<Texture> Resources::texture(std::string_view key,
                                            const std::function<std::shared_ptr<Texture>()>& make) {
    return lookup<Texture>(textures_, key, make);
}

void Resources::clear() {
    stopWorker();
    meshes_.clear();
    materials_.clear();
    textures_.clear();
}

}  // namespace ic
