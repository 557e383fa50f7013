/*
 * Wraps the POSIX file calls and turns their failures into return values, with the errno text
 * added where the caller passes an error string. The calls share no state. WriteAtomic has the
 * strictest order: write a temporary file, flush it, rename it over the target, then flush the
 * folder. A failure up to and including the rename leaves the target as it was.
 */
#include "engine/core/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dravik {

namespace {

// Call this right after the failing call, before any close or unlink, since those can overwrite
// errno. A null error means the caller wants no text.
void SetError(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
}

// "saves/a.json" gives "saves", "a.json" gives "." and "/a.json" gives "/", so the result can
// always be opened as a folder name.
std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// stat follows links, so a link whose target is gone counts as missing, and so does a path that
// may not be looked up.
bool File::Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool File::IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works from the top down: for "a/b/c" it makes "a", then "a/b", then "a/b/c", skipping those that
// exist.
bool File::CreateDirectories(const std::string& path, std::string* error) {
    if (path.empty()) return false;
    if (IsDirectory(path)) return true;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over the leading slash of an absolute path. After the last
        // slash pos becomes npos, substr then takes the whole path, and the loop ends after that
        // round.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || IsDirectory(partial)) continue;
        // EEXIST is let through because another process may create the folder between the check
        // and this call. A plain file of that name gives the same code, which is why the end
        // result is checked again below.
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            SetError(error, "cannot create " + partial);
            return false;
        }
    }
    return IsDirectory(path);
}

std::optional<std::string> File::ReadAll(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open " + path);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the call before any data came; nothing is lost by trying again.
            if (errno == EINTR) continue;
            SetError(error, "cannot read " + path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool File::WriteAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    // Rename replaces a file only within one file system, hence the same folder. The process id
    // keeps two processes that save the same path out of each other's temporary file.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "cannot create " + temp);
        return false;
    }
    size_t written = 0;
    // write may take fewer bytes than asked, so each round goes on from where the last one
    // stopped.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetError(error, "cannot write " + temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name
    // pointing at incomplete content.
    if (::fsync(fd) != 0) {
        SetError(error, "cannot flush " + temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    ::close(fd);
    // The switch is a single step: another process opening the path gets either the old file or
    // the new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        SetError(error, "cannot replace " + path);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk, or a crash can bring the old name back.
    const int dirFd = ::open(Parent(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content already has its final name here, so a folder that cannot be opened does not
    // turn the save into a failure.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool File::Remove(const std::string& path, std::string* error) {
    if (::unlink(path.c_str()) != 0) {
        SetError(error, "cannot remove " + path);
        return false;
    }
    return true;
}

// An existing file at the target is replaced.
bool File::Rename(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        SetError(error, "cannot move " + from + " to " + to);
        return false;
    }
    return true;
}

// A folder that cannot be opened gives an empty list, just like an empty one.
std::vector<std::string> File::List(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting gives the same result on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// "saves//" and "/a.json" give "saves/a.json". With an empty dir no separator is added, so the
// name stays relative.
std::string File::Join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    size_t start = 0;
    while (start < name.size() && name[start] == '/') ++start;
    if (!out.empty()) out += '/';
    out += name.substr(start);
    return out;
}

// For "a.json" and ".old" it tries "a.json.old1", then "a.json.old2". Nothing is created, so a
// second call returns the same name until the caller makes the file.
std::string File::FreeName(const std::string& path, std::string_view suffix) {
    for (int n = 1;; ++n) {
        std::string candidate = path + std::string(suffix) + std::to_string(n);
        if (!Exists(candidate)) return candidate;
    }
}

}  // namespace dravik
