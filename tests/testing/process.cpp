#include "tests/testing/process.h"

#include "engine/core/time.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace dravik::testing {

Process::Process(std::vector<std::string> argv) : Process(std::move(argv), false) {}

Process::Process(std::vector<std::string> argv, bool withInput) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    int inputFds[2] = {-1, -1};
    if (withInput && ::pipe2(inputFds, O_CLOEXEC) != 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (withInput) posix_spawn_file_actions_adddup2(&actions, inputFds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    fd = pipeFds[0];
    if (withInput) {
        ::close(inputFds[0]);
        inputFd = inputFds[1];
    }
}

bool Process::Write(const std::string& text) {
    // A child that has gone must fail the write, not end the test.
    static const bool pipeSignalIgnored = (::signal(SIGPIPE, SIG_IGN), true);
    (void)pipeSignalIgnored;
    size_t done = 0;
    while (inputFd >= 0 && done < text.size()) {
        const ssize_t n = ::write(inputFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return inputFd >= 0;
}

Process::~Process() {
    if (pid > 0 && exitCode == -2) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (fd >= 0) ::close(fd);
    if (inputFd >= 0) ::close(inputFd);
}

bool Process::ReadSome(double seconds) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(seconds * 1000));
    if (ready <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
        ::close(fd);
        fd = -1;
        return false;
    }
    output.append(buf, static_cast<size_t>(n));
    return true;
}

bool Process::WaitForLine(const std::string& text, double seconds) {
    // The whole line: a long one (a JSON dump) comes in several reads, and
    // a caller that reads on from the text must find all of it.
    const auto whole = [&] {
        const size_t at = output.find(text);
        if (at == std::string::npos) return false;
        return (!text.empty() && text.back() == '\n') || output.find('\n', at + text.size()) != std::string::npos;
    };
    const double end = Time::WallClock() + seconds;
    while (!whole()) {
        const double left = end - Time::WallClock();
        if (left <= 0 || (!ReadSome(left) && fd < 0)) return output.find(text) != std::string::npos;
    }
    return true;
}

int Process::Wait(double seconds) {
    if (pid <= 0) return -1;
    if (exitCode != -2) return exitCode;
    const double end = Time::WallClock() + seconds;
    for (;;) {
        ReadSome(0.02);
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            while (ReadSome(0.05)) {
            }
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode;
        }
        if (Time::WallClock() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            exitCode = -1;
            return -1;
        }
    }
}

void Process::Signal(int signal) {
    if (pid > 0 && exitCode == -2) ::kill(pid, signal);
}

RunResult RunProgram(std::vector<std::string> argv, double seconds) {
    Process p(std::move(argv));
    const int code = p.Wait(seconds);
    return {code, p.Output()};
}

}  // namespace dravik::testing
