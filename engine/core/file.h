// engine/core/file.h
//
// File access for saves and settings. Writes replace a file atomically (temp
// file in the same folder, flush, fsync, rename), so a crash mid-save leaves
// the old file, never a torn one. Errors come back as text; nothing throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class File {
public:
    static bool Exists(const std::string& path);
    static bool IsDirectory(const std::string& path);
    // Creates the folder and its parents; true if it exists afterwards.
    static bool CreateDirectories(const std::string& path, std::string* error = nullptr);

    // The whole file as bytes, or nothing (error says why) if it cannot be read.
    static std::optional<std::string> ReadAll(const std::string& path, std::string* error = nullptr);
    // Writes the bytes to "<path>.tmp-<pid>", fsyncs, renames over path, fsyncs the folder.
    static bool WriteAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

    static bool Remove(const std::string& path, std::string* error = nullptr);
    static bool Rename(const std::string& from, const std::string& to, std::string* error = nullptr);
    // Names (not paths) of the entries of a folder, sorted.
    static std::vector<std::string> List(const std::string& folder);

    // "dir/name" with exactly one separator.
    static std::string Join(std::string_view dir, std::string_view name);
    // The first "<path><suffix>N" (N = 1, 2, ...) that does not exist yet.
    static std::string FreeName(const std::string& path, std::string_view suffix);
};

}  // namespace dravik
