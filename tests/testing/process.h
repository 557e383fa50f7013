// tests/testing/process.h
//
// A child process for tests that run our programs for real: its output is
// collected (stdout and stderr together), lines can be awaited with a
// deadline, and it is ended by its own pid, never by name.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace dravik::testing {

class Process {
public:
    explicit Process(std::vector<std::string> argv);
    // With `withInput`, the child reads what Write sends on its stdin.
    Process(std::vector<std::string> argv, bool withInput);
    ~Process();  // kills the child if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }

    // Reads until a line holding `text` arrives or the deadline passes.
    bool WaitForLine(const std::string& text, double seconds);
    // Waits for the exit; -1 on timeout (the child is then killed), else the
    // exit code, or 128 + signal when a signal ended it.
    int Wait(double seconds);
    void Signal(int signal);
    // Sends text to the child's stdin (a process made withInput); false when
    // the child no longer reads.
    bool Write(const std::string& text);

    const std::string& Output() const { return output; }

private:
    bool ReadSome(double seconds);
    pid_t pid = -1;
    int fd = -1;
    int inputFd = -1;
    int exitCode = -2;
    std::string output;
};

// Runs a program to its end and returns {exit code, output}.
struct RunResult {
    int code;
    std::string output;
};
RunResult RunProgram(std::vector<std::string> argv, double seconds = 30);

}  // namespace dravik::testing
