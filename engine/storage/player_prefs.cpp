#include "engine/storage/player_prefs.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/storage/prefs_writer.h"
#include "engine/storage/wal_check.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <utility>

namespace dravik {

const char* PlayerPrefs::kFileName = "prefs.sqlite";

namespace {

using prefs::kNumber, prefs::kReal, prefs::kText, prefs::Row;

struct Store {
    sqlite3* db = nullptr;
    std::string path;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;
    int transactionDepth = 0;
    int deferDepth = 0;
    std::vector<Row> deferred;  // the open Deferred scope's rows
    bool inMemory = false;      // the last resort: nothing reaches a file
    bool chosen = false;  // opened with Open(path): do not follow the data folder
    prefs::Writer writer;
};

Store& TheStore() {
    static Store store;
    return store;
}

// `keepFiles`: close without folding the log into the file, so a damaged
// store is set aside exactly as it was found.
void Finalize(Store& s, bool keepFiles = false) {
    for (sqlite3_stmt** st : {&s.get, &s.put, &s.del}) {
        if (*st) sqlite3_finalize(*st);
        *st = nullptr;
    }
    if (s.db && keepFiles) sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (s.db) sqlite3_close(s.db);
    s.db = nullptr;
    s.transactionDepth = 0;
}

// What SQLite's own check finds wrong with every page, or "".
std::string IntegrityProblem(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
    std::string why;
    if (const int rc = sqlite3_step(st); rc != SQLITE_ROW) {
        why = sqlite3_errmsg(db);
    } else if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
               !text || std::string_view(text) != "ok") {
        why = std::string("integrity check: ") + (text ? text : "no answer");
    }
    sqlite3_finalize(st);
    return why;
}

// Opens the file and proves it is a store of ours; "" on success, else the reason.
std::string TryOpen(Store& s, const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string why = s.db ? sqlite3_errmsg(s.db) : "out of memory";
        Finalize(s);
        return why;
    }
    sqlite3_busy_timeout(s.db, 2000);
    if (std::string why = IntegrityProblem(s.db); !why.empty()) {
        Finalize(s, true);
        return why;
    }
    // FULL sync: a setter that returned has reached the disk. The write-ahead
    // log needs one sync per commit where a rollback journal needs several,
    // and is as safe; closing the store folds the log back into the file.
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
        "SELECT count(*) FROM prefs;";
    char* err = nullptr;
    if (sqlite3_exec(s.db, setup, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "unknown error";
        sqlite3_free(err);
        Finalize(s);
        return why;
    }
    const bool prepared =
        sqlite3_prepare_v2(s.db, "SELECT type, value FROM prefs WHERE key = ?1", -1, &s.get, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(s.db, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)", -1, &s.put,
                           nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key = ?1", -1, &s.del, nullptr) == SQLITE_OK;
    if (!prepared) {
        std::string why = sqlite3_errmsg(s.db);
        Finalize(s);
        return why;
    }
    s.path = path;
    return "";
}

// Moves the store's file, its log and its shared memory out of the way,
// closed as they are; one line names both paths. True if the file moved.
bool SetAside(Store& s, const std::string& path, const std::string& why) {
    Finalize(s, true);
    const std::string aside = File::FreeName(path, ".broken-");
    std::string moveError;
    if (!File::Rename(path, aside, &moveError)) {
        Log::Error("Prefs: {} could not be used ({}) nor moved aside ({})", path, why, moveError);
        return false;
    }
    std::string also;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (File::Exists(path + suffix) && File::Rename(path + suffix, aside + suffix)) also += std::string(", ") + suffix;
    Log::Error("Prefs: {} could not be used ({}); moved it to {}{} and started a fresh store", path, why, aside,
               also.empty() ? "" : " (with its" + also.substr(1) + ")");
    return true;
}

// A log SQLite would skip in part: "" when there is none or it is sound.
std::string LogDamage(const std::string& path) {
    const std::string wal = path + "-wal";
    if (!File::Exists(wal) || !File::Exists(path)) return "";
    std::string error;
    const auto bytes = File::ReadAll(wal, &error);
    if (!bytes) return error;
    const std::string why = WalDamage(*bytes);
    return why.empty() ? "" : wal + ": " + why;
}

bool OpenAt(const std::string& path) {
    Store& s = TheStore();
    s.writer.Stop();
    Finalize(s);
    s.inMemory = false;
    std::string why = LogDamage(path);
    if (why.empty()) why = TryOpen(s, path);
    if (why.empty()) return true;
    // Keep the unreadable file for the player to rescue; start a fresh one.
    if (File::Exists(path) && SetAside(s, path, why) && TryOpen(s, path).empty()) return true;
    // Last resort: a store in memory, so the game runs on; nothing is kept.
    Log::Error("Prefs: cannot open {} ({}); settings are kept in memory only this run", path, why);
    TryOpen(s, ":memory:");
    s.path = path;  // what it stands in for, so a new data folder reopens
    s.inMemory = true;
    return false;
}

// A read or write that found the file damaged sets it aside like a damaged
// start: the player hears of it once, and the store goes on fresh.
bool Damaged(Store& s, int rc) {
    const int primary = rc & 0xFF;
    if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB) return false;
    const std::string path = s.path, why = sqlite3_errmsg(s.db);
    if (path.empty() || path == ":memory:") return false;
    s.writer.Stop();  // its connection must not write into the file set aside
    if (!SetAside(s, path, why) || !TryOpen(s, path).empty()) {
        Log::Error("Prefs: cannot open {} again; settings are kept in memory only this run", path);
        TryOpen(s, ":memory:");
        s.path = path;
        s.inMemory = true;
    }
    return true;
}

// Gives null only when no database could be opened, not even in memory. Operations call it each
// time instead of keeping the pointer, which is how a changed data folder is noticed.
Store* Ready() {
    Store& s = TheStore();
    if (!s.chosen) {
        // Follow the data folder, which tests and --data may change.
        const std::string expected = File::Join(Application::persistentDataPath(), PlayerPrefs::kFileName);
        // After the in-memory fallback the path equals the expected one, so the broken file is not
        // retried on each call.
        if (!s.db || s.path != expected) OpenAt(expected);
    }
    return s.db ? &s : nullptr;
}

void Bind(sqlite3_stmt* st, std::string_view key) {
    // A stepped statement must be reset before it accepts new bindings, and a reset alone keeps
    // the old ones. The length is passed because a string_view need not end in NUL.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

bool Step(Store& s, sqlite3_stmt* st, std::string_view key) {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        sqlite3_reset(st);
        if (!Damaged(s, rc)) Log::Error("Prefs: cannot write '{}' to {}: {}", std::string(key), s.path, sqlite3_errmsg(s.db));
        return false;
    }
    return true;
}

// What the writer could not write is said by the thread that uses the store.
void Report(Store& s) {
    if (std::string why = s.writer.TakeFailure(); !why.empty())
        Log::Error("Prefs: records written off the frame were lost: {}", why);
}

// A write made here lands after every record handed to the writer.
void Settle(Store& s) {
    if (!s.writer.Idle()) s.writer.Drain();
    Report(s);
}

// A row not on disk yet: the open Deferred scope's, then the writer's.
std::optional<Row> Unwritten(Store& s, std::string_view key) {
    for (auto it = s.deferred.rbegin(); it != s.deferred.rend(); ++it)
        if (it->key == key) return *it;
    if (s.writer.Idle()) return std::nullopt;  // all on disk: the file answers
    return s.writer.Waiting(key);
}

// Runs fn with the row of key when it exists with the wanted type.
template <typename Fn>
bool Read(std::string_view key, int type, Fn&& fn) {
    Store* s = Ready();
    if (!s) return false;
    if (const std::optional<Row> row = Unwritten(*s, key)) {
        if (row->type != type) return false;
        fn(*row);
        return true;
    }
    Bind(s->get, key);
    bool found = false;
    const int rc = sqlite3_step(s->get);
    if (rc == SQLITE_ROW && sqlite3_column_int(s->get, 0) == type) {
        Row row{.type = type};
        row.number = sqlite3_column_int64(s->get, 1);
        row.real = sqlite3_column_double(s->get, 1);
        if (type == kText) {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(s->get, 1));
            row.text.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s->get, 1)));
        }
        fn(row);
        found = true;
    }
    sqlite3_reset(s->get);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && !Damaged(*s, rc))
        Log::Error("Prefs: cannot read '{}' from {}: {}", std::string(key), s->path, sqlite3_errmsg(s->db));
    return found;
}

void Write(Row row) {
    Store* s = Ready();
    if (!s) return;
    if (s->deferDepth > 0 && s->transactionDepth == 0 && !s->inMemory) {
        s->deferred.push_back(std::move(row));
        return;
    }
    Settle(*s);
    sqlite3_stmt* st = row.type == prefs::kDelete ? s->del : s->put;
    Bind(st, row.key);
    if (row.type != prefs::kDelete) sqlite3_bind_int(st, 2, row.type);
    if (row.type == kNumber) sqlite3_bind_int64(st, 3, row.number);
    if (row.type == kReal) sqlite3_bind_double(st, 3, row.real);
    // A blob keeps every byte, NUL included.
    if (row.type == kText) sqlite3_bind_blob(st, 3, row.text.data(), static_cast<int>(row.text.size()), SQLITE_STATIC);
    Step(*s, st, row.key);
    sqlite3_reset(st);
}

void Exec(const char* sql) {
    Store* s = Ready();
    if (!s) return;
    Settle(*s);
    char* err = nullptr;
    if (const int rc = sqlite3_exec(s->db, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
        sqlite3_free(err);
        if (!Damaged(*s, rc)) Log::Error("Prefs: {} failed on {}: {}", sql, s->path, sqlite3_errmsg(s->db));
    }
}

}  // namespace

bool PlayerPrefs::Open(const std::string& path) {
    // Set first, so that even the in-memory fallback is not swapped for the data folder's store.
    TheStore().chosen = true;
    return OpenAt(path);
}

void PlayerPrefs::Close() {
    TheStore().writer.Stop();
    Report(TheStore());
    Finalize(TheStore());
    TheStore().chosen = false;
    TheStore().path.clear();
}
std::string PlayerPrefs::Path() { return TheStore().path; }

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    int out = defaultValue;
    Read(key, kNumber, [&](const Row& row) { out = static_cast<int>(row.number); });
    return out;
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    float out = defaultValue;
    Read(key, kReal, [&](const Row& row) { out = static_cast<float>(row.real); });
    return out;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::string out(defaultValue);
    Read(key, kText, [&](const Row& row) { out = row.text; });
    return out;
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
    Write({.key = std::string(key), .type = kNumber, .number = value});
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) {
        Log::Warning("Prefs: '{}' not stored: {} is not a finite number", std::string(key), value);
        return;
    }
    Write({.key = std::string(key), .type = kReal, .real = value});
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    Write({.key = std::string(key), .type = kText, .text = std::string(value)});
}

bool PlayerPrefs::HasKey(std::string_view key) {
    Store* s = Ready();
    if (!s) return false;
    if (const std::optional<Row> row = Unwritten(*s, key)) return row->type != prefs::kDelete;
    Bind(s->get, key);
    const int rc = sqlite3_step(s->get);
    sqlite3_reset(s->get);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Damaged(*s, rc);
    return rc == SQLITE_ROW;
}

void PlayerPrefs::DeleteKey(std::string_view key) { Write({.key = std::string(key), .type = prefs::kDelete}); }

void PlayerPrefs::DeleteAll() { Exec("DELETE FROM prefs"); }

void PlayerPrefs::Save() {
    Store& s = TheStore();
    s.writer.Drain();
    Report(s);
}

PlayerPrefs::Transaction::Transaction() {
    Store* s = Ready();
    if (!s) return;
    // Two nested scopes take the depth 0, 1, 2 and back to 0: BEGIN runs on the first step, COMMIT
    // on the last. IMMEDIATE claims the write lock now instead of at the first write.
    if (s->transactionDepth++ == 0) Exec("BEGIN IMMEDIATE");
}

PlayerPrefs::Transaction::~Transaction() {
    Store& s = TheStore();
    // The depth is zero here if the store was closed or reopened inside the scope.
    if (!s.db || s.transactionDepth == 0) return;
    if (--s.transactionDepth == 0) Exec("COMMIT");
}

PlayerPrefs::Deferred::Deferred() {
    Ready();
    ++TheStore().deferDepth;
}

PlayerPrefs::Deferred::~Deferred() {
    Store& s = TheStore();
    if (--s.deferDepth > 0 || s.deferred.empty()) return;
    Report(s);
    s.writer.Hand(s.path, std::exchange(s.deferred, {}));
}

}  // namespace dravik
