// engine/storage/player_prefs.h
//
// The preference store: typed key-value rows in one SQLite file inside the
// data folder ("prefs.sqlite"). A value is on disk when its setter returns;
// a Transaction scope makes a record of many keys land whole. A file or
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
    // Every write is already durable; kept for callers that ask for it.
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

    // The store opens lazily at <data folder>/prefs.sqlite; Open picks
    // another file (tests), Close lets the next call reopen.
    static bool Open(const std::string& path);
    static void Close();
    static std::string Path();
    static const char* kFileName;
};

}  // namespace dravik
