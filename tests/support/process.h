// Running a program the way a user does, for tests of whole programs (the viewer,
// sectormap, the scripts, the tools they call): a child process started in a given
// directory with given arguments and environment, and optionally as an
// unprivileged user. Its standard output and standard error are kept apart and
// read as they come on a thread of their own, so that a program that writes much
// never blocks on a full pipe; its standard input is the test's own, or a pipe
// that carries a given text and then ends.
//
// Depends on POSIX (fork, exec, poll) and support/waiting.h.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/waiting.h"

// The exit statuses of a child that never ran the program: it could not become the
// unprivileged user, could not enter its directory, or could not run the program.
constexpr int kCannotChangeUserStatus = 125;
constexpr int kCannotEnterDirectoryStatus = 126;
constexpr int kCannotRunStatus = 127;

// The unprivileged user: nobody and nogroup.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

struct ProcessOptions {
    std::string program;                 // a path, or a name looked up in PATH
    std::vector<std::string> arguments;  // after the program's name
    std::string directory = ".";         // where it starts
    // Its whole environment, as NAME=VALUE entries; the test's own when not given.
    std::optional<std::vector<std::string>> environment;
    // Its standard input: a pipe that carries this text and then ends (at once when
    // empty); the test's own standard input when not given. A program that ends
    // without reading it does not end the test: the tests ignore SIGPIPE from then
    // on, and so does the program.
    std::optional<std::string> input;
    // Give up every privilege and run as kUnprivilegedUser before anything else.
    bool unprivileged = false;
    // A file-size limit in bytes (RLIMIT_FSIZE), with SIGXFSZ at its default, so a
    // program that writes past the limit without ignoring the signal dies of it.
    std::optional<rlim_t> fileSizeLimit;
};

struct ExitResult {
    bool timedOut = false;   // still running at the deadline; it was then killed
    bool signalled = false;  // ended by a signal (signal below)
    int status = -1;         // exit status as a parent sees it, 0..255, when it exited
    int signal = 0;
    std::string out;          // everything the program wrote to standard output, exactly
    std::string err;          // and to standard error
    Milliseconds elapsed{0};  // from the start of the wait to the end of the process
};

class Process {
public:
    // Start the program as the options say. started() says whether it was forked;
    // problem() says why not (no pipe, no fork). A failed exec, change of directory
    // or of user shows in the exit status (kCannot...Status).
    explicit Process(const ProcessOptions& options);
    // A process still running is killed and reaped.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& problem() const { return problem_; }
    pid_t pid() const { return pid_; }
    // True while the process has not ended.
    bool running();

    // What the process has written to standard output so far.
    std::string outputSoFar() const;

    // Wait for the process to end: at most timeout, when given, after which a process
    // still running is killed and the result says timedOut. Standard output and
    // standard error are complete in the result, whatever way the process ended.
    // May be called once.
    ExitResult waitForExit(std::optional<Milliseconds> timeout = std::nullopt);

private:
    struct Pipes;
    void killAndReap();

    pid_t pid_ = -1;
    bool reaped_ = false;
    int waitStatus_ = 0;
    std::string problem_;
    std::unique_ptr<Pipes> pipes_;
};
