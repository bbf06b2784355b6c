// Running a program the way a user does: in a given directory, with its standard
// output and standard error kept apart, and its exit status (support/process.h).
#pragma once

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

// What the tests that include this header may use by way of it.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process.h"

struct ToolRun {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status, or -1 when it did not exit normally
    bool timedOut = false;  // still running after the timeout it was given, and killed
};

//
// run_tool
// Run program with args (argv[1] onwards) in directory dir and wait for it, at most
// timeout when given. Its standard input is a pipe that carries input and then ends.
// With a file-size limit (bytes), SIGXFSZ is at its default in the program: it must
// ignore it to live.
//
inline ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                        const std::string& dir = ".", const std::string& input = "",
                        std::optional<Milliseconds> timeout = std::nullopt,
                        std::optional<rlim_t> file_size_limit = std::nullopt)
{
    ProcessOptions options;
    options.program = program;
    options.arguments = args;
    options.directory = dir;
    options.input = input;
    options.fileSizeLimit = file_size_limit;
    ExitResult end = Process(options).waitForExit(timeout);
    return {std::move(end.out), std::move(end.err), end.status, end.timedOut};
}
