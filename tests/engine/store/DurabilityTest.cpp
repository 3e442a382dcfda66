// A writer process is killed with SIGKILL at random moments; every write it reported complete
// must be in the profile afterwards, and the profile must always open without being moved aside.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "engine/core/Debug.h"
#include "engine/store/SettingsStore.h"

extern char** environ;

namespace {

using engine::SettingsStore;

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child SpawnWriter(const std::string& path) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string program = KORVATH_STORE_WRITER;
    std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), nullptr};
    Child c;
    if (posix_spawn(&c.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    c.out = fds[0];
    return c;
}

// Reads every complete report the child wrote before it died.
std::vector<int32_t> DrainReports(int fd) {
    std::vector<int32_t> done;
    std::string buf;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        buf.append(chunk, static_cast<size_t>(n));
    }
    for (size_t i = 0; i + 4 <= buf.size(); i += 4) {
        int32_t v;
        std::memcpy(&v, buf.data() + i, 4);
        done.push_back(v);
    }
    return done;
}

bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

std::string IntegrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

TEST(StoreDurability, EveryReportedWriteSurvivesSigkill) {
    korvath::test::TempDir dir;
    const std::string path = dir / "profile.db";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 15000);

    constexpr int kRounds = 40;
    std::vector<int32_t> reported;
    int killedBeforeFirstWrite = 0;
    for (int round = 0; round < kRounds; ++round) {
        Child c = SpawnWriter(path);
        ASSERT_GT(c.pid, 0) << "could not start " << KORVATH_STORE_WRITER;
        // Most rounds are killed mid-stream; every fifth is killed during start-up (opening,
        // creating the schema, recovering the previous round's log).
        if (round % 5 != 0) WaitReadable(c.out, 5000);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(c.pid, SIGKILL);
        int status = 0;
        waitpid(c.pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
        auto done = DrainReports(c.out);
        close(c.out);
        if (done.empty()) ++killedBeforeFirstWrite;
        reported.insert(reported.end(), done.begin(), done.end());

        engine::LogCapture log;
        auto store = SettingsStore::Open(path);
        ASSERT_EQ(store->backing(), SettingsStore::Backing::File) << "round " << round;
        ASSERT_TRUE(store->quarantinedPath().empty()) << "round " << round;
        ASSERT_EQ(log.Count("damaged"), 0);
        for (int32_t i : done) {
            if (i % 2 == 0) {
                ASSERT_EQ(store->GetInt("k" + std::to_string(i), -1), i) << "round " << round;
            } else {
                ASSERT_EQ(store->GetFloat("k" + std::to_string(i), -1.0f), static_cast<float>(i) + 0.5f)
                    << "round " << round;
            }
        }
        if (!done.empty()) {
            ASSERT_GE(store->GetInt("next"), done.back() + 1);
        }
    }
    // The test means something only when it really cut through a stream of writes.
    EXPECT_GE(static_cast<int>(reported.size()), kRounds);
    EXPECT_EQ(IntegrityCheck(path), "ok");
    // Reports are consecutive across rounds: no write was lost and redone by the next writer.
    for (size_t i = 1; i < reported.size(); ++i) ASSERT_GT(reported[i], reported[i - 1]);
    RecordProperty("writes", static_cast<int>(reported.size()));
    RecordProperty("killed_before_first_write", killedBeforeFirstWrite);
}

}  // namespace
