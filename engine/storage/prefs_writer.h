// engine/storage/prefs_writer.h
//
// The preference store's writer thread. A record handed to it is written by
// a connection of its own, so the frame that handed it on never waits for
// the disk; a round takes every record waiting and commits them in one
// transaction (one sync for many, each still whole). Until a record is on
// disk its rows are read from here, so the store reads what it was told.
// Only the store (player_prefs.cpp) uses it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace dravik::prefs {

// The store's value types; a row of type 0 deletes its key.
enum RowType { kDelete = 0, kNumber = 1, kReal = 2, kText = 3 };

struct Row {
    std::string key{};
    int type = kDelete;
    int64_t number = 0;
    double real = 0;
    std::string text{};
};

class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { Stop(); }

    // Queues a record for the store file at path. Waits only while
    // kMaxWaiting records already wait, so memory stays bounded.
    void Hand(const std::string& path, std::vector<Row> record);
    // The newest row of key not on disk yet.
    std::optional<Row> Waiting(std::string_view key);
    bool Idle();
    // Waits until every record handed on is written or has failed.
    void Drain();
    // Drains, then ends the thread and closes its connection.
    void Stop();
    // What failed since the last call, "" when nothing did.
    std::string TakeFailure();

    static constexpr size_t kMaxWaiting = 1024;

    struct Record {
        std::string path;
        std::vector<Row> rows;
    };

private:
    struct Entry {
        Row row;
        uint64_t record = 0;
    };
    void Run();

    std::mutex mutex;
    std::condition_variable wake, progress;
    std::vector<Record> queue;
    std::unordered_map<std::string, Entry> waiting;
    uint64_t handed = 0, written = 0;
    std::string failure;
    bool stopping = false;
    std::thread thread;
};

}  // namespace dravik::prefs
