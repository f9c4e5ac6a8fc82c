// Network traffic of a multiplayer free drive, over real ENet sockets on 127.0.0.1: a
// dedicated server, 4, 8, 16 or 64 players and the town's 32 traffic cars (50 for headroom), each
// streaming at the game's rates (bench/SimulatedPlayers.h).
// Reported per client: bytes per second the server put on the wire (ENet's own headers
// included, UDP/IP headers not), against the payload floor (each call's hash, net id and
// arguments; each update's mask and values), what the compression made of the layer's packets,
// and the server's CPU time per frame (the compression's share beside it).

#include "bench/SimulatedPlayers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace ic;
using namespace ic::bench;

void BM_FreeDriveTraffic(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const int traffic = static_cast<int>(state.range(1));
    SimulatedTown town(players, traffic);
    const TransportStats stats0 = town.server.world().serverStats();
    auto traffic0 = town.server.world().serverTraffic();
    double serverSeconds = 0;
    long frames = 0;
    for (auto _ : state) {
        double s = town.frame();
        state.SetIterationTime(s);
        serverSeconds += s;
        ++frames;
    }
    double gameSeconds = static_cast<double>(frames) / 60.0;
    const TransportStats stats = town.server.world().serverStats();
    auto wire = static_cast<double>(stats.bytesSent - stats0.bytesSent);
    auto compressed = static_cast<double>(stats.payloadSentCompressed - stats0.payloadSentCompressed);
    const auto& t = town.server.world().serverTraffic();
    double floor = static_cast<double>(t.floorBytes - traffic0.floorBytes);
    double layer = static_cast<double>(t.layerBytes - traffic0.layerBytes);
    double perClient = 1.0 / (gameSeconds * players);
    state.counters["wire_B_per_client_s"] = wire * perClient;
    state.counters["floor_B_per_client_s"] = floor * perClient;
    state.counters["layer_B_per_client_s"] = layer * perClient;
    state.counters["wire_over_floor"] = floor > 0 ? wire / floor : 0;
    state.counters["layer_over_floor"] = floor > 0 ? layer / floor : 0;
    state.counters["compressed_over_layer"] = layer > 0 ? compressed / layer : 0;
    state.counters["codec_ms_per_frame"] =
        frames ? 1000.0 * (stats.codecSeconds - stats0.codecSeconds) / static_cast<double>(frames) : 0;
    state.counters["server_ms_per_frame"] = frames ? 1000.0 * serverSeconds / static_cast<double>(frames) : 0;
    int moves = 0;
    for (auto* id : town.clients[0]->engine.findAllWithComponent("BenchCar"))
        if (auto* c = id->getComponent<BenchCar>()) moves += c->moves;
    state.counters["rpcmove_seen_by_client0"] = moves;
}
BENCHMARK(BM_FreeDriveTraffic)
    ->Args({4, 32})
    ->Args({8, 32})
    ->Args({16, 32})
    ->Args({16, 50})
    ->Args({64, 32})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

}  // namespace
