// One profile write through the settings store against the bare SQLite statement it wraps, on
// the same file with the same pragmas, in the same run. Also: what syncing every write costs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/store/SettingsStore.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;
using engine::StoreDurability;

// The file must live on a real disk for sync costs to mean anything: the working folder by
// default (scripts/bench runs from the repository), or $KORVATH_BENCH_DIR.
const std::string& BenchFolder() {
    static const std::string dir = [] {
        const char* env = std::getenv("KORVATH_BENCH_DIR");
        fs::path d = fs::path(env && *env ? env : ".") / ("bench-store-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d.string();
    }();
    return dir;
}

std::string BenchFile(const char* name) { return BenchFolder() + "/" + name; }

// The raw connection, configured as SettingsStore::Open configures its own.
struct RawDb {
    explicit RawDb(const std::string& path, bool full = true) {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_busy_timeout(db, 2000);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v3(db, "INSERT OR REPLACE INTO prefs(key, value) VALUES(?1, ?2)", -1, SQLITE_PREPARE_PERSISTENT,
                           &upsert, nullptr);
        sqlite3_prepare_v3(db, "SELECT value FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &select,
                           nullptr);
    }
    ~RawDb() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* select = nullptr;
};

const std::string kKey = "com.korvath.gameAccount";

// Runs `ours` and `baseline` in alternating blocks (alternating which goes first), so disk and
// cache drift during the run falls on both alike, and reports both per-call times as counters.
template <class Ours, class Baseline>
void Interleaved(benchmark::State& state, int block, Ours&& ours, Baseline&& baseline) {
    double oursNs = 0, baseNs = 0;
    int64_t calls = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        auto timeBlock = [&](auto& fn) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < block; ++i) fn();
            return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        };
        if (oursFirst) {
            oursNs += timeBlock(ours);
            baseNs += timeBlock(baseline);
        } else {
            baseNs += timeBlock(baseline);
            oursNs += timeBlock(ours);
        }
        oursFirst = !oursFirst;
        calls += block;
    }
    state.counters["ours_ns"] = oursNs / static_cast<double>(calls);
    state.counters["baseline_ns"] = baseNs / static_cast<double>(calls);
}

void WriteInt(benchmark::State& state) {
    const std::string path = BenchFile("profile.db");
    auto store = SettingsStore::Open(path);
    RawDb raw(path);
    if (store->backing() != SettingsStore::Backing::File) state.SkipWithError("no file store");
    int i = 0;
    Interleaved(
        state, 20, [&] { store->SetInt(kKey, ++i); },
        [&] {
            sqlite3_bind_text(raw.upsert, 1, kKey.data(), static_cast<int>(kKey.size()), SQLITE_STATIC);
            sqlite3_bind_int64(raw.upsert, 2, ++i);
            if (sqlite3_step(raw.upsert) != SQLITE_DONE) state.SkipWithError("write failed");
            sqlite3_reset(raw.upsert);
        });
    if (store->GetInt(kKey) != i) state.SkipWithError("last write missing");
}

void ReadInt(benchmark::State& state) {
    const std::string path = BenchFile("profile.db");
    auto store = SettingsStore::Open(path);
    RawDb raw(path);
    store->SetInt(kKey, 7);
    Interleaved(
        state, 200, [&] { benchmark::DoNotOptimize(store->GetInt(kKey)); },
        [&] {
            sqlite3_bind_text(raw.select, 1, kKey.data(), static_cast<int>(kKey.size()), SQLITE_STATIC);
            int v = 0;
            if (sqlite3_step(raw.select) == SQLITE_ROW && sqlite3_column_type(raw.select, 0) == SQLITE_INTEGER)
                v = sqlite3_column_int(raw.select, 0);
            sqlite3_reset(raw.select);
            benchmark::DoNotOptimize(v);
        });
}

// ours_ns: one write with the log synced on every commit (the store's setting);
// baseline_ns: one write synced only at checkpoints (survives a killed process, not a power cut).
void SyncEveryWrite(benchmark::State& state) {
    auto full = SettingsStore::Open(BenchFile("full.db"), StoreDurability::Full);
    auto normal = SettingsStore::Open(BenchFile("normal.db"), StoreDurability::Process);
    int v = 0;
    Interleaved(
        state, 20, [&] { full->SetInt(kKey, ++v); }, [&] { normal->SetInt(kKey, ++v); });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("StoreWriteInt", WriteInt)->MinTime(2.0);
    benchmark::RegisterBenchmark("StoreReadInt", ReadInt);
    benchmark::RegisterBenchmark("StoreSyncEveryWrite", SyncEveryWrite)->MinTime(1.0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(BenchFolder(), ec);
    return 0;
}
