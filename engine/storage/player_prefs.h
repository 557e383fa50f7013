// engine/storage/player_prefs.h
//
// The preference store: typed key-value rows in one SQLite file inside the
// data folder ("prefs.sqlite"). A value is on disk when its setter returns;
// a Transaction scope makes a record of many keys land whole, and a Deferred
// scope hands a whole record to a writer thread, off the frame. A file or
// write-ahead log SQLite cannot read whole (at open, in its integrity check,
// or in a later read) is moved aside with its -wal and -shm (both paths
// logged) and a fresh store starts: never a crash, never a silent loss.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

class PlayerPrefs {
public:
    // Getters give the default when the key is missing or holds another type.
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Waits until every Deferred record is on disk (a setter's own write
    // already is when it returns).
    static void Save();

    // Writes inside a scope land together when the outermost scope ends, or
    // not at all if the process dies first. Scopes nest.
    class Transaction {
    public:
        Transaction();
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
    };

    // Writes inside a scope are handed on as one record when the outermost
    // scope ends, and written by the store's writer thread in a transaction
    // of their own: the caller never waits for the disk. Reads see them at
    // once. A crash loses the records not written yet, whole, never part of
    // one. A write outside a scope, a Transaction and Close wait for the
    // records handed on before, so rows land in the order they were set.
    // Inside a Transaction a Deferred scope writes with it.
    class Deferred {
    public:
        Deferred();
        ~Deferred();
        Deferred(const Deferred&) = delete;
        Deferred& operator=(const Deferred&) = delete;
    };

    // The store opens lazily at <data folder>/prefs.sqlite; Open picks
    // another file (tests), Close lets the next call reopen.
    static bool Open(const std::string& path);
    static void Close();
    static std::string Path();
    static const char* kFileName;
};

}  // namespace dravik
