/*
 * Queues records of preference rows and writes them on a background thread through a SQLite
 * connection of its own. Hand numbers each record, publishes its rows for Waiting and wakes Run,
 * which takes the whole queue and writes it with the mutex released, so callers can keep handing
 * on and reading meanwhile. Idle and Drain compare the last number handed on with the last one
 * finished. A failed write does not end the thread; its message is kept until TakeFailure collects
 * it.
 */
#include "engine/storage/prefs_writer.h"

#include <sqlite3.h>

#include <utility>

namespace dravik::prefs {

namespace {

// The path is set only after both statements are prepared, so a half-opened connection is never
// taken for a usable one.
struct Connection {
    sqlite3* db = nullptr;
    std::string path;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;

    ~Connection() { Close(); }
    void Close() {
        // The statements go first: sqlite3_close refuses to close a connection that still has
        // prepared statements. Finalizing null does nothing.
        sqlite3_finalize(put);
        sqlite3_finalize(del);
        if (db) sqlite3_close(db);
        db = nullptr, put = del = nullptr;
        path.clear();
    }
    std::string Error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
    // The store made the file and its table; this connection only writes rows.
    std::string OpenAt(const std::string& at) {
        if (db && path == at) return "";
        Close();
        // Without the CREATE flag a missing file is an error, not a new empty database lacking the
        // prefs table.
        if (sqlite3_open_v2(at.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before Close.
            std::string why = Error();
            Close();
            return why;
        }
        // Another connection may be writing; a sync can take half a second.
        sqlite3_busy_timeout(db, 30000);
        const bool ready =
            sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)", -1, &put,
                               nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &del, nullptr) == SQLITE_OK;
        if (!ready) {
            std::string why = Error();
            Close();
            return why;
        }
        path = at;
        return "";
    }
    bool Put(const Row& row) {
        sqlite3_stmt* st = row.type == 0 ? del : put;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        sqlite3_bind_text(st, 1, row.key.data(), static_cast<int>(row.key.size()), SQLITE_STATIC);
        if (row.type != 0) sqlite3_bind_int(st, 2, row.type);
        if (row.type == kNumber) sqlite3_bind_int64(st, 3, row.number);
        if (row.type == kReal) sqlite3_bind_double(st, 3, row.real);
        // Bound as a blob, the bytes are stored exactly as given, embedded zeros included.
        if (row.type == kText) sqlite3_bind_blob(st, 3, row.text.data(), static_cast<int>(row.text.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc == SQLITE_DONE;
    }
    bool Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

// One round in one transaction per file; "" on success, else why nothing
// of a file's records was kept.
std::string Write(Connection& db, const std::vector<Writer::Record>& round) {
    std::string why;
    for (size_t at = 0; at < round.size();) {
        const std::string& path = round[at].path;
        if (std::string opened = db.OpenAt(path); !opened.empty()) return path + ": " + opened;
        // Takes the write lock at the start, so waiting for another connection happens here and
        // not halfway through the rows.
        if (!db.Exec("BEGIN IMMEDIATE")) return path + ": " + db.Error();
        bool ok = true;
        // Consecutive records with one path share a transaction: paths A, A, B give two commits.
        // After a failed row the rest are skipped, but the index still moves past their records.
        for (; at < round.size() && round[at].path == path; ++at)
            for (const Row& row : round[at].rows) ok = ok && db.Put(row);
        if (!ok || !db.Exec("COMMIT")) {
            why = path + ": " + db.Error();
            db.Exec("ROLLBACK");
        }
    }
    return why;
}

}  // namespace

void Writer::Hand(const std::string& path, std::vector<Row> record) {
    std::unique_lock lock(mutex);
    progress.wait(lock, [&] { return queue.size() < kMaxWaiting; });
    const uint64_t id = ++handed;
    // Copied before the record is moved into the queue. When a key occurs twice, the later row
    // replaces the earlier one.
    for (const Row& row : record) waiting[row.key] = {row, id};
    queue.push_back({path, std::move(record)});
    // True for the first record and again after Stop, so the thread restarts on demand.
    if (!thread.joinable()) {
        stopping = false;
        thread = std::thread([this] { Run(); });
    }
    wake.notify_one();
}

// A waiting deletion comes back as a row of type 0; nullopt means only that nothing is pending for
// the key.
std::optional<Row> Writer::Waiting(std::string_view key) {
    std::lock_guard lock(mutex);
    const auto it = waiting.find(std::string(key));
    if (it == waiting.end()) return std::nullopt;
    return it->second.row;
}

bool Writer::Idle() {
    std::lock_guard lock(mutex);
    return written == handed;
}

void Writer::Drain() {
    std::unique_lock lock(mutex);
    progress.wait(lock, [&] { return written == handed; });
}

void Writer::Stop() {
    {
        std::lock_guard lock(mutex);
        if (!thread.joinable()) return;
        stopping = true;
    }
    wake.notify_one();
    // Joined with the mutex released, because Run needs it to finish the remaining records.
    thread.join();
}

std::string Writer::TakeFailure() {
    std::lock_guard lock(mutex);
    return std::exchange(failure, {});
}

void Writer::Run() {
    Connection connection;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) break;  // stopping, and every record is written
        const std::vector<Record> round = std::exchange(queue, {});
        // Read under the same lock as the swap, so it is the number of the last record in this
        // round.
        const uint64_t upTo = handed;
        progress.notify_all();  // room for more records while these are written
        lock.unlock();
        const std::string why = Write(connection, round);
        lock.lock();
        if (!why.empty()) failure += (failure.empty() ? "" : "; ") + std::to_string(round.size()) + " record(s): " + why;
        // Advances after a failure too; otherwise Drain would wait forever.
        written = upTo;
        // A key set again meanwhile keeps its newer row: with upTo 5, an entry from record 7
        // stays.
        std::erase_if(waiting, [&](const auto& entry) { return entry.second.record <= upTo; });
        progress.notify_all();
    }
}

}  // namespace dravik::prefs
