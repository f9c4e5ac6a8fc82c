// What a durable preference write costs next to keeping the value in a plain map, so that
// nobody is tempted to call setInt from a per-frame path without knowing the price.

#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

fs::path makeTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "ic_store_bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return {};
    return tmpl;
}

void BM_PrefStoreSetInt(benchmark::State& state) {
    const fs::path dir = makeTempDir();
    if (dir.empty()) {
        state.SkipWithError("cannot create a temp folder");
        return;
    }
    {
        ic::Log log("bench", false);
        ic::PrefStore store(dir, log);
        int32_t i = 0;
        for (auto _ : state) store.setInt("audio.volume", ++i);
        if (!log.lines().empty()) state.SkipWithError(log.lines().front().text.c_str());
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void BM_MapSetInt(benchmark::State& state) {
    std::unordered_map<std::string, int> map;
    const std::string key = "audio.volume";
    int i = 0;
    for (auto _ : state) {
        map[key] = ++i;
        benchmark::DoNotOptimize(map);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_PrefStoreSetInt)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapSetInt)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
