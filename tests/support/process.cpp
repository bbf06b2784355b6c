/*
 * Forks a child with its standard streams redirected to pipes, feeds and drains those pipes on a
 * worker thread, and turns the child's wait status into an ExitResult. The constructor builds the
 * arguments, environment and pipes, forks, and starts the worker last. From then on the two
 * threads share only the collected output, guarded by a mutex, while the process id, wait status
 * and reaped flag belong to the caller's thread. Both waitForExit and the destructor deal with the
 * child first and join the worker afterwards, because the worker runs until both output pipes end.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

// The reader of the child's two output pipes and the writer of its input, on a
// thread of their own.
struct Process::Pipes {
    int outFd = -1;
    int errFd = -1;
    int inFd = -1;  // -1 when the child has the test's standard input, or all is written
    std::string input;
    mutable std::mutex mutex;
    std::string out;
    std::string err;
    std::thread worker;

    void start()
    {
        worker = std::thread([this] { run(); });
    }

    void run()
    {
        pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        std::string* sinks[2] = {&out, &err};
        std::size_t fed = 0;
        // Counts the output pipes only: unwritten input does not keep the loop going once both
        // outputs have ended.
        int open = 2;
        while (open > 0) {
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
                // A write may take only part of the input. If 65536 of 100000 bytes fit, fed
                // becomes 65536 and the next round offers the remaining 34464.
                const ssize_t n = ::write(fds[2].fd, input.data() + fed, input.size() - fed);
                fed += n > 0 ? static_cast<std::size_t>(n) : 0;
                // A full pipe (EAGAIN) or an interruption is tried again at the next poll; another
                // error, such as EPIPE from a child that closed its input, drops the rest.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || fed == input.size()) {
                    ::close(fds[2].fd);
                    // poll skips negative descriptors, so the slot can stay in the array.
                    fds[2].fd = -1;
                }
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    // Held for the append alone, so outputSoFar never waits on a read.
                    std::lock_guard<std::mutex> lock(mutex);
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        if (fds[2].fd >= 0)
            ::close(fds[2].fd);
    }

    void finish()
    {
        if (worker.joinable())
            worker.join();
    }
};

Process::Process(const ProcessOptions& options) : pipes_(std::make_unique<Pipes>())
{
    // Everything the child needs is made before the fork: after it, the child makes
    // only async-signal-safe calls until exec.
    std::vector<std::string> args = {options.program};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = options.environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // An empty list given by the caller means an empty environment, unlike no list at all, which
    // passes on the test's own.
    char** const environment = options.environment ? envp.data() : environ;

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
            if (fd >= 0)
                ::close(fd);
    };
    // Close-on-exec drops the original ends in the child, while the dup2 copies survive. Otherwise
    // the child would hold the write end of its own input and never see it end.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
        (options.input && ::pipe2(inPipe, O_CLOEXEC) != 0)) {
        problem_ = std::string("pipe: ") + std::strerror(errno);
        closeAll();
        return;
    }
    // Set before the fork, so the child inherits it, and before the worker can write to a closed
    // pipe.
    if (options.input)
        ::signal(SIGPIPE, SIG_IGN);
    pid_ = ::fork();
    if (pid_ == 0) {
        if (options.input)
            ::dup2(inPipe[0], STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // Root is given up for good, groups first, so nothing of it is left.
        if (options.unprivileged && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGroup) != 0 ||
                                     ::setuid(kUnprivilegedUser) != 0 || ::geteuid() != kUnprivilegedUser))
            ::_exit(kCannotChangeUserStatus);
        // Entered after the change of user, so that user needs access to it. A relative program
        // path containing a slash is resolved from here.
        if (::chdir(options.directory.c_str()) != 0)
            ::_exit(kCannotEnterDirectoryStatus);
        if (options.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_DFL);
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = *options.fileSizeLimit;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(kCannotRunStatus);
        }
        ::execvpe(argv[0], argv.data(), environment);
        ::_exit(kCannotRunStatus);
    }
    if (pid_ < 0) {
        problem_ = std::string("fork: ") + std::strerror(errno);
        closeAll();
        return;
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent's write ends are closed by now; while it held them, the reader would never see
    // end of file.
    pipes_->outFd = outPipe[0];
    pipes_->errFd = errPipe[0];
    if (options.input) {
        ::close(inPipe[0]);
        if (options.input->empty()) {
            ::close(inPipe[1]);
        } else {
            // Written as the pipe allows, so that no large input can block the child.
            ::fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
            pipes_->inFd = inPipe[1];
            pipes_->input = *options.input;
        }
    }
    // The worker reads the descriptors and the input without the lock, so they must be set before
    // it starts.
    pipes_->start();
}

Process::~Process()
{
    // Killing comes before joining, or a child that keeps its output open would hold up the
    // destructor.
    if (started() && !reaped_)
        killAndReap();
    pipes_->finish();
}

void Process::killAndReap()
{
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &waitStatus_, 0);
    reaped_ = true;
}

bool Process::running()
{
    if (!started() || reaped_)
        return false;
    // Once reaped, the process id may be reused, hence the early return above.
    const pid_t r = ::waitpid(pid_, &waitStatus_, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD))
        reaped_ = true;
    return !reaped_;
}

std::string Process::outputSoFar() const
{
    std::lock_guard<std::mutex> lock(pipes_->mutex);
    return pipes_->out;
}

ExitResult Process::waitForExit(std::optional<Milliseconds> timeout)
{
    ExitResult result;
    const auto start = std::chrono::steady_clock::now();
    if (!timeout) {
        if (started() && !reaped_ && ::waitpid(pid_, &waitStatus_, 0) == pid_)
            reaped_ = true;
    } else if (!waitUntil([this] { return !running(); }, *timeout, "the process to end", Milliseconds(2))) {
        killAndReap();
        result.timedOut = true;
    }
    result.elapsed = std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start);
    // Joining first lets the worker drain what is still in the pipes before the copy below.
    pipes_->finish();
    {
        std::lock_guard<std::mutex> lock(pipes_->mutex);
        result.out = pipes_->out;
        result.err = pipes_->err;
    }
    if (!started() || !reaped_)
        return result;
    // A timed-out child was ended by our own SIGKILL, so its status stays -1 and signalled stays
    // false. Otherwise an exit with 3 gives status 3.
    if (!result.timedOut && WIFEXITED(waitStatus_))
        result.status = WEXITSTATUS(waitStatus_);
    if (!result.timedOut && WIFSIGNALED(waitStatus_)) {
        result.signalled = true;
        result.signal = WTERMSIG(waitStatus_);
    }
    return result;
}
