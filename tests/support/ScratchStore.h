#pragma once
// A real store in a folder of its own for one test, attached to the test's engine and removed
// with the test. The folder is named after the test, so tests of one run never share a file.
//
//   Engine engine;
//   test::ScratchStore prefs{engine, "gameplay"};   // engine.prefs() is now prefs.store

#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ic::test {

struct ScratchStore {
    ScratchStore(Engine& engine, const std::string& stem)
        : dir(std::filesystem::temp_directory_path() /
              ("ic-" + stem + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(dir);
        store = std::make_unique<PrefStore>(dir, engine.log());
        engine.setPrefs(store.get());
    }
    ~ScratchStore() {
        store.reset();
        std::filesystem::remove_all(dir);
    }
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;

    std::filesystem::path dir;
    std::unique_ptr<PrefStore> store;
};

}  // namespace ic::test
