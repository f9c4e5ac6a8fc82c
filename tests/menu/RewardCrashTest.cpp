// A kill -9 inside the game's multi-key saves, as a real process: a level win (coins and the
// next level) and a purchase (the car's counter and the coins) are each on disk whole or not
// at all, and every one the game went on from is there.

#include "game/Session.h"
#include "menu/levellock.h"
#include "menu/mainmanu.h"
#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace ic;

namespace {

// Runs the reward runner in `mode`, has it make `saves` saves, asks for one more, waits `extra`
// (a moment into that save), kills it hard and returns the number in its last confirmation.
int32_t runAndKill(const fs::path& dir, const char* mode, int saves, std::chrono::microseconds extra) {
    int out[2], in[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(in), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    for (int fd : {out[0], out[1], in[0], in[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::string exe = IC_REWARD_RUNNER, dirArg = dir.string(), modeArg = mode;
    char* argv[] = {exe.data(), dirArg.data(), modeArg.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    EXPECT_EQ(rc, 0) << "cannot start " << exe;
    FILE* confirmations = fdopen(out[0], "r");
    auto ask = [&] { EXPECT_EQ(write(in[1], "s", 1), 1); };
    int32_t last = -1;
    char line[64];
    for (int seen = 0; seen < saves; ++seen) {
        ask();
        if (!std::fgets(line, sizeof line, confirmations) || !std::strchr(line, '\n')) break;
        const char* number = std::strchr(line, ' ');
        last = number ? static_cast<int32_t>(std::strtol(number + 1, nullptr, 10)) : -1;
    }
    ask();
    std::this_thread::sleep_for(extra);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::fclose(confirmations);
    close(in[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the runner ended on its own, status " << status;
    return last;
}

class RewardCrash : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ic_reward_crash-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    struct Kills {
        int runs;
        const char* mode;
        // Checks the store after a kill; `confirmed` is the number in the runner's last line.
        std::function<void(PrefStore&, int32_t confirmed, int& inFlightLanded)> check;
    };
    void killOver(const Kills& k) {
        std::mt19937 rng(26);
        int inFlightLanded = 0;
        for (int run = 0; run < k.runs && !HasFailure(); ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            // A few saves in, then a moment into the next one: a save takes a fraction of a millisecond.
            const int saves = std::uniform_int_distribution<int>(1, 12)(rng);
            const auto extra = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 600)(rng));
            const int32_t confirmed = runAndKill(dir_, k.mode, saves, extra);
            Log log("check", false);
            PrefStore store(dir_, log);
            k.check(store, confirmed, inFlightLanded);
            for (const auto& line : log.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
        }
        std::fprintf(stderr, "%s: %d runs, the save in flight landed whole in %d and was absent in the rest\n", k.mode,
                     k.runs, inFlightLanded);
    }

    fs::path dir_;
};

TEST_F(RewardCrash, ALevelWinKilledMidSaveIsWholeOrAbsent) {
    killOver({200, "win", [](PrefStore& store, int32_t won, int& landed) {
                  const int32_t level = store.getInt(keys::levels, 1), coins = store.getInt(keys::coins, 0);
                  // Every win paid and opened its level together, so the two always agree.
                  EXPECT_EQ(coins, levellock::kReward * (level - 1)) << "coins " << coins << ", level " << level;
                  EXPECT_GE(level, won + 1) << "the last win the game confirmed is on disk";
                  EXPECT_LE(level, won + 2) << "and at most the one after it";
                  landed += level == won + 2;
              }});
}

TEST_F(RewardCrash, APurchaseKilledMidSaveIsWholeOrAbsent) {
    killOver({40, "buy", [](PrefStore& store, int32_t bought, int& landed) {
                  const int32_t cars = store.getInt(keys::cars, 0), coins = store.getInt(keys::coins, 0);
                  EXPECT_EQ(coins + mainmanu::kCar2Price * cars, 1'000'000'000)
                      << "coins " << coins << ", cars " << cars;
                  EXPECT_GE(cars, bought);
                  EXPECT_LE(cars, bought + 1);
                  landed += cars == bought + 1;
              }});
}

}  // namespace
